// Pairs of compact objects of the same length and other counts, for
// cyclo_map(x, f, y = y): the runs along which both read one pattern
// element each, from the runs of both merged. Over one common period when
// both repeat by times and each (R's recycling of the two is periodic in
// it), over the whole object when either has run lengths.
#include "pairs.h"
#include "state.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The runs of one side in order, empty ones skipped: `each` positions a
// pattern element, period after period (the last run cut at the length),
// or the object's run lengths.
struct run_walk {
  const cyclo_shape &s;
  R_xlen_t index = 0;  // the pattern element of the current run
  R_xlen_t end = 0;    // one past the run's last position
  explicit run_walk(const cyclo_shape &shape) : s(shape) {
    if (s.ends) {
      while (s.ends[index] <= 0) index++;
      end = (R_xlen_t)s.ends[index];
    } else {
      end = std::min(s.each, s.length);
    }
  }
  // Only while end < length: a run follows.
  void next() {
    R_xlen_t from = end;
    if (s.ends) {
      do index++;
      while ((R_xlen_t)s.ends[index] <= from);
      end = (R_xlen_t)s.ends[index];
    } else {
      index = index + 1 == s.plen ? 0 : index + 1;
      end = std::min(from + s.each, s.length);
    }
  }
};

// Calls emit(k, i, j, len) for merged run k over [0, span): pattern element
// i of x and j of y, for len positions. Stops after limit + 1 runs; returns
// how many it found.
template <class F>
R_xlen_t merge(const cyclo_shape &x, const cyclo_shape &y, R_xlen_t span, R_xlen_t limit, F emit) {
  run_walk a(x), b(y);
  R_xlen_t count = 0;
  for (R_xlen_t pos = 0; pos < span && count <= limit; count++) {
    R_xlen_t e = std::min({a.end, b.end, span});
    emit(count, a.index, b.index, e - pos);
    if (e < span) {
      if (a.end == e) a.next();
      if (b.end == e) b.next();
    }
    pos = e;
  }
  return count;
}

// plen * each, or 0 beyond n (compared by division: the product may pass
// 2^63).
R_xlen_t period(const cyclo_shape &s, R_xlen_t n) {
  return s.plen <= n / s.each ? s.plen * s.each : 0;
}

// The least common multiple of both periods, or 0 beyond n.
R_xlen_t common_period(const cyclo_shape &x, const cyclo_shape &y, R_xlen_t n) {
  R_xlen_t px = period(x, n), py = period(y, n);
  if (px == 0 || py == 0) return 0;
  R_xlen_t a = px / std::gcd(px, py);
  return a <= n / py ? a * py : 0;
}

// A 1-based index vector into a pattern of plen elements: integers, or
// doubles past the integer range.
struct index_vector {
  SEXP v;
  int *i;
  double *d;
  index_vector(R_xlen_t n, R_xlen_t plen)
      : v(Rf_allocVector(plen > INT_MAX ? REALSXP : INTSXP, n)) {
    i = TYPEOF(v) == INTSXP ? INTEGER(v) : nullptr;
    d = i ? nullptr : REAL(v);
  }
  void set(R_xlen_t k, R_xlen_t j) {
    if (i)
      i[k] = (int)(j + 1);
    else
      d[k] = (double)(j + 1);
  }
};

// What the merged runs of a pair may take: beyond it, cyclo_map() refuses
// rather than build anything.
constexpr double map_budget = 64.0 * 1024 * 1024;

// The bytes one merged run takes: its index into each pattern, its length,
// and the elements of both that f takes.
double run_bytes(SEXP x, SEXP y, R_xlen_t px, R_xlen_t py) {
  auto index = [](R_xlen_t plen) -> double { return plen > INT_MAX ? 8 : 4; };
  return index(px) + index(py) + 8 + (double)cyclo_elt_bytes(TYPEOF(x)) +
         (double)cyclo_elt_bytes(TYPEOF(y));
}

}  // namespace

// list(ix, iy, lens, each, span): the merged runs over [0, span), as the
// pattern elements of x and of y they read and their lengths; each, the
// length of them all but a last cut one, replaces lens where they share
// it. span is x's length, or the common period (then shorter). Where the
// runs would not fit in map_budget bytes, nothing is allocated but
// list(span, runs): span the common period or x's length, runs the most
// that fit, and map_budget.
SEXP map_merge(SEXP x, SEXP y) {
  if (!cyclo_compact_object(x) || !cyclo_compact_object(y))
    Rf_error("map_merge: 'x' and 'y' must be compact objects of this package");
  const cyclo_shape &sx = *cyclo_pattern_of(x), &sy = *cyclo_pattern_of(y);
  if (sx.plen < 0 || sy.plen < 0) Rf_error("map_merge: a pattern has a negative length");
  R_xlen_t n = sx.length;
  if (sy.length != n || n == 0) Rf_error("map_merge: 'x' and 'y' must have one nonzero length");
  R_xlen_t limit = (R_xlen_t)(map_budget / run_bytes(x, y, sx.plen, sy.plen));
  auto none = [](R_xlen_t, R_xlen_t, R_xlen_t, R_xlen_t) {};
  R_xlen_t span = n, each = 0;
  if (!sx.ends && !sy.ends) {
    R_xlen_t l = common_period(sx, sy, n);
    if (l > 0) span = l;
    if (sx.each == sy.each) each = sx.each;
  }
  R_xlen_t count = merge(sx, sy, span, limit, none);
  // Runs of other lengths over the whole object, when few enough, spare a
  // nested object.
  if (!each && span < n && count <= limit &&
      (double)count * std::ceil((double)n / (double)span) <= (double)limit) {
    span = n;
    count = merge(sx, sy, span, limit, none);
  }
  if (count > limit) {
    const char *over[] = {"span", "runs", "budget", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, over));
    SET_VECTOR_ELT(out, 0, Rf_ScalarReal((double)span));
    SET_VECTOR_ELT(out, 1, Rf_ScalarReal((double)limit));
    SET_VECTOR_ELT(out, 2, Rf_ScalarReal(map_budget));
    UNPROTECT(1);
    return out;
  }
  const char *names[] = {"ix", "iy", "lens", "each", "span", ""};
  SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
  index_vector ix(count, sx.plen);
  SET_VECTOR_ELT(out, 0, ix.v);
  index_vector iy(count, sy.plen);
  SET_VECTOR_ELT(out, 1, iy.v);
  SEXP lens = each ? R_NilValue : Rf_allocVector(REALSXP, count);
  SET_VECTOR_ELT(out, 2, lens);
  SET_VECTOR_ELT(out, 3, each ? cyclo_count_vector((double)each) : R_NilValue);
  SET_VECTOR_ELT(out, 4, cyclo_count_vector((double)span));
  double *l = each ? nullptr : REAL(lens);
  merge(sx, sy, span, limit, [&](R_xlen_t k, R_xlen_t i, R_xlen_t j, R_xlen_t len) {
    ix.set(k, i);
    iy.set(k, j);
    if (l) l[k] = (double)len;
  });
  UNPROTECT(1);
  return out;
}
