// Data pointers and expansion. A data pointer is a view of the full vector
// where one fits (view.cpp); otherwise, and when R assigns into a character
// or list element, the full vector is built once and the parent let go.
#include "cyclo.h"

#include <cstdint>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// A fresh block of many megabytes costs mostly its page faults: where the
// kernel offers huge pages on request, ask for them, so there are few.
void advise_huge_pages(void *data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < (8u << 20)) return;
  const uintptr_t page = sysconf(_SC_PAGESIZE);
  uintptr_t from = ((uintptr_t)data + page - 1) & ~(page - 1);
  madvise((void *)from, (uintptr_t)data + bytes - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Atomic types: the run-wise fill of the read path, over the whole length,
// split over threads when the parent's elements can be read in place
// (reading them otherwise calls R). Each thread fills its own block from
// that block's own position in the pattern.
template <class T>
struct atomic_fill {
  using V = typename T::value;
  const cyclo_shape *s;
  V *out;
  static void block(void *ctx, R_xlen_t from, R_xlen_t len) {
    auto *f = static_cast<atomic_fill *>(ctx);
    cyclo_fill<T>(*f->s, from, len, f->out + from);
  }
};

template <class T>
void fill_atomic(const cyclo_shape &s, SEXP full, int threads) {
  using V = typename T::value;
  R_xlen_t n = s.length;
  if (n == 0) return;
  atomic_fill<T> f = {&s, T::ptr(full)};
  advise_huge_pages(f.out, (size_t)n * sizeof(V));
  // Blocks of 2 MB, a huge page each where the kernel gives them.
  cyclo_run_blocks(n, threads, (2 << 20) / sizeof(V), atomic_fill<T>::block, &f);
}

// Character and list elements go in one by one, through R's setter.
template <class T>
void fill_elements(const cyclo_shape &s, SEXP full) {
  const SEXP *p = static_cast<const SEXP *>(s.data);
  if (s.ends) {
    for (R_xlen_t k = 0, pos = 0; k < s.plen; k++) {
      SEXP v = p ? p[k] : T::elt(s.parent, k);
      for (; pos < (R_xlen_t)s.ends[k]; pos++) T::set(full, pos, v);
    }
    return;
  }
  for (R_xlen_t pos = 0; pos < s.length;)
    for (R_xlen_t j = 0; j < s.plen && pos < s.length; j++) {
      SEXP v = p ? p[j] : T::elt(s.parent, j);
      for (R_xlen_t e = 0; e < s.each && pos < s.length; e++) T::set(full, pos++, v);
    }
}

// The threads that fill x's full vector: several only for an atomic one
// whose parent's elements are read in place.
int fill_threads(SEXP x) {
  const cyclo_shape *s = cyclo_shape_of(x);
  SEXPTYPE t = TYPEOF(x);
  if (!s->data || t == STRSXP || t == VECSXP) return 1;
  return cyclo_threads_for((double)s->length * (double)cyclo_elt_bytes(t));
}

// Returns the full vector still protected, for the caller to release. It
// holds the values alone: the object keeps its own attributes, and R's
// sum(), min() and max() of the full vector must not dispatch on a class
// that the object has lost (unclass(), as.integer() of a factor).
SEXP cyclo_materialise(SEXP x, int threads) {
  cyclo_shape s = cyclo_read_shape(x);
  SEXPTYPE t = TYPEOF(s.parent);
  SEXP full = PROTECT(Rf_allocVector(t, s.length));
  switch (t) {
    case LGLSXP: fill_atomic<cyclo_lgl_t>(s, full, threads); break;
    case INTSXP: fill_atomic<cyclo_int_t>(s, full, threads); break;
    case REALSXP: fill_atomic<cyclo_real_t>(s, full, threads); break;
    case CPLXSXP: fill_atomic<cyclo_cplx_t>(s, full, threads); break;
    case RAWSXP: fill_atomic<cyclo_raw_t>(s, full, threads); break;
    case STRSXP: fill_elements<cyclo_str_t>(s, full); break;
    case VECSXP: fill_elements<cyclo_list_t>(s, full); break;
    default: Rf_error("cyclo_materialise: unsupported type %s", Rf_type2char(t));
  }
  return full;
}

// The full vector's elements in place, where R gives a pointer to them.
const void *full_data(SEXP full) {
  switch (TYPEOF(full)) {
    case STRSXP: return STRING_PTR_RO(full);
    case VECSXP: return cyclo_list_t::or_null(full);
    default: return cyclo_atomic_ptr(full);
  }
}

// Turns shape s to read `data`, a whole vector's elements, as one period
// of its own length.
void read_whole(cyclo_shape *s, SEXP full, const void *data) {
  s->parent = full;
  s->data = data;
  s->plen = s->length;
  s->each = s->times = 1;
  s->inv_each = 1.0;
  s->inv_plen = s->length > 0 ? 1.0 / (double)s->length : 0.0;
  s->lo = s->at = 0;
  s->span = s->length;
  s->step = 1;
  s->ends = nullptr;
  s->expanded = true;
}

// The shape turned to read the full vector; the counts and run ends go
// with the parent, which the holder lets go (keeping `keep` instead).
void read_full(SEXP x, SEXP full, const void *data, SEXP keep) {
  SEXP holder = cyclo_holder(x);
  R_SetExternalPtrTag(holder, VECTOR_ELT(R_ExternalPtrTag(holder), 0));
  R_SetExternalPtrProtected(holder, keep);
  read_whole(cyclo_shape_of(x), full, data);
}

// x reads its view, which R may write to, from now on, through a shape of
// its own that the view's holder keeps; the record keeps the pattern and
// counts, which answer for every page not written.
void read_view(SEXP x, SEXP view) {
  SEXP raw = PROTECT(Rf_allocVector(RAWSXP, sizeof(cyclo_shape)));
  auto *s = reinterpret_cast<cyclo_shape *>(RAW(raw));
  *s = *cyclo_shape_of(x);
  read_whole(s, R_NilValue, cyclo_view_data(view));
  R_SetExternalPtrTag(view, raw);
  R_SetExternalPtrAddr(cyclo_holder(x), s);
  cyclo_forget(x);
  UNPROTECT(1);
}

// The object's view, made now if none was and one fits; R_NilValue else.
SEXP view_of(SEXP x) {
  SEXP view = cyclo_view(x);
  if (view != R_NilValue) return view;
  view = cyclo_view_new(x);
  // A handler of an option's warning, given meanwhile, may have built x or
  // given it a view: that one stays, and the new one goes.
  if (R_altrep_data2(x) != R_NilValue) return cyclo_view(x);
  if (view != R_NilValue) {
    R_set_altrep_data2(x, view);
    cyclo_shape_of(x)->view = cyclo_view_data(view);
  }
  return view;
}

template <class T>
void cyclo_set_elt(SEXP x, R_xlen_t i, SEXP v) {
  if (cyclo_expanded(x) == R_NilValue) {
    PROTECT(v);  // expansion allocates; v may be reachable from nothing else
    cyclo_expand(x, TYPEOF(x) == STRSXP ? "R assigns into a character element"
                                        : "R assigns into a list element");
    UNPROTECT(1);
  }
  T::set(cyclo_expanded(x), i, v);
}

}  // namespace

