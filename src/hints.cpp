// Sortedness and NA hints, the inspection line and the serialization choice.
#include "cyclo.h"

namespace {

// A repeated vector is as sorted as its parent only when the whole sequence
// is not repeated; a single value is sorted however often it repeats. Not a
// single NA, though: sort() trusts the hint and would then keep the NAs it
// must drop.
template <class T, int (*parent_is_sorted)(SEXP)>
int cyclo_is_sorted(SEXP x) {
  if (!cyclo_is_compact(x)) return UNKNOWN_SORTEDNESS;
  SEXP parent = cyclo_parent(x);
  if (XLENGTH(parent) == 1 && !T::is_na(T::elt(parent, 0))) return SORTED_INCR;
  if (cyclo_times(x) <= 1) return parent_is_sorted(parent);
  return UNKNOWN_SORTEDNESS;
}

template <int (*parent_no_na)(SEXP)>
int cyclo_no_na(SEXP x) {
  return cyclo_is_compact(x) ? parent_no_na(cyclo_parent(x)) : 0;
}

}  // namespace

int cyclo_real_Is_sorted(SEXP x) { return cyclo_is_sorted<cyclo_real_t, REAL_IS_SORTED>(x); }
int cyclo_int_Is_sorted(SEXP x) { return cyclo_is_sorted<cyclo_int_t, INTEGER_IS_SORTED>(x); }
int cyclo_str_Is_sorted(SEXP x) { return cyclo_is_sorted<cyclo_str_t, STRING_IS_SORTED>(x); }

int cyclo_real_No_NA(SEXP x) { return cyclo_no_na<REAL_NO_NA>(x); }
int cyclo_int_No_NA(SEXP x) { return cyclo_no_na<INTEGER_NO_NA>(x); }
int cyclo_lgl_No_NA(SEXP x) { return cyclo_no_na<LOGICAL_NO_NA>(x); }
int cyclo_str_No_NA(SEXP) { return 0; }

Rboolean cyclo_Inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  const char *t = Rf_type2char(TYPEOF(x));
  if (!cyclo_is_compact(x)) {
    Rprintf(" cyclo<%s> [expanded]\n", t);
  } else if (const double *ends = cyclo_shape_of(x)->ends) {
    R_xlen_t plen = cyclo_pattern_len(x), runs = 0;
    for (R_xlen_t k = 0; k < plen; k++) runs += ends[k] > (k > 0 ? ends[k - 1] : 0);
    Rprintf(" cyclo<%s> [par %p pattern_len: %.0f runs: %.0f length: %.0f]\n", t,
            (void *)cyclo_parent(x), (double)plen, (double)runs, (double)cyclo_Length(x));
  } else {
    Rprintf(" cyclo<%s> [par %p pattern_len: %.0f each: %.0f times: %.0f]\n", t,
            (void *)cyclo_parent(x), (double)cyclo_pattern_len(x), (double)cyclo_each(x),
            (double)cyclo_times(x));
  }
  return TRUE;
}

// No state: R writes the object as an ordinary vector of its type.
SEXP cyclo_Serialized_state(SEXP) { return nullptr; }
