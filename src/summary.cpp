// Summaries: sum, min and max of a compact object follow from its parent.
#include "cyclo.h"

namespace {

// fname(x, na.rm = narm), with fname looked up from base so that a user's
// own sum, min or max is never called.
SEXP cyclo_call_summary(const char *fname, SEXP x, Rboolean narm) {
  SEXP call = PROTECT(Rf_lang3(Rf_install(fname), x, Rf_ScalarLogical(narm)));
  SET_TAG(CDDR(call), Rf_install("na.rm"));
  SEXP value = Rf_eval(call, R_BaseEnv);
  UNPROTECT(1);
  return value;
}

R_xlen_t cyclo_copies(SEXP x) { return (R_xlen_t)cyclo_each(x) * cyclo_times(x); }

SEXP cyclo_scaled_int_sum(SEXP x, Rboolean narm) {
  SEXP s = PROTECT(cyclo_call_summary("sum", cyclo_parent(x), narm));
  double k = (double)cyclo_copies(x);
  SEXP value;
  if (TYPEOF(s) == INTSXP) {
    int e = INTEGER_ELT(s, 0);
    double v = (double)e * k;
    if (e == NA_INTEGER) {
      value = Rf_ScalarInteger(NA_INTEGER);
    } else if (v > 2147483647.0 || v < -2147483647.0) {
      Rf_warning("integer overflow in cyclo sum; returning double");
      value = Rf_ScalarReal(v);
    } else {
      value = Rf_ScalarInteger((int)v);
    }
  } else {
    value = Rf_ScalarReal(k * REAL_ELT(s, 0));
  }
  UNPROTECT(1);
  return value;
}

// Run lengths: each element of the parent that is kept, times its count,
// added in order as R's own sum() would; integers keep the overflow rule.
SEXP runs_sum(const cyclo_shape &s, Rboolean narm) {
  long double acc = 0;  // exact for integer sums far beyond 2^53
  bool integer = TYPEOF(s.parent) != REALSXP;
  for (R_xlen_t k = 0; k < s.plen; k++) {
    double count = s.ends[k] - (k > 0 ? s.ends[k - 1] : 0);
    if (count == 0) continue;
    if (integer) {
      int v = TYPEOF(s.parent) == INTSXP ? INTEGER_ELT(s.parent, k) : LOGICAL_ELT(s.parent, k);
      if (v == NA_INTEGER) {
        if (narm) continue;
        return Rf_ScalarInteger(NA_INTEGER);
      }
      acc += (long double)v * count;
    } else {
      double v = REAL_ELT(s.parent, k);
      if (!narm || !ISNAN(v)) acc += (long double)v * count;
    }
  }
  if (!integer) return Rf_ScalarReal((double)acc);
  if (acc > 2147483647.0L || acc < -2147483647.0L) {
    Rf_warning("integer overflow in cyclo sum; returning double");
    return Rf_ScalarReal((double)acc);
  }
  return Rf_ScalarInteger((int)acc);
}

// The parent elements that run lengths keep (a count above zero), as a
// plain vector for R's own min() and max().
SEXP runs_kept(const cyclo_shape &s) {
  R_xlen_t kept = 0;
  for (R_xlen_t k = 0; k < s.plen; k++) kept += s.ends[k] > (k > 0 ? s.ends[k - 1] : 0);
  SEXP v = PROTECT(Rf_allocVector(TYPEOF(s.parent), kept));
  for (R_xlen_t k = 0, m = 0; k < s.plen; k++) {
    if (s.ends[k] == (k > 0 ? s.ends[k - 1] : 0)) continue;
    if (TYPEOF(v) == REALSXP)
      REAL(v)[m++] = REAL_ELT(s.parent, k);
    else
      INTEGER(v)[m++] = INTEGER_ELT(s.parent, k);
  }
  UNPROTECT(1);
  return v;
}

SEXP cyclo_target(SEXP x) {
  if (!cyclo_is_compact(x)) return cyclo_expanded(x);
  const cyclo_shape *s = cyclo_shape_of(x);
  return s->ends ? runs_kept(*s) : cyclo_parent(x);
}

SEXP cyclo_extreme(const char *fname, SEXP x, Rboolean narm) {
  SEXP target = PROTECT(cyclo_target(x));
  SEXP value = cyclo_call_summary(fname, target, narm);
  UNPROTECT(1);
  return value;
}

}  // namespace

SEXP cyclo_real_Sum(SEXP x, Rboolean narm) {
  if (!cyclo_is_compact(x)) return cyclo_call_summary("sum", cyclo_expanded(x), narm);
  if (cyclo_shape_of(x)->ends) return runs_sum(*cyclo_shape_of(x), narm);
  SEXP s = PROTECT(cyclo_call_summary("sum", cyclo_parent(x), narm));
  double v = REAL_ELT(s, 0);
  UNPROTECT(1);
  return Rf_ScalarReal(v * (double)cyclo_copies(x));
}

SEXP cyclo_int_Sum(SEXP x, Rboolean narm) {
  if (!cyclo_is_compact(x)) return cyclo_call_summary("sum", cyclo_expanded(x), narm);
  if (cyclo_shape_of(x)->ends) return runs_sum(*cyclo_shape_of(x), narm);
  return cyclo_scaled_int_sum(x, narm);
}

SEXP cyclo_lgl_Sum(SEXP x, Rboolean narm) { return cyclo_int_Sum(x, narm); }

SEXP cyclo_Min(SEXP x, Rboolean narm) { return cyclo_extreme("min", x, narm); }
SEXP cyclo_Max(SEXP x, Rboolean narm) { return cyclo_extreme("max", x, narm); }