void cyclo_advise_huge_pages(void *data, size_t bytes) { advise_huge_pages(data, bytes); }

// data2 is set only once the full vector is complete, so a failed
// allocation leaves the object compact and its parent held. A view handed
// out before stays mapped as long as the object lives: its holder is kept
// in the object's. The options are read first, since a handler of their
// conditions may build x itself.
void cyclo_expand(SEXP x, const char *why) {
  if (cyclo_expanded(x) != R_NilValue) return;
  cyclo_tell_build(x, "builds its full vector", why);
  int threads = fill_threads(x);
  if (cyclo_expanded(x) != R_NilValue) return;
  SEXP full = cyclo_materialise(x, threads);
  SEXP view = cyclo_view(x);
  R_set_altrep_data2(x, full);
  read_full(x, full, full_data(full), view);
  UNPROTECT(1);
}

void *cyclo_writable_view(SEXP x) {
  const cyclo_shape *s = cyclo_shape_of(x);
  if (s->expanded) return cyclo_expanded(x) == R_NilValue ? const_cast<void *>(s->data) : nullptr;
  SEXP view = view_of(x);
  if (view == R_NilValue || !cyclo_view_make_writable(view)) return nullptr;
  read_view(x, view);
  return cyclo_view_data(view);
}

namespace {

// A read-only pointer is the view, and the object stays compact. A
// writable one is the view too for the atomic types, mapped writable from
// then on: the object still answers from its pattern wherever no page was
// written. Character vectors are assigned through Set_elt, and R gives no
// writable pointer of a list, so a writable pointer of those is the full
// vector: a string written into a view would be out of the collector's
// sight. Out of line, so that the fast path below saves no registers.
[[gnu::noinline]] void *any_dataptr(SEXP x, Rboolean writable) {
  const cyclo_shape *s = cyclo_look_up(x);
  if (s->expanded) return const_cast<void *>(s->data);
  if (!writable && s->view) return const_cast<void *>(s->view);
  bool pointers = TYPEOF(x) == STRSXP || TYPEOF(x) == VECSXP;
  if (writable && !pointers) {
    if (void *data = cyclo_writable_view(x)) return data;
  } else if (!writable) {
    SEXP view = view_of(x);
    if (view != R_NilValue) return cyclo_view_data(view);
  }
  cyclo_expand(x, writable && pointers ? "R asked for a writable pointer to its strings"
                                       : cyclo_view_refusal());
  return const_cast<void *>(s->data);
}

}  // namespace

// R's c() and serialize() ask for a pointer once per element: one handed
// out before, to the object last looked up, is a few loads away, with no
// call into R.
void *cyclo_Dataptr(SEXP x, Rboolean writable) {
  if (x == cyclo_last.x) {
    const cyclo_shape *s = cyclo_last.s;
    if (s->expanded) return const_cast<void *>(s->data);
    if (!writable && s->view) return const_cast<void *>(s->view);
  }
  return any_dataptr(x, writable);
}

// A view where one fits, so that R's loops over regions read it in place:
// a view costs its tile, not the full length.
const void *cyclo_Dataptr_or_null(SEXP x) {
  const cyclo_shape *s = cyclo_hot_shape(x);
  if (s->expanded) return s->data;
  if (s->view) return s->view;
  SEXP view = view_of(x);
  return view == R_NilValue ? nullptr : cyclo_view_data(view);
}

void cyclo_str_Set_elt(SEXP x, R_xlen_t i, SEXP v) { cyclo_set_elt<cyclo_str_t>(x, i, v); }
void cyclo_list_Set_elt(SEXP x, R_xlen_t i, SEXP v) { cyclo_set_elt<cyclo_list_t>(x, i, v); }
