// Subsets: x[i] as a compact object where i walks x's positions a step
// apart (a window or a stride) and that costs less, else filled straight
// from the parent, consecutive positions by runs through the run-wise fill
// of the read path.
#include "subset.h"
#include "construct.h"
#include "expand.h"
#include "read.h"
#include "threads.h"
#include "view.h"

#include <algorithm>
#include <atomic>
#include <numeric>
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

constexpr R_xlen_t walk_block = 4096;

// Whether v[0..m) walks as above, a full block at a time where it can.
template <class I>
bool walks_span(const I *v, R_xlen_t m, I from, I step) {
  return m == walk_block ? walks_block<walk_block>(v, from, step) : walks_block(v, m, from, step);
}

// The pass over a subscript read in place, in blocks that threads share
// out; a miss anywhere stops them all.
template <class I>
struct walk_pass {
  const I *p;
  I v0, step;
  std::atomic<bool> missed{false};
  static void run(void *ctx, R_xlen_t from, R_xlen_t len) {
    auto *w = static_cast<walk_pass *>(ctx);
    for (R_xlen_t at = from, m; at < from + len; at += m) {
      m = std::min(walk_block, from + len - at);
      if (w->missed.load(std::memory_order_relaxed)) return;
      if (!walks_span(w->p + at, m, (I)(w->v0 + w->step * (I)at), w->step)) w->missed = true;
    }
  }
};

// Whether subscripts [0, n) are v0, v0 + step, v0 + 2 step, ...: a plain
// pass that the compiler vectorises, by blocks so that a miss stops early,
// on threads for a long subscript with a pointer.
template <class I, class IT>
bool walks(SEXP indx, I v0, I step) {
  const I *p = IT::or_null(indx);
  R_xlen_t n = XLENGTH(indx);
  if (p) {
    walk_pass<I> w{p, v0, step};
    cyclo_run_blocks(n, cyclo_threads_for((double)n * sizeof(I)), walk_block, walk_pass<I>::run,
                     &w);
    return !w.missed;
  }
  I buf[walk_block];
  for (R_xlen_t at = 0, m; at < n; at += m) {
    m = std::min(walk_block, n - at);
    read_region<IT>(indx, at, m, buf);
    if (!walks_span(buf, m, (I)(v0 + step * (I)at), step)) return false;
  }
  return true;
}

// ---- Compact subsets ----
//
// A subscript that walks x's positions a fixed step apart gives the same
// kind of repeated vector: consecutive positions (a window: x[a:b],
// head(), tail(), rev(), x[-1]) read the pattern turned to begin where
// they begin, reversed when they go down; positions k apart (a stride)
// repeat with a period of the object's divided by gcd(period, k).

// The class of R's compact integer sequences (a:b, seq_len(n)): those of
// R's own `1:2`, taken once. R makes them consecutive, and converting one
// as a subscript gives it back as it is, so a subscript of that class is
// known from its ends alone. R keeps its classes for the session.
bool r_sequence(SEXP v) {
  static R_altrep_class_t cls = {nullptr};
  if (!cls.ptr) {
    SEXP one = PROTECT(Rf_ScalarInteger(1)), two = PROTECT(Rf_ScalarInteger(2));
    SEXP call = PROTECT(Rf_lang3(Rf_install(":"), one, two));
    SEXP sample = Rf_eval(call, R_BaseEnv);
    cls.ptr = ALTREP(sample) ? ALTREP_CLASS(sample) : R_NilValue;
    R_PreserveObject(cls.ptr);
    UNPROTECT(3);
  }
  return cls.ptr != R_NilValue && R_altrep_inherits(v, cls);
}

// n >= 2 positions from `first` (0-based), `step` apart (not 0), all of x.
// Unless trusted (one of R's sequences), the subscript is read whole
// before its walk is relied on: that is the caller's checked().
struct walk {
  R_xlen_t first, n, step;
  bool trusted;
};

// The walk that subscripts [0, n) would make if they make one, from their
// two ends; false where they cannot. Values below 1 are left out: R's loop
// reads a double in (0, 1) as position 0 too, so that values a step apart
// need not be positions a step apart there.
template <class I, class IT>
bool walk_of(SEXP indx, R_xlen_t nx, walk &w) {
  R_xlen_t n = XLENGTH(indx);
  if (n < 2) return false;
  I v0 = IT::elt(indx, 0), v1 = IT::elt(indx, n - 1);
  if (!(v0 >= 1 && v1 >= 1)) return false;
  R_xlen_t a = position(v0, nx), b = position(v1, nx);
  if (a < 0 || b < 0 || a == b || (b - a) % (n - 1) != 0) return false;
  w = {a, n, (b - a) / (n - 1), std::is_same<I, int>::value && r_sequence(indx)};
  return true;
}

// Whether a window shorter than one period, or of run lengths, is worth a
// compact object: below `least` positions, or with fewer than 8 for each
// pattern element (or run) it keeps, the plain vector costs less.
constexpr R_xlen_t least = 4096;
bool worth_compact(R_xlen_t n, R_xlen_t kept) { return n >= least && kept <= n / 8; }

