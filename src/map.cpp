// Element-wise functions over the pattern, for cyclo_map() in R: the pattern
// of a compact object whose attributes come from it, the pattern elements
// the object shows, a new object with its counts over another pattern, and
// the check that f is element-wise (f of the pattern shuffled against f of
// the pattern).
#include "cyclo.h"

#include <cstring>
#include <type_traits>

namespace {

bool is_compact_cyclo(SEXP x) { return cyclo_class_of(x) && cyclo_is_compact(x); }

struct attrib_match {
  SEXP pattern;
  int count;
};

// Stops at the first attribute other than the names that the pattern does
// not hold alike.
SEXP differs(SEXP tag, SEXP value, void *data) {
  auto *m = static_cast<attrib_match *>(data);
  if (tag == R_NamesSymbol) return nullptr;
  m->count++;
  SEXP other = Rf_getAttrib(m->pattern, tag);
  // 16: identical()'s defaults.
  return value == other || R_compute_identical(value, other, 16) ? nullptr : R_NilValue;
}

SEXP counted(SEXP tag, SEXP, void *data) {
  if (tag != R_NamesSymbol) static_cast<attrib_match *>(data)->count++;
  return nullptr;
}

// Whether position i of a and of b reads the same pattern position, for
// every i: the same pattern length, length and runs, or the same each.
bool same_counts(const cyclo_shape &a, const cyclo_shape &b) {
  if (a.plen != b.plen || a.length != b.length) return false;
  if (a.ends || b.ends)
    return a.ends && b.ends && std::memcmp(a.ends, b.ends, a.plen * sizeof(double)) == 0;
  return a.each == b.each;
}

// Whether compact x has the attributes of its pattern, its names aside.
// One set on x since it was made (in place, as R sets one on an unshared
// vector) is not in the pattern, and f(pattern) would lose it.
bool same_attributes(SEXP x, SEXP pattern) {
  attrib_match m = {pattern, 0};
  if (cyclo_map_attrib(x, differs, &m)) return false;
  int own = m.count;
  m.count = 0;
  cyclo_map_attrib(pattern, counted, &m);
  return m.count == own;
}

// The names that repeat into x's: NULL for none, the pattern of x's names
// when they are a compact object of x's counts (as a compact subset's are,
// whose pattern has no names), else nullptr.
SEXP names_pattern(SEXP x) {
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  if (names == R_NilValue) return R_NilValue;
  if (TYPEOF(names) != STRSXP || !is_compact_cyclo(names) ||
      !same_counts(*cyclo_shape_of(names), *cyclo_shape_of(x)))
    return nullptr;
  return cyclo_parent(names);
}

SEXP copy_but_names(SEXP tag, SEXP value, void *to) {
  if (tag != R_NamesSymbol) Rf_setAttrib(static_cast<SEXP>(to), tag, value);
  return nullptr;
}

// Whether compact x shows pattern element k: run lengths drop the elements
// of empty runs, an object shorter than one period those past its end.
bool shows(const cyclo_shape &s, R_xlen_t k) {
  if (s.ends) return cyclo_run_len(s, k) > 0;
  return cyclo_covers_period(s) || k < s.length / s.each + (s.length % s.each != 0);
}

R_xlen_t shown_count(const cyclo_shape &s) {
  if (!s.ends && cyclo_covers_period(s)) return s.plen;
  R_xlen_t m = 0;
  for (R_xlen_t k = 0; k < s.plen; k++) m += shows(s, k);
  return m;
}

// Position k of the shuffled pattern of n elements, 0-based: the pattern
// turned round by one more than half its length (so that a vector made of
// whole periods, an expanded object's, is not turned into itself), then its
// first element twice more and its second once more, so that order, length
// and multiplicities all differ from the pattern's (a pattern of one
// element gives four copies of it).
constexpr R_xlen_t extra = 3;
inline R_xlen_t turn(R_xlen_t n) { return n <= 2 ? n - 1 : n / 2 + 1; }
inline R_xlen_t shuffled_at(R_xlen_t k, R_xlen_t n) {
  if (k >= n) return k == n + 2 && n > 1 ? 1 : 0;
  R_xlen_t j = k + turn(n);
  return j < n ? j : j - n;
}

// Calls fn(k, shuffled_at(k, n)) for every position k of the shuffled
// pattern, in three plain loops, and stops at the first false.
template <class F>
bool each_shuffled(R_xlen_t n, F fn) {
  R_xlen_t h = turn(n), k = 0;
  for (; k < n - h; k++)
    if (!fn(k, k + h)) return false;
  for (; k < n; k++)
    if (!fn(k, k - (n - h))) return false;
  for (; k < n + extra; k++)
    if (!fn(k, shuffled_at(k, n))) return false;
  return true;
}

template <class T>
void shuffle_into(SEXP v, SEXP out) {
  using V = typename T::value;
  R_xlen_t n = XLENGTH(v), h = turn(n);
  const V *p = T::or_null(v);
  V *o = T::ptr(out);
  if (!p) {
    each_shuffled(n, [&](R_xlen_t k, R_xlen_t j) { return o[k] = T::elt(v, j), true; });
    return;
  }
  std::memcpy(o, p + h, (n - h) * sizeof(V));
  std::memcpy(o + n - h, p, h * sizeof(V));
  for (R_xlen_t k = n; k < n + extra; k++) o[k] = p[shuffled_at(k, n)];
}

template <class T>
void shuffle_set(SEXP v, SEXP out) {
  each_shuffled(XLENGTH(v),
                [&](R_xlen_t k, R_xlen_t j) { return T::set(out, k, T::elt(v, j)), true; });
}

// v shuffled, names and all, for a v whose only attribute is its names.
SEXP shuffled(SEXP v) {
  SEXP out = PROTECT(Rf_allocVector(TYPEOF(v), XLENGTH(v) + extra));
  switch (TYPEOF(v)) {
    case LGLSXP: shuffle_into<cyclo_lgl_t>(v, out); break;
    case INTSXP: shuffle_into<cyclo_int_t>(v, out); break;
    case REALSXP: shuffle_into<cyclo_real_t>(v, out); break;
    case CPLXSXP: shuffle_into<cyclo_cplx_t>(v, out); break;
    case RAWSXP: shuffle_into<cyclo_raw_t>(v, out); break;
    case STRSXP: shuffle_set<cyclo_str_t>(v, out); break;
    default: shuffle_set<cyclo_list_t>(v, out); break;
  }
  UNPROTECT(1);
  return out;
}

SEXP other_than_names(SEXP tag, SEXP, void *) {
  return tag == R_NamesSymbol ? nullptr : R_NilValue;
}

// Whether element-wise comparisons agree with identical()'s defaults: one
// NA, one NaN, -0 equal to 0. Strings are taken as equal only when they are
// the same string object (R keeps one per content and encoding), lists'
// elements when identical().
inline bool same(double a, double b) {
  if (a == b) return true;
  return ISNAN(a) && ISNAN(b) && R_IsNA(a) == R_IsNA(b);
}
inline bool same(int a, int b) { return a == b; }
inline bool same(Rbyte a, Rbyte b) { return a == b; }
inline bool same(Rcomplex a, Rcomplex b) { return same(a.r, b.r) && same(a.i, b.i); }

template <class T>
struct agreement {
  static bool at(SEXP a, SEXP r, R_xlen_t k, R_xlen_t j) {
    return same(T::elt(a, k), T::elt(r, j));
  }
};
template <>
struct agreement<cyclo_str_t> {
  static bool at(SEXP a, SEXP r, R_xlen_t k, R_xlen_t j) {
    return STRING_ELT(a, k) == STRING_ELT(r, j);
  }
};
template <>
struct agreement<cyclo_list_t> {
  static bool at(SEXP a, SEXP r, R_xlen_t k, R_xlen_t j) {
    SEXP u = VECTOR_ELT(a, k), v = VECTOR_ELT(r, j);
    return u == v || R_compute_identical(u, v, 16);
  }
};

// Whether a[k] is r[shuffled_at(k)] for every k, in place where both are
// atomic vectors with pointers.
template <class T>
bool agrees_as(SEXP a, SEXP r) {
  if constexpr (!std::is_same<typename T::value, SEXP>::value) {
    const auto *pa = T::or_null(a);
    const auto *pr = T::or_null(r);
    if (pa && pr)
      return each_shuffled(XLENGTH(r), [&](R_xlen_t k, R_xlen_t j) { return same(pa[k], pr[j]); });
  }
  return each_shuffled(XLENGTH(r),
                       [&](R_xlen_t k, R_xlen_t j) { return agreement<T>::at(a, r, k, j); });
}

bool agrees_values(SEXP a, SEXP r) {
  switch (TYPEOF(r)) {
    case LGLSXP: return agrees_as<cyclo_lgl_t>(a, r);
    case INTSXP: return agrees_as<cyclo_int_t>(a, r);
    case REALSXP: return agrees_as<cyclo_real_t>(a, r);
    case CPLXSXP: return agrees_as<cyclo_cplx_t>(a, r);
    case RAWSXP: return agrees_as<cyclo_raw_t>(a, r);
    case STRSXP: return agrees_as<cyclo_str_t>(a, r);
    case VECSXP: return agrees_as<cyclo_list_t>(a, r);
    default: return false;
  }
}

// x's run lengths without the empty ones, over a pattern of one element
// for each run that is not empty.
SEXP shown_runs(const cyclo_shape &s, SEXP pattern) {
  SEXP counts = PROTECT(Rf_allocVector(REALSXP, XLENGTH(pattern)));
  double *c = REAL(counts);
  for (R_xlen_t k = 0, j = 0; k < s.plen; k++)
    if (shows(s, k)) c[j++] = cyclo_run_len(s, k);
  SEXP each = PROTECT(Rf_ScalarInteger(1));
  SEXP out = make_cyclo_runs(pattern, counts, each);
  UNPROTECT(2);
  return out;
}

}  // namespace

