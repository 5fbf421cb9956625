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

SEXP cyclo_target(SEXP x) { return cyclo_is_compact(x) ? cyclo_parent(x) : cyclo_expanded(x); }

}  // namespace

SEXP cyclo_real_Sum(SEXP x, Rboolean narm) {
  if (!cyclo_is_compact(x)) return cyclo_call_summary("sum", cyclo_expanded(x), narm);
  SEXP s = PROTECT(cyclo_call_summary("sum", cyclo_parent(x), narm));
  double v = REAL_ELT(s, 0);
  UNPROTECT(1);
  return Rf_ScalarReal(v * (double)cyclo_copies(x));
}

SEXP cyclo_int_Sum(SEXP x, Rboolean narm) {
  if (!cyclo_is_compact(x)) return cyclo_call_summary("sum", cyclo_expanded(x), narm);
  return cyclo_scaled_int_sum(x, narm);
}

SEXP cyclo_lgl_Sum(SEXP x, Rboolean narm) { return cyclo_int_Sum(x, narm); }

SEXP cyclo_Min(SEXP x, Rboolean narm) { return cyclo_call_summary("min", cyclo_target(x), narm); }
SEXP cyclo_Max(SEXP x, Rboolean narm) { return cyclo_call_summary("max", cyclo_target(x), narm); }