// The k pattern elements j0, j0 + dir, j0 + 2 dir, ... (dir 1 or -1),
// going round the pattern, as a new vector of the parent's type.
template <class T>
SEXP turned_pattern(const cyclo_shape &s, R_xlen_t j0, R_xlen_t dir, R_xlen_t k) {
  SEXP values = PROTECT(Rf_allocVector(TYPEOF(s.parent), k));
  sink<T> out(s, values);
  for (R_xlen_t t = 0, j = j0; t < k; t++, j += dir) {
    if (j == s.plen) j = 0;
    if (j < 0) j = s.plen - 1;
    out.element(t, j);
  }
  UNPROTECT(1);
  return values;
}

// Run lengths over values[0..k) with the counts of the positions
// [0, covered) of a walk whose first run lacks `skip` of its `each`.
template <class T>
SEXP runs_of_walk(const cyclo_shape &s, R_xlen_t j0, R_xlen_t dir, R_xlen_t skip,
                  R_xlen_t covered) {
  R_xlen_t e = s.each, k = (skip + covered - 1) / e + 1;
  SEXP values = PROTECT(turned_pattern<T>(s, j0, dir, k));
  SEXP counts = PROTECT(Rf_allocVector(REALSXP, k));
  double *c = REAL(counts);
  for (R_xlen_t t = 0; t < k; t++)
    c[t] = (double)(std::min((t + 1) * e - skip, covered) - std::max(t * e - skip, (R_xlen_t)0));
  SEXP one = PROTECT(Rf_ScalarInteger(1));
  SEXP ans = make_cyclo_runs(values, counts, one);
  UNPROTECT(3);
  return ans;
}

// A window of a repeated vector. One that begins a run reads the pattern
// turned (the parent itself, whose attributes the object does not take,
// where the turn is none) with x's each; one that begins inside a run,
// whose first run is short, is run lengths over the pattern elements of
// its first period (plen + 1 runs), repeated when it is longer. Shorter
// than a period, it keeps the elements it shows.
template <class T, class F>
SEXP periodic_window(const cyclo_shape &s, const walk &w, F checked) {
  R_xlen_t e = s.each, dir = w.step, n = w.n, off = w.first % e;
  R_xlen_t skip = dir > 0 ? off : e - 1 - off, j0 = (w.first / e) % s.plen;
  bool period = n / e >= s.plen;  // n >= plen * each, which may not be formed
  R_xlen_t runs = (skip + n - 1) / e + 1;
  if (!period && !worth_compact(n, runs)) return nullptr;
  if (!checked()) return nullptr;
  if (skip > 0) {
    SEXP first = PROTECT(runs_of_walk<T>(s, j0, dir, skip, period ? s.plen * e : n));
    SEXP ans = period ? cyclo_bare(first, 1, n) : first;
    UNPROTECT(1);
    return ans;
  }
  R_xlen_t m = period ? s.plen : runs;
  bool same = dir > 0 && j0 == 0 && m == s.plen;
  SEXP parent = PROTECT(same ? s.parent : turned_pattern<T>(s, j0, dir, m));
  SEXP ans = cyclo_bare(parent, std::min(e, n), n);
  UNPROTECT(1);
  return ans;
}

// A stride of a repeated vector: position first + step * t reads what
// position first + step * (t mod m) does, m the object's period (which
// it must hold whole) over gcd(period, |step|). Compact where m < n.
template <class T, class F>
SEXP periodic_stride(const cyclo_shape &s, const walk &w, F checked) {
  if (s.plen > s.length / s.each) return nullptr;
  R_xlen_t period = s.plen * s.each;
  R_xlen_t m = period / std::gcd(period, w.step < 0 ? -w.step : w.step);
  if (m >= w.n || !checked()) return nullptr;
  SEXP parent = PROTECT(Rf_allocVector(TYPEOF(s.parent), m));
  sink<T> out(s, parent);
  for (R_xlen_t t = 0; t < m; t++) out.one(t, w.first + w.step * t);
  SEXP ans = cyclo_bare(parent, 1, w.n);
  UNPROTECT(1);
  return ans;
}

