// Sortedness and NA hints, and the inspection line.
#include "cyclo.h"

namespace {

// A repeated vector is as sorted as its parent only when the whole sequence
// is not repeated; a single value is sorted however often it repeats. Not a
// single NA, though: sort() trusts the hint and would then keep the NAs it
// must drop. Less than one period may be sorted where the whole parent is
// not, so only a sorted parent's word holds for it.
template <class T, int (*parent_is_sorted)(SEXP)>
int cyclo_is_sorted(SEXP x) {
  if (!cyclo_is_compact(x)) return UNKNOWN_SORTEDNESS;
  cyclo_shape s = cyclo_read_shape(x);
  if (s.plen == 1 && !T::is_na(T::elt(s.parent, 0))) return SORTED_INCR;
  if (s.times > 1) return UNKNOWN_SORTEDNESS;
  int sorted = parent_is_sorted(s.parent);
  if (!cyclo_covers_period(s) && !KNOWN_SORTED(sorted)) return UNKNOWN_SORTEDNESS;
  return sorted;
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
    return TRUE;
  }
  cyclo_shape s = cyclo_read_shape(x);
  if (s.ends) {
    R_xlen_t runs = 0;
    for (R_xlen_t k = 0; k < s.plen; k++) runs += cyclo_run_len(s, k) > 0;
    Rprintf(" cyclo<%s> [par %p pattern_len: %.0f runs: %.0f length: %.0f]\n", t, (void *)s.parent,
            (double)s.plen, (double)runs, (double)s.length);
    return TRUE;
  }
  Rprintf(" cyclo<%s> [par %p pattern_len: %.0f each: %.0f times: %.0f", t, (void *)s.parent,
          (double)s.plen, (double)s.each, (double)s.times);
  if (cyclo_is_cut(x)) Rprintf(" length: %.0f", (double)s.length);
  Rprintf("]\n");
  return TRUE;
}
