// Element-wise functions over the pattern, for cyclo_map() in R: the pattern
// of a compact object whose attributes come from it, the pattern elements
// the object shows, a new object with its counts over another pattern, and
// the check that f is element-wise (f of probes made of the pattern against
// f of the pattern).
#include "map.h"
#include "construct.h"
#include "state.h"
#include "written.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// An object that answers from its pattern: compact (state.h), or a view
// written in a few pages, whose stretches its state gives (the caller asks
// map_written() for those); has_pattern() is what the routines after
// map_pattern() check.
bool has_pattern(SEXP x) { return cyclo_class_of(x) && cyclo_pattern_of(x); }
bool answers_from_pattern(SEXP x) {
  SEXP stretches;
  return has_pattern(x) && (cyclo_state_of(x, &stretches), stretches != nullptr);
}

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
  if (TYPEOF(names) != STRSXP || !cyclo_class_of(names) || !cyclo_reads_pattern(names) ||
      !same_counts(*cyclo_pattern_of(names), *cyclo_pattern_of(x)))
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

// The check's probes: f's first argument rearranged, position k reading
// pattern element at(k) (of the elements x shows). The first `head`
// positions read the pattern backwards, the rest read `tail` (1-based, as R
// indexes, so that R can take a pattern with a class by `[`).
struct probe {
  R_xlen_t head, size;
  const double *tail;
};

probe probe_of(SEXP head, SEXP tail) {
  R_xlen_t h = (R_xlen_t)Rf_asReal(head);
  return {h, h + XLENGTH(tail), REAL(tail)};
}

// Calls fn(k, at(k)) for every position k, in two plain loops, and stops at
// the first false.
template <class F>
bool each_position(const probe &p, F fn) {
  for (R_xlen_t k = 0; k < p.head; k++)
    if (!fn(k, p.head - 1 - k)) return false;
  for (R_xlen_t k = p.head; k < p.size; k++)
    if (!fn(k, (R_xlen_t)p.tail[k - p.head] - 1)) return false;
  return true;
}

template <class T>
constexpr bool holds_sexp = std::is_same<typename T::value, SEXP>::value;

template <class T>
void take_into(SEXP v, SEXP out, const probe &p) {
  if constexpr (holds_sexp<T>) {
    each_position(p, [&](R_xlen_t k, R_xlen_t j) { return T::set(out, k, T::elt(v, j)), true; });
  } else {
    auto *o = T::ptr(out);
    if (const auto *src = T::or_null(v))
      each_position(p, [&](R_xlen_t k, R_xlen_t j) { return o[k] = src[j], true; });
    else
      each_position(p, [&](R_xlen_t k, R_xlen_t j) { return o[k] = T::elt(v, j), true; });
  }
}

SEXP taken(SEXP v, const probe &p) {
  SEXP out = PROTECT(Rf_allocVector(TYPEOF(v), p.size));
  cyclo_by_type(TYPEOF(v), [&](auto t) { take_into<decltype(t)>(v, out, p); });
  UNPROTECT(1);
  return out;
}

SEXP other_than_names(SEXP tag, SEXP, void *) {
  return tag == R_NamesSymbol ? nullptr : R_NilValue;
}

bool is_served_type(SEXPTYPE t) { return cyclo_class_for_type(t) != nullptr; }

// v at the probe's positions, names and all, for a v whose only attribute
// is its names; NULL for any other (R takes it by `[`).
SEXP probe_values(SEXP v, const probe &p) {
  if (!is_served_type(TYPEOF(v)) || cyclo_map_attrib(v, other_than_names, nullptr))
    return R_NilValue;
  SEXP out = PROTECT(taken(v, p));
  SEXP names = Rf_getAttrib(v, R_NamesSymbol);
  if (names != R_NilValue) {
    SEXP moved = PROTECT(taken(names, p));
    Rf_setAttrib(out, R_NamesSymbol, moved);
    UNPROTECT(1);
  }
  UNPROTECT(1);
  return out;
}

// The types whose extremes which.max() and which.min() read.
template <class T>
constexpr bool ordered = std::is_same<T, cyclo_real_t>::value ||
                         std::is_same<T, cyclo_int_t>::value || std::is_same<T, cyclo_lgl_t>::value;

