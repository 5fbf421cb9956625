// Views: the full vector of a compact object as address space in which one
// tile of whole periods is mapped again and again, so that a data pointer
// costs the tile and its page tables rather than the whole length. A view
// is mapped read-only until a writable pointer is asked for; a write then
// copies the one page it touches (a private mapping), which no other
// object sees, and the system tells which pages were written. The system
// calls are in the platform layer (os.h); where a view cannot be made, the
// caller builds the vector instead.
#include "view.h"
#include "map_budget.h"
#include "options.h"
#include "read.h"
#include "os.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A view as its holder keeps it: the range mapped, the tile's length, the
// number of mappings of the tile, the bytes of an element, and whether a
// writable pointer was handed out.
struct view {
  void *base;
  size_t bytes, tile, maps, elt;
  bool writable;
};

// The smallest tile of whole periods and pages may be at most this share of
// the vector, and at most cap bytes.
constexpr double most_share = 1.0 / 16;
constexpr double tile_cap = 64.0 * (1 << 20);
// A view maps its tile at most most_maps times, and at most a share of the
// mappings that the views have left (so that the hundredth view still fits,
// with a larger tile); the tile grows to fit, and is never less than
// least_tile bytes and never more than most_tile. A view that would need a
// tile of more than half the vector, or more mappings than that, is not
// made.
constexpr size_t most_maps = 2048;
constexpr size_t most_tile = 256 << 20;  // so at most 512 GiB a view
constexpr double left_share = 1.0 / 16;
constexpr size_t least_maps = 2;
constexpr size_t least_tile = 64 << 10;

// The steps the tests make fail, handed to the layer once a request (a
// view, its protection, its written pages), not once a mapping: a test
// sets them between calls.
void read_failures() { os_fail_steps(std::getenv("OSTINA_VIEW_FAIL")); }

// Mappings and tile bytes of all live views.
double live_maps = 0, live_bytes = 0;

size_t gcd(size_t a, size_t b) {
  while (b) {
    size_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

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

// The tile for shape s of type t, and how many mappings of it the view
// needs; the reason where a view does not fit, else nullptr. Character and
// list elements are the parent's own, and must be read in place: a parent
// that makes them as it is read (one of R's deferred vectors) is built
// instead.
const char *plan(const cyclo_shape &s, SEXPTYPE t, view &v) {
  if (s.ends) return "run lengths have no view";
  if (s.plen == 0) return "it is empty";
  if ((t == STRSXP || t == VECSXP) && !s.data)
    return "no view holds a pattern whose elements are made as they are read";
  size_t e = cyclo_elt_bytes(t);
  double total = (double)s.length * e, period = (double)s.plen * (double)s.each * e;
  // Views are for vectors of at least this many bytes; smaller ones are built.
  if (total < cyclo_small_bytes) return "it is under " CYCLO_SMALL_TEXT;
  if (period > tile_cap) return "its period is longer than a view's tile may be (64 MiB)";
  size_t page = os_page_bytes(), unit = os_tile_unit();
  double base = period / gcd((size_t)period, unit) * unit;
  if (base > tile_cap)
    return "its period in whole pages is longer than a view's tile may be (64 MiB)";
  if (base > total * most_share) return "its period in whole pages is more than 1/16 of it";
  size_t b = (size_t)base;
  double left = map_budget(os_map_limit()) - live_maps;
  size_t maps = (size_t)std::min<double>(most_maps, left * left_share);
  if (os_fails("limit") || maps < least_maps)
    return "the views' share of the system's mappings is used up";
  v.bytes = ((size_t)total + page - 1) / page * page;
  size_t want = std::max(least_tile, (v.bytes + maps - 1) / maps);
  v.tile = std::min((want + b - 1) / b, std::max<size_t>(most_tile / b, 1)) * b;
  v.maps = (v.bytes + v.tile - 1) / v.tile;
  v.elt = e;
  if (v.maps < least_maps || v.maps > maps) return "its view would need too many mappings";
  return nullptr;
}

void fill_tile(const cyclo_shape &s, SEXPTYPE t, void *to, R_xlen_t n) {
  cyclo_by_type(t, [&](auto tr) {
    using T = decltype(tr);
    cyclo_fill<T>(s, 0, n, static_cast<typename T::value *>(to));
  });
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
    os_view_unmap(v->base, v->bytes, v->tile);
    live_maps -= (double)v->maps;
    live_bytes -= (double)v->tile;
  }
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
    R_xlen_t per = (R_xlen_t)(os_page_bytes() / c->v->elt);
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
  view plan_of = {nullptr, 0, 0, 0, 0, false};
  // The option is read (and may warn) before refusal is set: an error
  // there leaves the last reason, never none.
  const char *why = plan(s, t, plan_of);
  if (!why && !views_wanted())
    why = os_views_by_default() ? "options(ostina.view = FALSE) turns views off"
                                : "views are off on this system unless options(ostina.view = TRUE)";
  refusal = why;
  if (refusal) return R_NilValue;
  refusal = "a system call for its view failed";
  auto *v = static_cast<view *>(std::malloc(sizeof(view)));
  if (!v) return R_NilValue;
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
  if (os_tile_new(v->tile, *tp)) {
    fill_tile(s, t, tp->fill, (R_xlen_t)(v->tile / v->elt));
    v->base = os_view_map(*tp, v->bytes);
  }
  close_tile(tile);
  R_SetExternalPtrTag(holder, R_NilValue);
  UNPROTECT(1);
  if (!v->base) return R_NilValue;
  live_maps += (double)v->maps;
  live_bytes += (double)v->tile;
  return holder;
}

void *cyclo_view_data(SEXP holder) { return view_of_holder(holder)->base; }

bool cyclo_view_writable(SEXP holder) { return view_of_holder(holder)->writable; }

bool cyclo_view_make_writable(SEXP holder) {
  view *v = view_of_holder(holder);
  read_failures();
  if (!v->writable) v->writable = os_view_writable(v->base, v->bytes, v->tile);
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
  size_t first = (size_t)from * v->elt / page;
  size_t last = ((size_t)(from + n) * v->elt + page - 1) / page;
  clip c = {v, from, from + n, fn, ctx, 0};
  if (os_view_written(v->base, first, last - first, clip::pages, &c) < 0) return -1;
  return c.count;
}

cyclo_view_pages cyclo_view_held(SEXP holder) {
  const view *v = view_of_holder(holder);
  if (!v || !v->base) return {0, 0, 0};
  double page = (double)os_page_bytes();
  if (!v->writable) return {(double)v->tile, 0, page};
  read_failures();
  long long n = os_view_written(v->base, 0, v->bytes / os_page_bytes(), nullptr, nullptr);
  return {(double)v->tile, n < 0 ? NA_REAL : (double)n, page};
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
