// The state of an object and its transitions (state.h): a data pointer is
// a view of the full vector where one fits (view.cpp), and so is an
// assignment into a character or list element (pointers.cpp); otherwise
// the full vector is built once and the parent let go.
#include "state.h"
#include "expand.h"
#include "pointers.h"
#include "verbose.h"
#include "view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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
  s->sealed = false;
}

// The shape turned to read the full vector, which the record keeps; the
// counts and run ends go with the parent, which the holder lets go.
void read_full(SEXP x, SEXP full, const void *data) {
  SEXP holder = cyclo_holder(x), rec = cyclo_record(x);
  for (cyclo_field f : cyclo_count_fields) cyclo_set(rec, f, R_NilValue);
  cyclo_set(rec, cyclo_field::full, full);
  R_SetExternalPtrProtected(holder, R_NilValue);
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
  s->sealed = TYPEOF(x) == STRSXP || TYPEOF(x) == VECSXP;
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
  if (cyclo_expanded(x) != R_NilValue) return R_NilValue;
  if (cyclo_view(x) != R_NilValue) return cyclo_view(x);
  if (view != R_NilValue) {
    R_set_altrep_data2(x, view);
    cyclo_shape_of(x)->view = cyclo_view_data(view);
  }
  return view;
}

// Why an assignment builds: no view could take it.
const char *assignment_refusal(SEXP x) {
  static char why[256];
  std::snprintf(why, sizeof why, "R assigns into a %s element, which no view can take: %s",
                TYPEOF(x) == STRSXP ? "character" : "list", cyclo_view_refusal());
  return why;
}

// An element goes into its page of the view where one can be made
// writable, and into the full vector otherwise.
template <class T>
void cyclo_set_elt(SEXP x, R_xlen_t i, SEXP v) {
  if (cyclo_expanded(x) == R_NilValue) {
    PROTECT(v);  // both allocate; v may be reachable from nothing else
    bool put = cyclo_put_pointer(x, i, v);
    if (!put) cyclo_expand(x, assignment_refusal(x));
    UNPROTECT(1);
    if (put) return;
  }
  T::set(cyclo_expanded(x), i, v);
}

// Stretches gathered into a growing block of the C heap, which no R call
// interrupts.
struct gathered {
  double *at = nullptr;
  size_t n = 0, cap = 0;
  bool failed = false;
  static void add(void *ctx, R_xlen_t from, R_xlen_t len) {
    auto *g = static_cast<gathered *>(ctx);
    if (g->failed) return;
    if (g->n + 2 > g->cap) {
      size_t cap = g->cap ? 2 * g->cap : 64;
      auto *p = static_cast<double *>(std::realloc(g->at, cap * sizeof(double)));
      if (!p) {
        g->failed = true;
        return;
      }
      g->at = p;
      g->cap = cap;
    }
    g->at[g->n++] = (double)from;
    g->at[g->n++] = (double)len;
  }
};

// The stretches of x's writable view on written pages, as
// cyclo_state_of() gives them, with the count of elements on them in
// *count (-1 where the system cannot say).
SEXP view_stretches(SEXP x, R_xlen_t *count) {
  R_xlen_t length = cyclo_shape_of(x)->length;
  gathered g;
  R_xlen_t n = *count = cyclo_view_written(cyclo_view(x), 0, length, gathered::add, &g);
  if (n < 0 || g.failed || (double)n > cyclo_most_written * (double)length) {
    std::free(g.at);
    return nullptr;
  }
  SEXP out = Rf_allocVector(REALSXP, (R_xlen_t)g.n);
  if (g.n) std::memcpy(REAL(out), g.at, g.n * sizeof(double));
  std::free(g.at);
  return out;
}

// A writable view's state, by the count of elements on its written pages.
cyclo_state view_state(R_xlen_t written) {
  if (written < 0) return cyclo_state::view_untold;
  return written == 0 ? cyclo_state::view_unwritten : cyclo_state::view_written;
}

}  // namespace

R_xlen_t cyclo_written_count(SEXP x) {
  if (cyclo_reads_pattern(x)) return 0;
  if (cyclo_is_built(x)) return -1;
  return cyclo_view_written(cyclo_view(x), 0, cyclo_shape_of(x)->length, nullptr, nullptr);
}

cyclo_state cyclo_state_of(SEXP x) {
  if (cyclo_reads_pattern(x)) return cyclo_state::pattern;
  if (cyclo_is_built(x)) return cyclo_state::built;
  return view_state(cyclo_written_count(x));
}

cyclo_state cyclo_state_of(SEXP x, SEXP *which) {
  *which = R_NilValue;
  if (cyclo_reads_pattern(x)) return cyclo_state::pattern;
  *which = nullptr;
  if (cyclo_is_built(x)) return cyclo_state::built;
  R_xlen_t n;
  *which = view_stretches(x, &n);
  return view_state(n);
}

// The record takes the full vector only once it is complete, so a failed
// allocation leaves the object compact and its parent held. A view handed
// out before stays mapped as long as the object lives: it stays data2. The
// options are read first, since a handler of their conditions may build x
// itself.
void cyclo_expand(SEXP x, const char *why) {
  if (cyclo_expanded(x) != R_NilValue) return;
  cyclo_tell_build(x, "builds its full vector", why);
  int threads = cyclo_fill_threads(x);
  if (cyclo_expanded(x) != R_NilValue) return;
  SEXP full = PROTECT(cyclo_materialise(x, threads));
  read_full(x, full, cyclo_full_data(full));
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

// A pointer already handed out: the full vector (but a writable pointer of
// a sealed view), or for reading the read-only view; nullptr for none.
inline void *pointer_at_hand(const cyclo_shape *s, Rboolean writable) {
  if (s->expanded && !(writable && s->sealed)) return const_cast<void *>(s->data);
  if (!writable && s->view) return const_cast<void *>(s->view);
  return nullptr;
}

// A read-only pointer is the view, and the object stays compact. A
// writable one is the view too for the atomic types, mapped writable from
// then on: the object still answers from its pattern wherever no page was
// written. Character vectors are assigned through Set_elt, and R gives no
// writable pointer of a list, so a writable pointer of those is the full
// vector, even once Set_elt wrote into the view (sealed): a string written
// through a pointer would be out of the collector's sight. Out of line, so
// that the fast path below saves no registers.
[[gnu::noinline]] void *any_dataptr(SEXP x, Rboolean writable) {
  const cyclo_shape *s = cyclo_look_up(x);
  if (void *p = pointer_at_hand(s, writable)) return p;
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
  if (x == cyclo_last.x)
    if (void *p = pointer_at_hand(cyclo_last.s, writable)) return p;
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