// Whether a value read for an extreme is NA (R's ISNAN() is a function
// call in C++: a comparison here).
inline bool no_value(double v) { return v != v; }
inline bool no_value(int v) { return v == NA_INTEGER; }

// The positions of the largest and smallest of n values read by at(k), NA
// aside, each value handed to seen(k, value) on the way: one pass for the
// extremes and whatever else reads the pattern. hi and lo stay as they were
// when every value is NA.
template <class At, class Seen>
void scan_extremes(R_xlen_t n, At at, Seen seen, R_xlen_t &hi, R_xlen_t &lo) {
  R_xlen_t k = 0;
  for (; k < n && no_value(at(k)); k++) seen(k, at(k));
  if (k == n) return;
  hi = lo = k;
  auto mx = at(k), mn = mx;
  for (; k < n; k++) {
    auto e = at(k);
    seen(k, e);
    if (no_value(e)) continue;
    if (e > mx) mx = e, hi = k;
    if (e < mn) mn = e, lo = k;
  }
}

// The positions of v's largest and smallest elements, NA aside (its first
// and last for a type without an order that which.max() reads).
template <class T>
void extremes_as(SEXP v, R_xlen_t &hi, R_xlen_t &lo) {
  R_xlen_t n = XLENGTH(v);
  hi = 0;
  lo = n - 1;
  if constexpr (ordered<T>) {
    const auto *p = T::or_null(v);
    scan_extremes(
        n, [&](R_xlen_t k) { return p ? p[k] : T::elt(v, k); }, [](R_xlen_t, auto) {}, hi, lo);
  }
}

// Cut to 2 to 7 keeping its remainder modulo 6, so that a length made of it
// keeps its remainder modulo 2, 3 and 6.
R_xlen_t cut_count(R_xlen_t v) { return v <= 7 ? v : 2 + (v - 2) % 6; }

constexpr R_xlen_t short_object = 4096, short_pattern = 64, shape_budget = 8192;

// The 0-based index among the elements x shows of pattern element k.
R_xlen_t shown_index(const cyclo_shape &s, R_xlen_t k) {
  if (!s.ends) return k;
  R_xlen_t j = 0;
  for (R_xlen_t i = 0; i < k; i++) j += cyclo_run_len(s, i) > 0;
  return j;
}

// x's shape cut down, as the shown indices it reads (1-based): x itself
// when short; else, for a short pattern, run lengths scaled down to a few
// thousand in all (each run at least 1), or each and the number of periods
// cut by cut_count() with the remainder's last element kept. NULL where
// that is the pattern itself or too long to be cheap.
SEXP shape_tail(const cyclo_shape &s) {
  R_xlen_t L = s.length, m = shown_count(s);
  if (L <= short_object) {
    SEXP out = Rf_allocVector(REALSXP, L);
    double *o = REAL(out);
    if (s.ends) {
      R_xlen_t i = 0, j = 0;
      for (R_xlen_t k = 0; k < s.plen; k++) {
        R_xlen_t len = (R_xlen_t)cyclo_run_len(s, k);
        if (len == 0) continue;
        j++;
        for (R_xlen_t q = 0; q < len; q++) o[i++] = (double)j;
      }
    } else {
      for (R_xlen_t i = 0; i < L; i++) o[i] = (double)(cyclo_map(s, i) + 1);
    }
    return out;
  }
  if (m > short_pattern) return R_NilValue;
  if (s.ends) {
    double scale = (double)(shape_budget / 2) / (double)L;
    R_xlen_t size = 0;
    for (R_xlen_t k = 0; k < s.plen; k++) {
      double len = cyclo_run_len(s, k);
      if (len > 0) size += std::max<R_xlen_t>(1, std::llround(len * scale));
    }
    SEXP out = Rf_allocVector(REALSXP, size);
    double *o = REAL(out);
    for (R_xlen_t k = 0, i = 0, j = 0; k < s.plen; k++) {
      double len = cyclo_run_len(s, k);
      if (len <= 0) continue;
      j++;
      for (R_xlen_t q = std::max<R_xlen_t>(1, std::llround(len * scale)); q > 0; q--)
        o[i++] = (double)j;
    }
    return out;
  }
  R_xlen_t each = cut_count(s.each);
  R_xlen_t periods = s.plen <= L / s.each ? L / (s.plen * s.each) : 0;
  R_xlen_t rem = L - periods * s.plen * s.each, cut_rem = 0;
  if (rem > 0) {
    R_xlen_t j = (rem - 1) / s.each, w = (rem - 1) % s.each;
    cut_rem = j * each + std::min(w, each - 1) + 1;
  }
  periods = cut_count(periods);
  R_xlen_t size = s.plen * each * periods + cut_rem;
  if (size > shape_budget || (each == 1 && periods == 1 && cut_rem == 0)) return R_NilValue;
  SEXP out = Rf_allocVector(REALSXP, size);
  double *o = REAL(out);
  for (R_xlen_t i = 0; i < size; i++) o[i] = (double)((i / each) % s.plen + 1);
  return out;
}

