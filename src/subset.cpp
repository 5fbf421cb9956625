// Subsets: x[i] filled straight from the parent, consecutive positions by
// runs through the run-wise fill of the read path.
#include "cyclo.h"

#include <algorithm>
#include <type_traits>

namespace {

// R's converted subscript (EXTRACT_SUBSET_LOOP in R's subset.c): 1-based,
// integer or double; NA, zero, negative or beyond the length n selects NA.
// The double test is R's, arranged so that no out-of-range double is ever
// converted.
inline R_xlen_t position(int v, R_xlen_t n) { return v > 0 && v <= n ? v - 1 : -1; }
inline R_xlen_t position(double v, R_xlen_t n) {
  return v > 0 && v - 1 < (double)n ? (R_xlen_t)(v - 1) : -1;
}

// What R's own loop writes for an NA subscript.
inline double na_value(cyclo_real_t) { return NA_REAL; }
inline int na_value(cyclo_int_t) { return NA_INTEGER; }
inline int na_value(cyclo_lgl_t) { return NA_LOGICAL; }
inline Rcomplex na_value(cyclo_cplx_t) { return {{NA_REAL, NA_REAL}}; }
inline Rbyte na_value(cyclo_raw_t) { return 0; }
inline SEXP na_value(cyclo_str_t) { return NA_STRING; }
inline SEXP na_value(cyclo_list_t) { return R_NilValue; }

// Where the elements go: straight into the result's memory for the atomic
// types, runs through the run-wise fill; through R's setter one by one for
// strings and lists.
template <class T, bool = std::is_same<typename T::value, SEXP>::value>
struct sink {
  using V = typename T::value;
  const cyclo_shape &s;
  const V *p;
  V *out;
  // A large result is mostly the page faults of its fresh memory.
  sink(const cyclo_shape &shape, SEXP result)
      : s(shape), p(static_cast<const V *>(shape.data)), out(T::ptr(result)) {
    cyclo_advise_huge_pages(out, XLENGTH(result) * sizeof(V));
  }
  void one(R_xlen_t k, R_xlen_t i) { element(k, cyclo_map(s, i)); }
  // Parent element j, at result position k.
  void element(R_xlen_t k, R_xlen_t j) { out[k] = p ? p[j] : T::elt(s.parent, j); }
  void na(R_xlen_t k) { out[k] = na_value(T()); }
  void up(R_xlen_t k, R_xlen_t i, R_xlen_t m) { cyclo_fill<T>(s, i, m, out + k); }
  // Positions i, i - 1, ..., i - m + 1: filled ascending, then turned over
  // while the block is still in cache.
  void down(R_xlen_t k, R_xlen_t i, R_xlen_t m) {
    cyclo_fill<T>(s, i - m + 1, m, out + k);
    std::reverse(out + k, out + k + m);
  }
};

template <class T>
struct sink<T, true> {
  const cyclo_shape &s;
  const SEXP *p;
  SEXP result;
  sink(const cyclo_shape &shape, SEXP r)
      : s(shape), p(static_cast<const SEXP *>(shape.data)), result(r) {}
  void one(R_xlen_t k, R_xlen_t i) { element(k, cyclo_map(s, i)); }
  void element(R_xlen_t k, R_xlen_t j) { T::set(result, k, p ? p[j] : T::elt(s.parent, j)); }
  void na(R_xlen_t k) { T::set(result, k, na_value(T())); }
  void up(R_xlen_t k, R_xlen_t i, R_xlen_t m) {
    for (R_xlen_t e = 0; e < m; e++) one(k + e, i + e);
  }
  void down(R_xlen_t k, R_xlen_t i, R_xlen_t m) {
    for (R_xlen_t e = 0; e < m; e++) one(k + e, i - e);
  }
};

// Runs shorter than this are cheaper element by element.
constexpr R_xlen_t min_run = 16;

// Result positions [at, at + n) from the positions pos[0..n): runs of
// consecutive positions, up or down, go to the sink whole.
template <class Sink>
void fill_block(Sink &out, const R_xlen_t *pos, R_xlen_t n, R_xlen_t at) {
  for (R_xlen_t k = 0; k < n;) {
    R_xlen_t i = pos[k];
    if (i < 0) {
      out.na(at + k++);
      continue;
    }
    R_xlen_t m = 1;
    while (k + m < n && pos[k + m] == i + m) m++;
    if (m >= min_run) {
      out.up(at + k, i, m);
    } else if (m > 1) {
      for (R_xlen_t e = 0; e < m; e++) out.one(at + k + e, i + e);
    } else {
      while (k + m < n && m <= i && pos[k + m] == i - m) m++;
      if (m >= min_run)
        out.down(at + k, i, m);
      else
        for (R_xlen_t e = 0; e < m; e++) out.one(at + k + e, i - e);
    }
    k += m;
  }
}

// Subscripts [at, at + m) into buf, finishing element by element after a
// region method that stops short.
template <class IT>
void read_region(SEXP indx, R_xlen_t at, R_xlen_t m, typename IT::value *buf) {
  for (R_xlen_t got = 0, k; got < m; got += k) {
    k = IT::region(indx, at + got, m - got, buf + got);
    if (k <= 0) buf[got] = IT::elt(indx, at + got), k = 1;
  }
}

// Calls f(pos, m, at) with the 0-based positions of subscripts
// [at, at + m), block by block over [from, to), while f returns true. The
// subscript is read through its pointer p (R builds one when it converts a
// subscript), or by regions where it has none; only the first is done off
// R's thread.
template <class I, class IT, class F>
void for_blocks(SEXP indx, const I *p, R_xlen_t from, R_xlen_t to, R_xlen_t nx, F f) {
  constexpr R_xlen_t block = 4096;
  R_xlen_t pos[block];
  I buf[block];
  for (R_xlen_t at = from; at < to; at += block) {
    R_xlen_t m = std::min(block, to - at);
    const I *v = p ? p + at : buf;
    if (!p) read_region<IT>(indx, at, m, buf);
    for (R_xlen_t k = 0; k < m; k++) pos[k] = position(v[k], nx);
    if (!f(pos, m, at)) return;
  }
}

// Whether v[0..m) is from, from + step, ...; with m fixed, the count of
// misses vectorises (integer subscripts).
template <class I>
bool walks_block(const I *v, R_xlen_t m, I from, I step) {
  int misses = 0;
  for (R_xlen_t k = 0; k < m; k++) misses += v[k] != from + step * (I)k;
  return misses == 0;
}
template <R_xlen_t M, class I>
bool walks_block(const I *v, I from, I step) {
  return walks_block(v, M, from, step);
}

// Whether subscripts [0, n) are v0, v0 + step, v0 + 2 step, ...: a plain
// pass that the compiler vectorises, by blocks so that a miss stops early.
template <class I, class IT>
bool walks(SEXP indx, I v0, I step) {
  constexpr R_xlen_t block = 4096;
  I buf[block];
  const I *p = IT::or_null(indx);
  R_xlen_t n = XLENGTH(indx);
  for (R_xlen_t at = 0; at < n; at += block) {
    R_xlen_t m = std::min(block, n - at);
    const I *v = p ? p + at : buf;
    if (!p) read_region<IT>(indx, at, m, buf);
    if (m == block ? !walks_block<block>(v, v0 + step * (I)at, step)
                   : !walks_block(v, m, v0 + step * (I)at, step))
      return false;
  }
  return true;
}

// x[i] for a subscript that walks whole periods one by one, up or down,
// from the start of a run: rev(x), head(x, n) for n a whole number of
// periods. The answer is the same kind of repeated vector over the parent
// turned to begin there (and reversed when going down), so it stays
// compact; R then sets its names, extracted the same way.
template <class T, class I, class IT>
SEXP compact_window(const cyclo_shape &s, SEXP indx, R_xlen_t nx) {
  // A period longer than the subscript (which a cut object's may be, past
  // 2^63) is compared by division, never formed.
  R_xlen_t n = XLENGTH(indx);
  if (s.ends || n == 0 || s.plen == 0 || s.plen > n / s.each) return nullptr;
  R_xlen_t period = s.plen * s.each;
  if (n % period != 0) return nullptr;
  I v0 = IT::elt(indx, 0), v1 = IT::elt(indx, n - 1);
  R_xlen_t first = position(v0, nx), last = position(v1, nx);
  if (first < 0 || last < 0) return nullptr;
  I step = last - first == n - 1 ? 1 : first - last == n - 1 ? -1 : 0;
  R_xlen_t low = std::min(first, last);
  if (step == 0 || low % s.each != 0 || !walks<I, IT>(indx, v0, step)) return nullptr;
  SEXP parent = PROTECT(Rf_allocVector(TYPEOF(s.parent), s.plen));
  sink<T> out(s, parent);
  for (R_xlen_t j = 0; j < s.plen; j++) out.one(j, low + (step > 0 ? j : s.plen - 1 - j) * s.each);
  SEXP ans = cyclo_repeat(parent, n / period, s.each);  // n / period may pass 2^31
  UNPROTECT(1);
  return ans;
}

// x[i] of run lengths for a subscript of consecutive positions, from a to
// b: the runs that the stretch touches, clipped to it, are run lengths
// again, over those elements of the parent, so the answer stays compact.
// Only a long stretch of long runs pays for a new object.
template <class T, class I, class IT>
SEXP runs_window(const cyclo_shape &s, SEXP indx, R_xlen_t nx) {
  constexpr R_xlen_t least = 4096;
  R_xlen_t n = XLENGTH(indx);
  if (!s.ends || n < least) return nullptr;
  I v0 = IT::elt(indx, 0);
  R_xlen_t a = position(v0, nx), b = position(IT::elt(indx, n - 1), nx);
  if (a < 0 || b < 0 || b - a != n - 1 || !walks<I, IT>(indx, v0, 1)) return nullptr;
  R_xlen_t k0 = cyclo_run_of(s, a), k1 = cyclo_run_of(s, b), m = 0;
  auto count = [&](R_xlen_t k) {
    double lo = std::max(k > 0 ? s.ends[k - 1] : 0.0, (double)a);
    return std::min(s.ends[k], (double)b + 1) - lo;
  };
  for (R_xlen_t k = k0; k <= k1; k++) m += count(k) > 0;
  if (m > n / 8) return nullptr;
  SEXP parent = PROTECT(Rf_allocVector(TYPEOF(s.parent), m));
  SEXP counts = PROTECT(Rf_allocVector(REALSXP, m));
  sink<T> out(s, parent);
  for (R_xlen_t k = k0, j = 0; k <= k1; k++) {
    double c = count(k);
    if (c <= 0) continue;
    REAL(counts)[j] = c;
    out.element(j++, k);  // run k repeats parent element k
  }
  SEXP each = PROTECT(Rf_ScalarInteger(1));
  SEXP ans = make_cyclo_runs(parent, counts, each);
  UNPROTECT(3);
  return ans;
}

// The fill of result positions [from, from + len), on any thread.
template <class T, class I, class IT>
struct subset_fill {
  sink<T> &out;
  SEXP indx;
  const I *p;
  R_xlen_t nx;
  static void block(void *ctx, R_xlen_t from, R_xlen_t len) {
    auto *f = static_cast<subset_fill *>(ctx);
    for_blocks<I, IT>(f->indx, f->p, from, from + len, f->nx,
                      [&](const R_xlen_t *pos, R_xlen_t m, R_xlen_t at) {
                        fill_block(f->out, pos, m, at);
                        return true;
                      });
  }
};

template <class T, class I, class IT>
SEXP subset(const cyclo_shape &s, SEXP indx, R_xlen_t nx) {
  using V = typename T::value;
  SEXP result = s.ends ? runs_window<T, I, IT>(s, indx, nx) : compact_window<T, I, IT>(s, indx, nx);
  if (result) return result;
  R_xlen_t n = XLENGTH(indx);
  result = PROTECT(Rf_allocVector(TYPEOF(s.parent), n));
  sink<T> out(s, result);
  subset_fill<T, I, IT> f = {out, indx, IT::or_null(indx), nx};
  // Threads write atomic results from a parent and a subscript read in
  // place; strings and lists go through R's setter.
  bool atomic = !std::is_same<V, SEXP>::value;
  int threads = atomic && s.data && f.p ? cyclo_threads_for((double)n * sizeof(V)) : 1;
  cyclo_run_blocks(n, threads, 4096, subset_fill<T, I, IT>::block, &f);
  UNPROTECT(1);
  return result;
}

template <class T>
SEXP cyclo_extract_subset(SEXP x, SEXP indx, SEXP) {
  if (!cyclo_is_compact(x)) return nullptr;
  cyclo_shape s = cyclo_read_shape(x);
  switch (TYPEOF(indx)) {
    case INTSXP: return subset<T, int, cyclo_int_t>(s, indx, s.length);
    case REALSXP: return subset<T, double, cyclo_real_t>(s, indx, s.length);
    default: return nullptr;
  }
}

}  // namespace