// The pattern with the names that repeat into x's: itself where they are
// its own.
SEXP map_pattern(SEXP x, SEXP like) {
  if (!is_compact_cyclo(x)) return R_NilValue;
  if (like != R_NilValue &&
      (!is_compact_cyclo(like) || !same_counts(*cyclo_shape_of(x), *cyclo_shape_of(like))))
    return R_NilValue;
  SEXP pattern = cyclo_parent(x), names = names_pattern(x);
  if (!names || !same_attributes(x, pattern)) return R_NilValue;
  SEXP own = Rf_getAttrib(pattern, R_NamesSymbol);
  if (own == names || R_compute_identical(own, names, 16)) return pattern;
  pattern = PROTECT(Rf_shallow_duplicate(pattern));
  Rf_setAttrib(pattern, R_NamesSymbol, names);
  UNPROTECT(1);
  return pattern;
}

SEXP map_present(SEXP x) {
  if (!is_compact_cyclo(x)) return R_NilValue;
  const cyclo_shape &s = *cyclo_shape_of(x);
  R_xlen_t m = shown_count(s);
  if (m == s.plen) return R_NilValue;
  SEXP keep = Rf_allocVector(REALSXP, m);
  double *p = REAL(keep);
  for (R_xlen_t k = 0, j = 0; k < s.plen; k++)
    if (shows(s, k)) p[j++] = (double)(k + 1);
  return keep;
}