// The variant's tail, after the pattern backwards: for a short pattern all
// of it again; its largest element twice and its smallest once; copies that
// bring the variant's length to x's remainder modulo 6 (to another one
// where x's is the pattern's); and x's last element, `last`. Order, length
// and the multiplicities all differ from the pattern's, and the elements
// that an extreme, an aggregate or the end of x picks are repeated.
R_xlen_t variant_tail_size(R_xlen_t n, R_xlen_t len) {
  R_xlen_t again = n <= short_pattern ? n : 0, fixed = n + again + 4;
  R_xlen_t want = len % 6 == n % 6 ? (n + 1) % 6 : len % 6;
  return again + 4 + ((want - fixed % 6) % 6 + 6) % 6;
}

void fill_variant_tail(double *o, R_xlen_t size, R_xlen_t n, R_xlen_t hi, R_xlen_t lo,
                       R_xlen_t last) {
  R_xlen_t again = n <= short_pattern ? n : 0, i = 0;
  for (; i < again; i++) o[i] = (double)(i + 1);
  o[i++] = (double)(hi + 1);
  o[i++] = (double)(hi + 1);
  o[i++] = (double)(lo + 1);
  for (R_xlen_t q = 1; i < size - 1; q++) o[i++] = (double)(q % n + 1);
  o[i] = (double)(last + 1);
}

// The pattern backwards into o, and the positions of its extremes, in one
// pass: the variant costs one read of the pattern.
template <class V>
void reverse_with_extremes(const V *p, V *o, R_xlen_t n, R_xlen_t &hi, R_xlen_t &lo) {
  scan_extremes(
      n, [p](R_xlen_t k) { return p[k]; }, [o, n](R_xlen_t k, V e) { o[n - 1 - k] = e; }, hi, lo);
}

// Whether element-wise comparisons agree with identical()'s defaults: one
// NA, one NaN, -0 equal to 0. Strings are taken as equal only when they are
// the same string object (R keeps one per content and encoding), lists'
// elements when identical().
inline bool same(double a, double b) {
  if (a == b) return true;
  return a != a && b != b && R_IsNA(a) == R_IsNA(b);
}
inline bool same(int a, int b) { return a == b; }
inline bool same(Rbyte a, Rbyte b) { return a == b; }
inline bool same(Rcomplex a, Rcomplex b) { return same(a.r, b.r) && same(a.i, b.i); }
inline bool same(SEXP a, SEXP b) { return a == b; }

template <class T>
bool same_at(SEXP a, SEXP r, R_xlen_t k, R_xlen_t j) {
  if constexpr (std::is_same<T, cyclo_list_t>::value) {
    SEXP u = VECTOR_ELT(a, k), v = VECTOR_ELT(r, j);
    return u == v || R_compute_identical(u, v, 16);
  } else {
    return same(T::elt(a, k), T::elt(r, j));
  }
}

