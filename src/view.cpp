// Views: the full vector of a compact object as address space over which
// pieces of one tile are mapped, as its plan lays them out (plan.cpp): a
// tile of whole periods again and again, or blocks of one value along its
// runs, so that a data pointer costs the tile and its page tables rather
// than the whole length. A view
// is mapped read-only until a writable pointer is asked for; a write then
// copies the one page it touches (a private mapping), which no other
// object sees, and the system tells which pages were written. The system
// calls are in the platform layer (os.h); where a view cannot be made, the
// caller builds the vector instead.
#include "view.h"
#include "map_budget.h"
#include "options.h"
#include "os.h"
#include "plan.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A view as its holder keeps it: the range mapped, its plan (the tile and
// the pieces of it mapped), and whether a writable pointer was handed out.
struct view {
  void *base;
  cyclo_plan plan;
  bool writable;
};

// The steps the tests make fail, handed to the layer once a request (a
// view, its protection, its written pages), not once a mapping: a test
// sets them between calls.
void read_failures() { os_fail_steps(std::getenv("OSTINA_VIEW_FAIL")); }

// Mappings and tile bytes of all live views.
double live_maps = 0, live_bytes = 0;

bool is_flag(SEXP v) {
  return TYPEOF(v) == LGLSXP && XLENGTH(v) == 1 && LOGICAL_ELT(v, 0) != NA_LOGICAL;
}

// options(ostina.view): TRUE uses views, FALSE does not, and unset leaves
// it to the system (os_views_by_default()); anything else is read as
// unset, with a warning once a session.
bool views_wanted() {
  SEXP v = cyclo_option(cyclo_opt::view, is_flag);
  return v == R_NilValue ? os_views_by_default() : LOGICAL_ELT(v, 0);
}

// Why the last view asked for was not made (or not made writable), for
// options(ostina.verbose).
const char *refusal = "";

// The plan for shape s of type t (plan.cpp); the reason where a view does
// not fit, else nullptr. Character and list elements are the parent's own,
// and must be read in place: a parent that makes them as it is read (one
// of R's deferred vectors) is built instead.
const char *plan(const cyclo_shape &s, SEXPTYPE t, cyclo_plan &p) {
  if (s.plen == 0 || s.length == 0) return "it is empty";
  if ((t == STRSXP || t == VECSXP) && !s.data)
    return "no view holds a pattern whose elements are made as they are read";
  // Views are for vectors of at least this many bytes; smaller ones are built.
  if ((double)s.length * cyclo_elt_bytes(t) < cyclo_small_bytes)
    return "it is under " CYCLO_SMALL_TEXT;
  double left = map_budget(os_map_limit()) - live_maps;
  if (os_fails("limit") || left < 2) return "the views' share of the system's mappings is used up";
  return cyclo_plan_view(s, t, left, p);
}

view *view_of_holder(SEXP holder) { return static_cast<view *>(R_ExternalPtrAddr(holder)); }

// The tile, closed by the holder's finalizer should filling it raise an
// error: it is the holder's tag meanwhile.
void close_tile(SEXP tile) {
  auto *t = static_cast<os_tile *>(R_ExternalPtrAddr(tile));
  if (!t) return;
  R_ClearExternalPtr(tile);
  os_tile_close(*t);
  std::free(t);
}

void finalize(SEXP holder) {
  view *v = view_of_holder(holder);
  if (!v) return;
  R_ClearExternalPtr(holder);
  if (v->base) {
    os_view_unmap(v->base, v->plan.bytes, v->plan.pieces, v->plan.maps);
    live_maps -= (double)v->plan.maps;
    live_bytes -= (double)v->plan.tile;
  }
  cyclo_plan_free(v->plan);
  std::free(v);
}

// Pages to elements: stretch [page, page + count) of pages, clipped to
// elements [from, to), handed on.
struct clip {
  const view *v;
  R_xlen_t from, to;
  cyclo_stretch_fn fn;
  void *ctx;
  R_xlen_t count;
  static void pages(void *data, size_t page, size_t count) {
    auto *c = static_cast<clip *>(data);
    R_xlen_t per = (R_xlen_t)(os_page_bytes() / c->v->plan.elt);
    R_xlen_t a = std::max(c->from, (R_xlen_t)page * per);
    R_xlen_t b = std::min(c->to, (R_xlen_t)(page + count) * per);
    if (b <= a) return;
    c->count += b - a;
    if (c->fn) c->fn(c->ctx, a, b - a);
  }
};

// Views made since the collection the library last asked for, by their
// mappings and tile bytes: beyond these, dead views are given back.
constexpr double collect_share = 1.0 / 8;
constexpr double collect_bytes = 256.0 * (1 << 20);
double maps_then = 0, bytes_then = 0;

}  // namespace

