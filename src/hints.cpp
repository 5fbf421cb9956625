// Sortedness and NA hints, and the inspection line.
#include "hints.h"
#include "state.h"
#include "view.h"

#include <type_traits>

namespace {

// One pass over the parent, at the first hint asked for, kept in the shape:
// a copy or a reshape has a shape of its own and starts again. A parent
// whose elements are not in memory (a long compact one) is left unread: it
// answers for itself, and reading it could take as long as it is long.
// Order is looked at for the types whose order a hint can claim, whichever
// hint asks first, and only up to the first NA, since no order is claimed
// with one.
template <class T>
const cyclo_scan &scan_of(cyclo_shape *s) {
  constexpr bool ordered = std::is_same_v<T, cyclo_real_t> || std::is_same_v<T, cyclo_int_t>;
  if (s->scan.done || !s->data) return s->scan;
  const auto *p = static_cast<const typename T::value *>(s->data);
  bool incr = true, decr = true;
  R_xlen_t k = 0;
  for (; k < s->plen && !T::is_na(p[k]); k++) {
    if constexpr (ordered) {
      if (k > 0) {
        incr = incr && p[k - 1] <= p[k];
        decr = decr && p[k - 1] >= p[k];
      }
    }
  }
  s->scan.no_na = k == s->plen;
  s->scan.incr = ordered && incr;
  s->scan.decr = ordered && decr;
  s->scan.done = true;
  return s->scan;
}

// A repeated vector keeps its pattern's order while it shows at most one
// period of it: repeating each element in place, cutting the period short
// or dropping elements by zero counts never breaks that order. More
// periods are sorted only when the pattern is constant. Nothing is claimed
// with an NA among the elements: sort() trusts the hint and would then keep
// the NAs it must drop. The parent's own word comes first (R's compact
// sequences and sort()'s results give one), then the pattern's as scanned.
template <class T, int (*parent_is_sorted)(SEXP), int (*parent_no_na)(SEXP)>
int cyclo_is_sorted(SEXP x) {
  if (!cyclo_compact(cyclo_state_of(x))) return UNKNOWN_SORTEDNESS;
  cyclo_shape &s = *cyclo_pattern_of(x);
  bool one_period = s.times <= 1;
  if (one_period) {
    int sorted = parent_is_sorted(s.parent);
    if (KNOWN_SORTED(sorted) && parent_no_na(s.parent)) return sorted;
  }
  const auto &scan = scan_of<T>(&s);
  if (!scan.no_na) return UNKNOWN_SORTEDNESS;
  if (scan.incr && (one_period || scan.decr)) return SORTED_INCR;
  if (scan.decr && one_period) return SORTED_DECR;
  return UNKNOWN_SORTEDNESS;
}

// The NA among the written elements of a view, if any: fn of each stretch.
template <class T>
struct written_na {
  const typename T::value *v;
  bool na = false;
  static void stretch(void *ctx, R_xlen_t from, R_xlen_t len) {
    auto *w = static_cast<written_na *>(ctx);
    for (R_xlen_t i = from; i < from + len && !w->na; i++) w->na = T::is_na(w->v[i]);
  }
};

// A pattern without NA repeats into a vector without NA; one with an NA
// claims nothing, even where its count or a cut leaves the NA out. Written
// pages are read for an NA (without allocating: R asks this of vectors it
// may not have protected): no more than the pages written.
template <class T, int (*parent_no_na)(SEXP)>
int cyclo_no_na(SEXP x) {
  cyclo_shape *s = cyclo_pattern_of(x);
  if (!s) return 0;
  bool pattern = parent_no_na(s->parent) || scan_of<T>(s).no_na;
  if (!pattern || cyclo_reads_pattern(x)) return pattern;
  SEXP view = cyclo_view(x);
  if (view == R_NilValue) return 0;
  written_na<T> w = {static_cast<const typename T::value *>(cyclo_shape_of(x)->data)};
  R_xlen_t n = cyclo_view_written(view, 0, s->length, written_na<T>::stretch, &w);
  return n >= 0 && !w.na;
}

}  // namespace

int cyclo_real_Is_sorted(SEXP x) {
  return cyclo_is_sorted<cyclo_real_t, REAL_IS_SORTED, REAL_NO_NA>(x);
}
int cyclo_int_Is_sorted(SEXP x) {
  return cyclo_is_sorted<cyclo_int_t, INTEGER_IS_SORTED, INTEGER_NO_NA>(x);
}
// R orders strings by the locale's collation, which a hint cannot follow.
int cyclo_str_Is_sorted(SEXP) { return UNKNOWN_SORTEDNESS; }

int cyclo_real_No_NA(SEXP x) { return cyclo_no_na<cyclo_real_t, REAL_NO_NA>(x); }
int cyclo_int_No_NA(SEXP x) { return cyclo_no_na<cyclo_int_t, INTEGER_NO_NA>(x); }
int cyclo_lgl_No_NA(SEXP x) { return cyclo_no_na<cyclo_lgl_t, LOGICAL_NO_NA>(x); }
int cyclo_str_No_NA(SEXP x) { return cyclo_no_na<cyclo_str_t, STRING_NO_NA>(x); }

// A view written nowhere is still its pattern; one written in places is its
// pattern and those elements.
Rboolean cyclo_Inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  const char *t = Rf_type2char(TYPEOF(x));
  R_xlen_t written = cyclo_written_count(x);
  if (written < 0) {
    Rprintf(" cyclo<%s> [%s]\n", t, cyclo_expanded(x) == R_NilValue ? "view" : "expanded");
    return TRUE;
  }
  cyclo_shape s = *cyclo_pattern_of(x);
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
  if (written > 0)
    Rprintf(" view written: %.0f]\n", (double)written);
  else
    Rprintf(cyclo_view(x) == R_NilValue ? "]\n" : " view]\n");
  return TRUE;
}