// Whether a[k] is r[at(k)] for every position k of the probe, in place
// where both are atomic vectors with pointers.
template <class T>
bool agrees_as(SEXP a, SEXP r, const probe &p) {
  if constexpr (!holds_sexp<T>) {
    const auto *pa = T::or_null(a);
    const auto *pr = T::or_null(r);
    if (pa && pr)
      return each_position(p, [&](R_xlen_t k, R_xlen_t j) { return same(pa[k], pr[j]); });
  }
  return each_position(p, [&](R_xlen_t k, R_xlen_t j) { return same_at<T>(a, r, k, j); });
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
SEXP map_pattern(SEXP x, SEXP like, SEXP adopt) {
  if (!answers_from_pattern(x)) return R_NilValue;
  if (like != R_NilValue &&
      (!cyclo_compact_object(like) || !same_counts(*cyclo_pattern_of(x), *cyclo_pattern_of(like))))
    return R_NilValue;
  SEXP pattern = cyclo_parent(x), names = names_pattern(x);
  if (!names) return R_NilValue;
  bool own = same_attributes(x, pattern);
  // A compact subset of a classed object holds its class on itself, over a
  // pattern of none: the caller checks that cyclo() keeps them all.
  if (!own && (!Rf_asLogical(adopt) || cyclo_map_attrib(pattern, other_than_names, nullptr)))
    return R_NilValue;
  SEXP had = Rf_getAttrib(pattern, R_NamesSymbol);
  if (own && (had == names || R_compute_identical(had, names, 16))) return pattern;
  pattern = PROTECT(Rf_shallow_duplicate(pattern));
  if (!own) cyclo_map_attrib(x, copy_but_names, pattern);
  Rf_setAttrib(pattern, R_NamesSymbol, names);
  UNPROTECT(1);
  return pattern;
}

SEXP map_present(SEXP x) {
  if (!has_pattern(x)) return R_NilValue;
  const cyclo_shape &s = *cyclo_pattern_of(x);
  R_xlen_t m = shown_count(s);
  if (m == s.plen) return R_NilValue;
  SEXP keep = Rf_allocVector(REALSXP, m);
  double *p = REAL(keep);
  for (R_xlen_t k = 0, j = 0; k < s.plen; k++)
    if (shows(s, k)) p[j++] = (double)(k + 1);
  return keep;
}

namespace {

// The object of x's counts over pattern (one element for each that x
// shows), with the attributes of `from` but its names.
SEXP over_pattern(SEXP x, SEXP pattern, SEXP from) {
  const cyclo_shape &s = *cyclo_pattern_of(x);
  if (XLENGTH(pattern) != shown_count(s))
    Rf_error("map_cyclo: the pattern must have one element for each that 'x' shows");
  // A cut object's record holds no pattern length: it takes the shorter
  // pattern as it is.
  bool fewer_runs = s.ends && XLENGTH(pattern) != s.plen;
  SEXP out = PROTECT(fewer_runs ? shown_runs(s, pattern) : cyclo_reshape(x, pattern));
  if (from != pattern) cyclo_map_attrib(from, copy_but_names, out);
  UNPROTECT(1);
  return out;
}

}  // namespace

SEXP map_cyclo(SEXP x, SEXP proto) {
  if (!has_pattern(x) || !cyclo_class_of(proto) || !cyclo_reads_pattern(proto))
    Rf_error("map_cyclo: 'x' and 'proto' must be compact objects of this package");
  return over_pattern(x, cyclo_parent(proto), proto);
}

// x's counts over another pattern of the same length, with all of its
// attributes, those named in `order` moved last in that order: a data
// frame's column repeated as its row index x is, its attributes in the
// order that `[` gives them. The object is new: moved in place.
SEXP map_over(SEXP x, SEXP pattern, SEXP order) {
  if (!cyclo_compact_object(x) || !is_served_type(TYPEOF(pattern)) ||
      XLENGTH(pattern) != XLENGTH(cyclo_parent(x)) || TYPEOF(order) != STRSXP)
    Rf_error("map_over: 'x' must be a compact object over a pattern as long as 'pattern'");
  SEXP out = PROTECT(cyclo_reshape(x, pattern));
  cyclo_map_attrib(pattern, copy_but_names, out);
  for (R_xlen_t k = 0; k < XLENGTH(order); k++) {
    SEXP sym = Rf_installTrChar(STRING_ELT(order, k));
    if (sym == R_NamesSymbol) continue;
    SEXP v = PROTECT(Rf_getAttrib(out, sym));
    if (v != R_NilValue) {
      Rf_setAttrib(out, sym, R_NilValue);
      Rf_setAttrib(out, sym, v);
    }
    UNPROTECT(1);
  }
  UNPROTECT(1);
  return out;
}

// x's counts over r itself, where r's only attribute is its names (what
// rep() keeps of it is all of it); NULL for any other r.
SEXP map_result(SEXP x, SEXP r) {
  if (!has_pattern(x)) Rf_error("map_result: 'x' must be a compact object of this package");
  if (!is_served_type(TYPEOF(r)) || cyclo_map_attrib(r, other_than_names, nullptr))
    return R_NilValue;
  return over_pattern(x, r, r);
}

namespace {

// s, the pattern elements of view x (its attributes too), with the written
// values after them, named as x names their positions: what f runs on.
SEXP joined(SEXP x, SEXP s, SEXP stretches, SEXP values) {
  R_xlen_t ns = XLENGTH(s), nw = XLENGTH(values);
  SEXP out = PROTECT(Rf_allocVector(TYPEOF(s), ns + nw));
  cyclo_by_type(TYPEOF(s), [&](auto t) {
    using T = decltype(t);
    if constexpr (holds_sexp<T>) {
      for (R_xlen_t k = 0; k < ns + nw; k++)
        T::set(out, k, T::elt(k < ns ? s : values, k < ns ? k : k - ns));
    } else {
      auto *o = T::ptr(out);
      for (R_xlen_t k = 0; k < ns; k++) o[k] = T::elt(s, k);  // s may be compact
      std::copy_n(T::ptr(values), nw, o + ns);
    }
  });
  cyclo_map_attrib(s, copy_but_names, out);
  SEXP names = Rf_getAttrib(s, R_NamesSymbol);
  if (names != R_NilValue) {
    SEXP all = PROTECT(Rf_allocVector(STRSXP, ns + nw));
    for (R_xlen_t k = 0; k < ns; k++) SET_STRING_ELT(all, k, STRING_ELT(names, k));
    const cyclo_shape &sh = *cyclo_pattern_of(x);
    R_xlen_t k = ns;
    cyclo_each_stretch(stretches, [&](R_xlen_t from, R_xlen_t len) {
      for (R_xlen_t i = from; i < from + len; i++)
        SET_STRING_ELT(all, k++, STRING_ELT(names, cyclo_map(sh, i)));
    });
    Rf_setAttrib(out, R_NamesSymbol, all);
    UNPROTECT(1);
  }
  UNPROTECT(1);
  return out;
}

}  // namespace

// The elements of x on the pages of its view written through a pointer:
// list(stretches, values, joined), joined s and the values (joined()),
// or NULL where none was (or x is not one of these); s NULL asks for no
// joined vector.
SEXP map_written(SEXP x, SEXP s) {
  SEXP stretches;
  if (!has_pattern(x) || cyclo_state_of(x, &stretches) != cyclo_state::view_written || !stretches)
    return R_NilValue;
  PROTECT(stretches);
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(out, 0, stretches);
  SEXP values = cyclo_written_values(x, stretches);
  SET_VECTOR_ELT(out, 1, values);
  if (s != R_NilValue) {
    // A view covers whole periods: no pattern element is left out.
    if (TYPEOF(s) != TYPEOF(x) || XLENGTH(s) != cyclo_pattern_of(x)->plen)
      Rf_error("map_written: 's' must be the pattern of 'x'");
    SET_VECTOR_ELT(out, 2, joined(x, s, stretches, values));
  }
  UNPROTECT(2);
  return out;
}

// out, a new compact object as long as x, written at the positions that
// map_written(x) gave with values, f of the elements there; NULL where out
// cannot take them (not one of these, or of another type).
SEXP map_patch(SEXP out, SEXP written, SEXP values) {
  if (!cyclo_class_of(out) || !cyclo_reads_pattern(out) || TYPEOF(written) != VECSXP ||
      XLENGTH(written) < 2 || TYPEOF(values) != TYPEOF(out) ||
      XLENGTH(values) != XLENGTH(VECTOR_ELT(written, 1)))
    return R_NilValue;
  cyclo_patch(out, VECTOR_ELT(written, 0), values);
  return out;
}

// x's counts over the pattern elements it shows, as rep() takes them:
// list(times, each, length.out), length.out NULL for whole periods.
SEXP map_counts(SEXP x) {
  if (!has_pattern(x)) Rf_error("map_counts: 'x' must be a compact object of this package");
  const cyclo_shape &s = *cyclo_pattern_of(x);
  const char *names[] = {"times", "each", "length.out", ""};
  SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
  if (s.ends) {
    SEXP times = Rf_allocVector(REALSXP, shown_count(s));
    SET_VECTOR_ELT(out, 0, times);
    double *t = REAL(times);
    for (R_xlen_t k = 0, j = 0; k < s.plen; k++)
      if (shows(s, k)) t[j++] = cyclo_run_len(s, k);
    SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(1));
  } else {
    bool whole = !cyclo_is_cut(x);
    SET_VECTOR_ELT(out, 0, cyclo_count_vector(whole ? (double)s.times : 1.0));
    SET_VECTOR_ELT(out, 1, cyclo_count_vector((double)s.each));
    if (!whole) SET_VECTOR_ELT(out, 2, cyclo_count_vector((double)s.length));
  }
  UNPROTECT(1);
  return out;
}

