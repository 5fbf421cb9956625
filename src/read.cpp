// Compact read path: Length, Elt and Get_region answered from the parent.
#include "read.h"
#include "runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// One element: R's mean() of an integer vector, is.na() and x[i] call this
// once per element, compact or expanded, so it reads only the shape, and
// the parent (or the full vector) in place where it can. Out of line, so
// that the fast path below saves no registers.
template <class T>
[[gnu::noinline]] typename T::value elt_by_shape(SEXP x, R_xlen_t i) {
  cyclo_shape *s = cyclo_hot_shape(x);
  R_xlen_t k = i - s->lo, j;
  if ((uint64_t)k < (uint64_t)s->span) {
    j = s->at + k * s->step;
  } else if (s->ends) {
    j = cyclo_run_elt_index(s, i);
  } else if (s->each == 1) {
    j = cyclo_map(*s, i);
    s->lo = i - j;
    s->span = s->plen;
    s->at = 0;
    s->step = 1;
  } else {
    R_xlen_t q = cyclo_quot(i, s->each, s->inv_each);
    j = q < s->plen ? q : cyclo_rem(q, s->plen, s->inv_plen);
    s->lo = q * s->each;
    s->span = s->each;
    s->at = j;
    s->step = 0;
  }
  if (s->data) return static_cast<const typename T::value *>(s->data)[j];
  return T::elt(s->parent, j);
}

// Reads in order of the object last looked up, in the stretch that the
// last read fell in (the whole vector, once built or viewed writable), of
// a parent read in place: a few loads, and no call.
template <class T>
typename T::value cyclo_elt(SEXP x, R_xlen_t i) {
  if (x == cyclo_last.x) {
    const cyclo_shape *s = cyclo_last.s;
    R_xlen_t k = i - s->lo;
    if ((uint64_t)k < (uint64_t)s->span && s->data)
      return static_cast<const typename T::value *>(s->data)[s->at + k * s->step];
  }
  return elt_by_shape<T>(x, i);
}

// Parent positions [j, j + n) into buf, through the parent's own region
// method when it has no pointer to give (a compact parent stays compact).
template <class T>
void cyclo_parent_region(SEXP parent, const typename T::value *p, R_xlen_t j, R_xlen_t n,
                         typename T::value *buf) {
  if (p) {
    std::copy_n(p + j, n, buf);
    return;
  }
  while (n > 0) {
    R_xlen_t got = T::region(parent, j, n, buf);
    if (got <= 0) break;
    j += got;
    buf += got;
    n -= got;
  }
  // A region method that stops short: finish element by element.
  for (R_xlen_t k = 0; k < n; k++) buf[k] = T::elt(parent, j + k);
}

// Once expanded, or given out as a writable view, the shape reads the full
// vector in place as one period.
template <class T>
R_xlen_t cyclo_get_region(SEXP x, R_xlen_t start, R_xlen_t n, typename T::value *buf) {
  const cyclo_shape *s = cyclo_hot_shape(x);
  R_xlen_t count = std::min(n, s->length - start);
  if (count <= 0) return 0;
  cyclo_fill<T>(*s, start, count, buf);
  return count;
}

// Elements of V in one 16-byte store.
template <class V>
constexpr R_xlen_t chunk_len() {
  return sizeof(V) < 16 ? 16 / sizeof(V) : 1;
}

// m copies of v. A long run is written as a block of them copied over
// itself, doubling: memcpy writes large blocks without first reading what
// they overwrite, where a loop of stores reads every line of fresh memory.
template <class V>
V *put_value(V *out, R_xlen_t m, V v) {
  constexpr R_xlen_t block = 1024;
  if (m < 4 * block) return std::fill_n(out, m, v);
  std::fill_n(out, block, v);
  for (R_xlen_t done = block, c; done < m; done += c) {
    c = std::min(done, m - done);
    std::memcpy(out + done, out, c * sizeof(V));
  }
  return out + m;
}