SEXP cyclo_real_Extract_subset(SEXP x, SEXP indx, SEXP call) {
  return cyclo_extract_subset<cyclo_real_t>(x, indx, call);
}
SEXP cyclo_int_Extract_subset(SEXP x, SEXP indx, SEXP call) {
  return cyclo_extract_subset<cyclo_int_t>(x, indx, call);
}
SEXP cyclo_lgl_Extract_subset(SEXP x, SEXP indx, SEXP call) {
  return cyclo_extract_subset<cyclo_lgl_t>(x, indx, call);
}
SEXP cyclo_cplx_Extract_subset(SEXP x, SEXP indx, SEXP call) {
  return cyclo_extract_subset<cyclo_cplx_t>(x, indx, call);
}
SEXP cyclo_raw_Extract_subset(SEXP x, SEXP indx, SEXP call) {
  return cyclo_extract_subset<cyclo_raw_t>(x, indx, call);
}
SEXP cyclo_str_Extract_subset(SEXP x, SEXP indx, SEXP call) {
  return cyclo_extract_subset<cyclo_str_t>(x, indx, call);
}
SEXP cyclo_list_Extract_subset(SEXP x, SEXP indx, SEXP call) {
  return cyclo_extract_subset<cyclo_list_t>(x, indx, call);
}
