// Run lengths: rep(x, times = counts), element k of x repeated counts[k]
// times. The object keeps x and the cumulative run ends; a position is
// found by a binary search over them.
#include "runs.h"

#include <cmath>

void cyclo_refuse_run_count() {
  Rf_error("make_cyclo_runs: 'times' must hold one count for each element of rep(x, each = each)");
}

// The counts as one per parent element: `each` adjacent counts of
// rep(parent, each = each) repeat the same element and add up. Returns the
// cumulative ends.
SEXP cyclo_run_ends(SEXP parent, SEXP counts, R_xlen_t each) {
  R_xlen_t plen = XLENGTH(parent);
  if (XLENGTH(counts) != plen * each) cyclo_refuse_run_count();
  SEXP c = PROTECT(Rf_coerceVector(counts, REALSXP));
  SEXP ends = PROTECT(Rf_allocVector(REALSXP, plen));
  double *e = REAL(ends), total = 0;
  for (R_xlen_t j = 0, k = 0; j < plen; j++) {
    for (R_xlen_t m = 0; m < each; m++, k++) {
      double v = REAL_ELT(c, k);
      if (!std::isfinite(v) || v <= -1)
        Rf_error("make_cyclo_runs: 'times' must hold counts >= 0, not NA or infinite");
      total += std::trunc(v);
      if (total > (double)R_XLEN_T_MAX)
        Rf_error("make_cyclo_runs: result would exceed the maximum vector length");
    }
    e[j] = total;
  }
  UNPROTECT(2);
  return ends;
}

// Reads of position i keep the run they fell in: the next position is in
// it or in the next non-empty run, and only a jump searches.
R_xlen_t cyclo_run_elt_index(cyclo_shape *s, R_xlen_t i) {
  R_xlen_t k = s->at + 1;
  if (!(s->span > 0 && k < s->plen && i >= s->lo + s->span && i < (R_xlen_t)s->ends[k]))
    k = cyclo_run_of(*s, i);
  s->lo = k > 0 ? (R_xlen_t)s->ends[k - 1] : 0;
  s->span = (R_xlen_t)s->ends[k] - s->lo;
  s->at = k;
  s->step = 0;
  return k;
}