// Writes runs of src[0], src[1], ..., src[nv - 1] into buf, the first run m
// long and the others each long, stopping after n elements; returns the
// count written. A run is written in whole 16-byte chunks (K of them when
// K > 0, enough for the run otherwise) and its spill is overwritten by the
// runs after it; a run too near the end of buf to spill is cut to size.
template <class V, int K>
R_xlen_t put_runs(const V *src, R_xlen_t nv, R_xlen_t each, R_xlen_t m, V *buf, R_xlen_t n) {
  constexpr R_xlen_t W = chunk_len<V>();
  V *out = buf, *end = buf + n;
  for (R_xlen_t k = 0; k < nv && out < end; k++, m = each) {
    const V v = src[k];
    R_xlen_t span = K > 0 ? K * W : (m + W - 1) / W * W;
    if (K == 0 && end - out >= m) {
      out = put_value(out, m, v);
    } else if (end - out >= span) {
      for (R_xlen_t c = 0; c < span; c += W)
        for (R_xlen_t e = 0; e < W; e++) out[c + e] = v;
      out += m;
    } else {
      R_xlen_t r = std::min(m, (R_xlen_t)(end - out));
      std::fill_n(out, r, v);
      out += r;
    }
  }
  return out - buf;
}

// Short runs get a fixed number of chunks, so the loop over them unrolls.
template <class V>
R_xlen_t put_runs(const V *src, R_xlen_t nv, R_xlen_t each, R_xlen_t m, V *buf, R_xlen_t n) {
  constexpr R_xlen_t W = chunk_len<V>();
  switch ((each + W - 1) / W) {
    case 1: return put_runs<V, 1>(src, nv, each, m, buf, n);
    case 2: return put_runs<V, 2>(src, nv, each, m, buf, n);
    case 3: return put_runs<V, 3>(src, nv, each, m, buf, n);
    case 4: return put_runs<V, 4>(src, nv, each, m, buf, n);
    default: return put_runs<V, 0>(src, nv, each, m, buf, n);
  }
}

// Positions [start, start + n) of one period or less, by copies of the
// parent when each is 1 and by runs of one value otherwise.
template <class T>
void fill_period(const cyclo_shape &s, R_xlen_t start, R_xlen_t n, typename T::value *buf) {
  using V = typename T::value;
  const V *p = static_cast<const V *>(s.data);
  if (s.each == 1) {
    // The parent's tail from start, then its head.
    for (R_xlen_t j = cyclo_map(s, start); n > 0; j = 0) {
      R_xlen_t m = std::min(n, s.plen - j);
      cyclo_parent_region<T>(s.parent, p, j, m, buf);
      buf += m;
      n -= m;
    }
    return;
  }
  // The first run may have begun before start. A parent without a pointer
  // is read by regions of values, one per run.
  const R_xlen_t batch = 512;
  V vals[batch];
  R_xlen_t q = cyclo_quot(start, s.each, s.inv_each);
  R_xlen_t j = q < s.plen ? q : cyclo_rem(q, s.plen, s.inv_plen);
  for (R_xlen_t m = s.each - (start - q * s.each); n > 0; m = s.each) {
    R_xlen_t nv = std::min(s.plen - j, 1 + (n - m + s.each - 1) / s.each);
    const V *src = vals;
    if (p) {
      src = p + j;
    } else {
      nv = std::min(nv, batch);
      cyclo_parent_region<T>(s.parent, nullptr, j, nv, vals);
    }
    R_xlen_t done = put_runs(src, nv, s.each, m, buf, n);
    buf += done;
    n -= done;
    j += nv;
    if (j == s.plen) j = 0;
  }
}

// Positions [start, start + n) of run lengths, run by run; the values of
// a parent without a pointer are read by regions of 512.
template <class T>
void fill_runs(const cyclo_shape &s, R_xlen_t start, R_xlen_t n, typename T::value *buf) {
  using V = typename T::value;
  const V *p = static_cast<const V *>(s.data);
  const R_xlen_t batch = 512;
  V vals[batch];
  V *out = buf, *end = buf + n;
  for (R_xlen_t k = cyclo_run_of(s, start); out < end; k += batch) {
    R_xlen_t nv = std::min(batch, s.plen - k);
    const V *src = p ? p + k : vals;
    if (!p) cyclo_parent_region<T>(s.parent, nullptr, k, nv, vals);
    for (R_xlen_t v = 0; v < nv && out < end; v++) {
      V *stop = std::min(buf + ((R_xlen_t)s.ends[k + v] - start), end);
      if (stop > out) out = put_value(out, stop - out, src[v]);
    }
  }
}

}  // namespace