// list(last, tail): the index among the elements compact x shows of its
// last element, 0-based, and x's shape cut down (shape_tail()).
SEXP map_shape(SEXP x) {
  if (!has_pattern(x)) Rf_error("map_shape: 'x' must be a compact object of this package");
  const cyclo_shape &s = *cyclo_pattern_of(x);
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  R_xlen_t last = shown_index(s, cyclo_map(s, s.length - 1));
  SET_VECTOR_ELT(out, 0, Rf_ScalarReal((double)last));
  SET_VECTOR_ELT(out, 1, shape_tail(s));
  UNPROTECT(1);
  return out;
}

// The variant of pattern s, for an object of length len whose last element
// is s's element last (0-based): list(head, tail, values), values NULL
// where R takes s by `[`.
SEXP map_variant(SEXP s, SEXP len, SEXP last) {
  R_xlen_t n = Rf_xlength(s), hi = 0, lo = n - 1;  // s may be any object with a length
  if (n == 0) Rf_error("map_variant: 's' must not be empty");
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(out, 0, Rf_ScalarReal((double)n));
  SEXP tail = Rf_allocVector(REALSXP, variant_tail_size(n, (R_xlen_t)Rf_asReal(len)));
  SET_VECTOR_ELT(out, 1, tail);
  bool plain = is_served_type(TYPEOF(s)) && !cyclo_map_attrib(s, other_than_names, nullptr);
  SEXP values = R_NilValue;
  bool done = false;
  if (plain && (TYPEOF(s) == REALSXP || TYPEOF(s) == INTSXP || TYPEOF(s) == LGLSXP)) {
    values = Rf_allocVector(TYPEOF(s), n + XLENGTH(tail));
    SET_VECTOR_ELT(out, 2, values);
    done = cyclo_by_type(TYPEOF(s), [&](auto t) {
      using T = decltype(t);
      if constexpr (!ordered<T>) {
        return false;
      } else {
        const auto *p = T::or_null(s);
        if (p) reverse_with_extremes(p, T::ptr(values), n, hi, lo);
        return p != nullptr;
      }
    });
  }
  if (!done && is_served_type(TYPEOF(s)))
    cyclo_by_type(TYPEOF(s), [&](auto t) { extremes_as<decltype(t)>(s, hi, lo); });
  fill_variant_tail(REAL(tail), XLENGTH(tail), n, hi, lo, (R_xlen_t)Rf_asReal(last));
  probe pr = probe_of(VECTOR_ELT(out, 0), tail);
  if (done) {
    cyclo_by_type(TYPEOF(s), [&](auto t) {
      using T = decltype(t);
      if constexpr (ordered<T>) {
        const auto *p = T::or_null(s);
        auto *o = T::ptr(values);
        for (R_xlen_t k = n; k < pr.size; k++) o[k] = p[(R_xlen_t)pr.tail[k - n] - 1];
      }
    });
    SEXP names = Rf_getAttrib(s, R_NamesSymbol);
    if (names != R_NilValue) {
      SEXP moved = PROTECT(taken(names, pr));
      Rf_setAttrib(values, R_NamesSymbol, moved);
      UNPROTECT(1);
    }
  } else {
    SET_VECTOR_ELT(out, 2, probe_values(s, pr));
  }
  UNPROTECT(1);
  return out;
}

