// Expansion: the full vector of an object, filled from its pattern (over
// threads where it can be); state.cpp decides when.
#include "expand.h"
#include "os.h"
#include "read.h"
#include "threads.h"

namespace {

// A fresh block of many megabytes costs mostly its page faults: where the
// system offers huge pages on request, ask for them, so there are few.
void advise_huge_pages(void *data, size_t bytes) {
  if (bytes >= (8u << 20)) os_advise_huge_pages(data, bytes);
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

}  // namespace

int cyclo_fill_threads(SEXP x) {
  const cyclo_shape *s = cyclo_shape_of(x);
  SEXPTYPE t = TYPEOF(x);
  if (!s->data || t == STRSXP || t == VECSXP) return 1;
  return cyclo_threads_for((double)s->length * (double)cyclo_elt_bytes(t));
}

// The full vector holds the values alone: the object keeps its own
// attributes, and R's sum(), min() and max() of the full vector must not
// dispatch on a class that the object has lost (unclass(), as.integer() of
// a factor).
SEXP cyclo_materialise(SEXP x, int threads) {
  cyclo_shape s = cyclo_read_shape(x);
  SEXPTYPE t = TYPEOF(x);  // a view's shape reads no parent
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
  UNPROTECT(1);
  return full;
}

const void *cyclo_full_data(SEXP full) {
  switch (TYPEOF(full)) {
    case STRSXP: return STRING_PTR_RO(full);
    case VECSXP: return cyclo_list_t::or_null(full);
    default: return cyclo_atomic_ptr(full);
  }
}

void cyclo_advise_huge_pages(void *data, size_t bytes) { advise_huge_pages(data, bytes); }