template <class T>
void cyclo_fill(const cyclo_shape &s, R_xlen_t start, R_xlen_t n, typename T::value *buf) {
  using V = typename T::value;
  if (s.ends) return fill_runs<T>(s, start, n, buf);
  // One period, or all of n when that is less (asked so because a cut
  // object's period may be too long to form).
  R_xlen_t done = s.plen > n / s.each ? n : s.plen * s.each;
  fill_period<T>(s, start, done, buf);
  // The rest repeats what is written: double it up to a block of about
  // 64 KB (a short parent then costs a few copies, not one per period), then
  // copy that block, which stays in cache, over the rest.
  for (R_xlen_t block = done, m; done < n; done += m) {
    m = std::min(block, n - done);
    std::memcpy(buf + done, buf, m * sizeof(V));
    if (block * sizeof(V) < 65536) block += m;
  }
}

template void cyclo_fill<cyclo_real_t>(const cyclo_shape &, R_xlen_t, R_xlen_t, double *);
template void cyclo_fill<cyclo_int_t>(const cyclo_shape &, R_xlen_t, R_xlen_t, int *);
template void cyclo_fill<cyclo_lgl_t>(const cyclo_shape &, R_xlen_t, R_xlen_t, int *);
template void cyclo_fill<cyclo_cplx_t>(const cyclo_shape &, R_xlen_t, R_xlen_t, Rcomplex *);
template void cyclo_fill<cyclo_raw_t>(const cyclo_shape &, R_xlen_t, R_xlen_t, Rbyte *);
template void cyclo_fill<cyclo_str_t>(const cyclo_shape &, R_xlen_t, R_xlen_t, SEXP *);
template void cyclo_fill<cyclo_list_t>(const cyclo_shape &, R_xlen_t, R_xlen_t, SEXP *);

cyclo_last_seen cyclo_last = {nullptr, nullptr};

// Out of line, so that the callers' fast path saves no registers.
[[gnu::noinline]] cyclo_shape *cyclo_look_up(SEXP x) {
  cyclo_shape *s = cyclo_shape_of(x);
  cyclo_last = {x, s};
  return s;
}

R_xlen_t cyclo_Length(SEXP x) { return cyclo_hot_shape(x)->length; }

double cyclo_real_Elt(SEXP x, R_xlen_t i) { return cyclo_elt<cyclo_real_t>(x, i); }
int cyclo_int_Elt(SEXP x, R_xlen_t i) { return cyclo_elt<cyclo_int_t>(x, i); }
int cyclo_lgl_Elt(SEXP x, R_xlen_t i) { return cyclo_elt<cyclo_lgl_t>(x, i); }
Rcomplex cyclo_cplx_Elt(SEXP x, R_xlen_t i) { return cyclo_elt<cyclo_cplx_t>(x, i); }
Rbyte cyclo_raw_Elt(SEXP x, R_xlen_t i) { return cyclo_elt<cyclo_raw_t>(x, i); }
SEXP cyclo_str_Elt(SEXP x, R_xlen_t i) { return cyclo_elt<cyclo_str_t>(x, i); }
SEXP cyclo_list_Elt(SEXP x, R_xlen_t i) { return cyclo_elt<cyclo_list_t>(x, i); }

R_xlen_t cyclo_real_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, double *buf) {
  return cyclo_get_region<cyclo_real_t>(x, start, n, buf);
}
R_xlen_t cyclo_int_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, int *buf) {
  return cyclo_get_region<cyclo_int_t>(x, start, n, buf);
}
R_xlen_t cyclo_lgl_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, int *buf) {
  return cyclo_get_region<cyclo_lgl_t>(x, start, n, buf);
}
R_xlen_t cyclo_cplx_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, Rcomplex *buf) {
  return cyclo_get_region<cyclo_cplx_t>(x, start, n, buf);
}