// Both probes of compact x over s, the pattern elements it shows:
// list(variant, shape), shape NULL where x's shape cut down is the pattern.
// For a view written in places, s is joined() and written map_written():
// the shape cut down reads the written values too, and x's last element
// is the last of them where it was written.
SEXP map_probes(SEXP x, SEXP s, SEXP written) {
  SEXP shape = PROTECT(map_shape(x));
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP len = PROTECT(Rf_ScalarReal((double)XLENGTH(x)));
  SEXP last = VECTOR_ELT(shape, 0), tail = VECTOR_ELT(shape, 1);
  PROTECT_INDEX at_last, at_tail;
  PROTECT_WITH_INDEX(last, &at_last);
  PROTECT_WITH_INDEX(tail, &at_tail);
  if (written != R_NilValue) {
    SEXP st = VECTOR_ELT(written, 0);
    R_xlen_t nw = XLENGTH(VECTOR_ELT(written, 1)), m = XLENGTH(st);
    if (REAL(st)[m - 2] + REAL(st)[m - 1] == (double)XLENGTH(x))
      REPROTECT(last = Rf_ScalarReal((double)(XLENGTH(s) - 1)), at_last);
    if (tail != R_NilValue) {
      R_xlen_t nt = XLENGTH(tail), ns = XLENGTH(s) - nw;
      SEXP more = PROTECT(Rf_allocVector(REALSXP, nt + nw));
      std::memcpy(REAL(more), REAL(tail), nt * sizeof(double));
      for (R_xlen_t k = 0; k < nw; k++) REAL(more)[nt + k] = (double)(ns + k + 1);
      REPROTECT(tail = more, at_tail);
      UNPROTECT(1);
    }
  }
  SET_VECTOR_ELT(out, 0, map_variant(s, len, last));
  if (tail != R_NilValue) {
    SEXP cut = Rf_allocVector(VECSXP, 3);
    SET_VECTOR_ELT(out, 1, cut);
    SET_VECTOR_ELT(cut, 0, Rf_ScalarReal(0));
    SET_VECTOR_ELT(cut, 1, tail);
    SET_VECTOR_ELT(cut, 2, probe_values(s, probe_of(VECTOR_ELT(cut, 0), tail)));
  }
  UNPROTECT(5);
  return out;
}