// A window of run lengths: the runs it touches, clipped to it (in reverse
// when it goes down), are run lengths again, over those elements of the
// parent.
template <class T, class F>
SEXP runs_window(const cyclo_shape &s, const walk &w, F checked) {
  if (w.step != 1 && w.step != -1) return nullptr;
  R_xlen_t a = w.step > 0 ? w.first : w.first - w.n + 1, b = a + w.n - 1;
  R_xlen_t k0 = cyclo_run_of(s, a), k1 = cyclo_run_of(s, b), m = 0;
  auto count = [&](R_xlen_t k) {
    double lo = std::max(k > 0 ? s.ends[k - 1] : 0.0, (double)a);
    return std::min(s.ends[k], (double)b + 1) - lo;
  };
  for (R_xlen_t k = k0; k <= k1; k++) m += count(k) > 0;
  if (!worth_compact(w.n, m) || !checked()) return nullptr;
  SEXP parent = PROTECT(Rf_allocVector(TYPEOF(s.parent), m));
  SEXP counts = PROTECT(Rf_allocVector(REALSXP, m));
  sink<T> out(s, parent);
  for (R_xlen_t t = 0, j = 0; t <= k1 - k0; t++) {
    R_xlen_t k = w.step > 0 ? k0 + t : k1 - t;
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

// x[i] as a compact object where i makes walk w and that is worth it,
// else nullptr. What decides costs nothing of i's length; only then is a
// subscript R did not make a sequence read whole.
template <class T, class I, class IT>
SEXP compact_walk(const cyclo_shape &s, SEXP indx, const walk &w) {
  if (s.plen == 0) return nullptr;
  auto checked = [&] { return w.trusted || walks<I, IT>(indx, IT::elt(indx, 0), (I)w.step); };
  if (s.ends) return runs_window<T>(s, w, checked);
  if (w.step == 1 || w.step == -1) return periodic_window<T>(s, w, checked);
  return periodic_stride<T>(s, w, checked);
}

// Whether v[0..m) is from, from + 1, ..., a block at a time.
template <class I>
bool steps_by_one(const I *v, R_xlen_t m, R_xlen_t from) {
  for (R_xlen_t at = 0, k; at < m; at += k) {
    k = std::min(walk_block, m - at);
    if (!walks_span(v + at, k, (I)(from + at), (I)1)) return false;
  }
  return true;
}

// x less an inner stretch (x[-(a:b)]: R's index of the positions kept, two
// runs of consecutive ones). Where the stretch is whole periods, every
// position past it reads what the one that many periods before reads, and
// the result is the window of as many positions from the first. Any other
// inner stretch leaves two pieces, which no object of these classes holds:
// nullptr, and it is built.
template <class T, class I, class IT>
SEXP periods_removed(const cyclo_shape &s, SEXP indx, R_xlen_t nx) {
  R_xlen_t n = XLENGTH(indx);
  const I *p = IT::or_null(indx);
  if (s.ends || s.plen == 0 || n < 2 || !p || !(p[0] >= 1)) return nullptr;
  R_xlen_t a = position(p[0], nx), b = position(p[n - 1], nx);
  if (a < 0 || b < 0 || b - a + 1 <= n) return nullptr;
  R_xlen_t gap = b - a + 1 - n;
  if (gap % (s.plen * s.each) != 0) return nullptr;
  // The first subscript past the stretch, if the index is two runs; read
  // whole below before it is relied on.
  R_xlen_t lo = 1, hi = n - 1;
  while (lo < hi) {
    R_xlen_t mid = lo + (hi - lo) / 2;
    if (p[mid] == (I)(p[0] + mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (!steps_by_one(p, lo, (R_xlen_t)p[0]) ||
      !steps_by_one(p + lo, n - lo, (R_xlen_t)p[0] + lo + gap))
    return nullptr;
  walk w = {a, n, 1, true};
  return periodic_window<T>(s, w, [] { return true; });
}

template <class T, class I, class IT>
SEXP compact_subset(const cyclo_shape &s, SEXP indx, R_xlen_t nx) {
  walk w;
  if (walk_of<I, IT>(indx, nx, w)) return compact_walk<T, I, IT>(s, indx, w);
  return periods_removed<T, I, IT>(s, indx, nx);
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
  SEXP result = compact_subset<T, I, IT>(s, indx, nx);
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

// A view R was handed writable reads as its pattern wherever no page of it
// was written: a window or stride over positions none of which is on a
// written page is one of the pattern. Any other subscript R reads
// element by element, from the view.
template <class T, class I, class IT>
SEXP unwritten_subset(SEXP x, SEXP indx) {
  SEXP view = cyclo_view(x);
  const cyclo_shape *s = cyclo_pattern_of(x);
  walk w;
  if (view == R_NilValue || !s || !walk_of<I, IT>(indx, s->length, w)) return nullptr;
  R_xlen_t last = w.first + w.step * (w.n - 1);
  R_xlen_t lo = std::min(w.first, last), span = std::max(w.first, last) - lo + 1;
  if (cyclo_view_written(view, lo, span, nullptr, nullptr) != 0) return nullptr;
  return compact_walk<T, I, IT>(*s, indx, w);
}

template <class T>
SEXP cyclo_extract_subset(SEXP x, SEXP indx, SEXP) {
  // options(ostina.threads) is read (and may warn) before x is: a handler
  // may build x meanwhile.
  cyclo_threads_for((double)XLENGTH(indx) * std::max<double>(cyclo_elt_bytes(TYPEOF(x)), 8));
  if (!cyclo_reads_pattern(x)) {
    switch (TYPEOF(indx)) {
      case INTSXP: return unwritten_subset<T, int, cyclo_int_t>(x, indx);
      case REALSXP: return unwritten_subset<T, double, cyclo_real_t>(x, indx);
      default: return nullptr;
    }
  }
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