// The holder of a new view of compact x: an external pointer to the view
// that keeps the parent (whose elements a character or list view holds);
// R_NilValue where none fits or one cannot be made. The view is unmapped
// when its holder is collected, or at exit. The tile is filled before
// anything is mapped over the range, and reading a parent of another class
// may call R: the holder keeps the tile meanwhile, so that an error there
// leaves it to the finalizers.
SEXP cyclo_view_new(SEXP x) {
  const cyclo_shape &s = *cyclo_shape_of(x);
  SEXPTYPE t = TYPEOF(x);
  read_failures();
  view plan_of = {nullptr, {}, false};
  // The option is read (and may warn) before refusal is set: an error
  // there leaves the last reason, never none.
  const char *why = plan(s, t, plan_of.plan);
  if (!why && !views_wanted())
    why = os_views_by_default() ? "options(ostina.view = FALSE) turns views off"
                                : "views are off on this system unless options(ostina.view = TRUE)";
  refusal = why;
  if (refusal) {
    cyclo_plan_free(plan_of.plan);
    return R_NilValue;
  }
  refusal = "a system call for its view failed";
  auto *v = static_cast<view *>(std::malloc(sizeof(view)));
  if (!v) {
    cyclo_plan_free(plan_of.plan);
    return R_NilValue;
  }
  *v = plan_of;
  bool pointers = t == STRSXP || t == VECSXP;
  SEXP holder = PROTECT(R_MakeExternalPtr(v, R_NilValue, pointers ? s.parent : R_NilValue));
  R_RegisterCFinalizerEx(holder, finalize, TRUE);
  auto *tp = static_cast<os_tile *>(std::malloc(sizeof(os_tile)));
  if (!tp) {
    UNPROTECT(1);
    return R_NilValue;
  }
  *tp = {-1, nullptr, 0};
  SEXP tile = R_MakeExternalPtr(tp, R_NilValue, R_NilValue);
  R_SetExternalPtrTag(holder, tile);
  R_RegisterCFinalizerEx(tile, close_tile, TRUE);
  if (os_tile_new(v->plan.tile, *tp)) {
    cyclo_plan_fill(s, t, v->plan, tp->fill);
    v->base = os_view_map(*tp, v->plan.bytes, v->plan.pieces, v->plan.maps);
  }
  cyclo_plan_free_fills(v->plan);
  close_tile(tile);
  R_SetExternalPtrTag(holder, R_NilValue);
  UNPROTECT(1);
  if (!v->base) return R_NilValue;
  live_maps += (double)v->plan.maps;
  live_bytes += (double)v->plan.tile;
  return holder;
}

void *cyclo_view_data(SEXP holder) { return view_of_holder(holder)->base; }

bool cyclo_view_writable(SEXP holder) { return view_of_holder(holder)->writable; }

bool cyclo_view_make_writable(SEXP holder) {
  view *v = view_of_holder(holder);
  read_failures();
  if (!v->writable)
    v->writable = os_view_writable(v->base, v->plan.bytes, v->plan.pieces, v->plan.maps);
  if (!v->writable) refusal = "its view could not be made writable";
  return v->writable;
}

const char *cyclo_view_refusal() { return refusal; }

R_xlen_t cyclo_view_written(SEXP holder, R_xlen_t from, R_xlen_t n, cyclo_stretch_fn fn,
                            void *ctx) {
  const view *v = view_of_holder(holder);
  if (!v->writable || n <= 0) return 0;
  read_failures();
  size_t page = os_page_bytes();
  size_t first = (size_t)from * v->plan.elt / page;
  size_t last = ((size_t)(from + n) * v->plan.elt + page - 1) / page;
  clip c = {v, from, from + n, fn, ctx, 0};
  if (os_view_written(v->base, first, last - first, clip::pages, &c) < 0) return -1;
  return c.count;
}

cyclo_view_pages cyclo_view_held(SEXP holder) {
  const view *v = view_of_holder(holder);
  if (!v || !v->base) return {0, 0, 0, 0, ""};
  double page = (double)os_page_bytes(), tile = (double)v->plan.tile, maps = (double)v->plan.maps;
  if (!v->writable) return {tile, 0, page, maps, v->plan.name};
  read_failures();
  long long n = os_view_written(v->base, 0, v->plan.bytes / os_page_bytes(), nullptr, nullptr);
  return {tile, n < 0 ? NA_REAL : (double)n, page, maps, v->plan.name};
}

// R's collector sees a view's holder alone, never its tile or mappings: a
// loop that drops one object with a view at a time would fill the mapping
// budget with views no one can reach. Construction asks R to collect once
// views made since the last time pass a share of the budget or of memory.
void cyclo_collect_views() {
  maps_then = std::min(maps_then, live_maps);
  bytes_then = std::min(bytes_then, live_bytes);
  double budget = map_budget(os_map_limit());
  if (live_maps <= maps_then + budget * collect_share && live_bytes <= bytes_then + collect_bytes)
    return;
  R_gc();
  maps_then = live_maps;
  bytes_then = live_bytes;
}

// The number of mappings of live views, for R code to read.
SEXP view_maps() { return Rf_ScalarReal(live_maps); }