// The first probe k (1-based) whose result a[[k]] is not at once r at its
// positions (see map_agrees()); 0 when all are.
SEXP map_agree_all(SEXP a, SEXP r, SEXP probes) {
  for (R_xlen_t k = 0; k < XLENGTH(probes); k++) {
    SEXP p = VECTOR_ELT(probes, k);
    if (p == R_NilValue) continue;
    SEXP ok = map_agrees(VECTOR_ELT(a, k), r, VECTOR_ELT(p, 0), VECTOR_ELT(p, 1));
    if (!LOGICAL(ok)[0]) return Rf_ScalarInteger((int)k + 1);
  }
  return Rf_ScalarInteger(0);
}

SEXP map_take(SEXP v, SEXP head, SEXP tail) { return probe_values(v, probe_of(head, tail)); }

SEXP map_agrees(SEXP a, SEXP r, SEXP head, SEXP tail) {
  probe p = probe_of(head, tail);
  if (TYPEOF(a) != TYPEOF(r) || !is_served_type(TYPEOF(r)) || XLENGTH(a) != p.size ||
      !same_attributes(a, r))
    return Rf_ScalarLogical(FALSE);
  SEXP na = Rf_getAttrib(a, R_NamesSymbol), nr = Rf_getAttrib(r, R_NamesSymbol);
  if ((na == R_NilValue) != (nr == R_NilValue)) return Rf_ScalarLogical(FALSE);
  if (na != R_NilValue &&
      (TYPEOF(na) != STRSXP || TYPEOF(nr) != STRSXP || XLENGTH(nr) != XLENGTH(r) ||
       XLENGTH(na) != p.size || !agrees_as<cyclo_str_t>(na, nr, p)))
    return Rf_ScalarLogical(FALSE);
  return Rf_ScalarLogical(
      cyclo_by_type(TYPEOF(r), [&](auto t) { return agrees_as<decltype(t)>(a, r, p); }));
}