SEXP map_cyclo(SEXP x, SEXP proto) {
  if (!is_compact_cyclo(x) || !is_compact_cyclo(proto))
    Rf_error("map_cyclo: 'x' and 'proto' must be compact objects of this package");
  SEXP pattern = cyclo_parent(proto);
  const cyclo_shape &s = *cyclo_shape_of(x);
  if (XLENGTH(pattern) != shown_count(s))
    Rf_error("map_cyclo: 'proto' must have one pattern element for each that 'x' shows");
  // A cut object's record holds no pattern length: it takes the shorter
  // pattern as it is.
  bool fewer_runs = s.ends && XLENGTH(pattern) != s.plen;
  SEXP out = PROTECT(fewer_runs ? shown_runs(s, pattern) : cyclo_reshape(x, pattern));
  cyclo_map_attrib(proto, copy_but_names, out);
  UNPROTECT(1);
  return out;
}

SEXP map_shuffle_index(SEXP len) {
  R_xlen_t n = (R_xlen_t)Rf_asReal(len);
  bool wide = n > INT_MAX;
  SEXP idx = PROTECT(Rf_allocVector(wide ? REALSXP : INTSXP, n + extra));
  for (R_xlen_t k = 0; k < n + extra; k++) {
    R_xlen_t j = shuffled_at(k, n) + 1;
    if (wide)
      REAL(idx)[k] = (double)j;
    else
      INTEGER(idx)[k] = (int)j;
  }
  UNPROTECT(1);
  return idx;
}

SEXP map_shuffled(SEXP v) {
  SEXPTYPE t = TYPEOF(v);
  bool served = t == LGLSXP || t == INTSXP || t == REALSXP || t == CPLXSXP || t == RAWSXP ||
                t == STRSXP || t == VECSXP;
  if (!served || XLENGTH(v) == 0 || cyclo_map_attrib(v, other_than_names, nullptr))
    return R_NilValue;
  SEXP out = PROTECT(shuffled(v));
  SEXP names = Rf_getAttrib(v, R_NamesSymbol);
  if (names != R_NilValue) {
    SEXP turned = PROTECT(shuffled(names));
    Rf_setAttrib(out, R_NamesSymbol, turned);
    UNPROTECT(1);
  }
  UNPROTECT(1);
  return out;
}

SEXP map_agrees(SEXP a, SEXP r) {
  R_xlen_t n = XLENGTH(r);
  if (TYPEOF(a) != TYPEOF(r) || n == 0 || XLENGTH(a) != n + extra || !same_attributes(a, r))
    return Rf_ScalarLogical(FALSE);
  SEXP na = Rf_getAttrib(a, R_NamesSymbol), nr = Rf_getAttrib(r, R_NamesSymbol);
  if ((na == R_NilValue) != (nr == R_NilValue)) return Rf_ScalarLogical(FALSE);
  if (na != R_NilValue && (TYPEOF(na) != STRSXP || TYPEOF(nr) != STRSXP || XLENGTH(nr) != n ||
                           !agrees_as<cyclo_str_t>(na, nr)))
    return Rf_ScalarLogical(FALSE);
  return Rf_ScalarLogical(agrees_values(a, r));
}
