// Views (view.cpp): the full vector as pieces of one tile, mapped as a plan
// (plan.h) lays them out.
#ifndef OSTINA_VIEW_H
#define OSTINA_VIEW_H

#include "cyclo.h"

// Views (view.cpp): the holder of a new, read-only view of compact x's full
// vector, or R_NilValue where none fits or one cannot be made; the view's
// elements; whether a writable pointer was handed out, and making it
// writable (false where the system refuses); the elements of x's positions
// [from, from + n) on pages written since, each stretch handed to fn (when
// not NULL), or -1 where the system cannot say; the bytes of its tile, the
// pages written (NA where unknown), the bytes of a page, its mappings and
// its plan's name. Construction asks R to collect
// (cyclo_collect_views) once many views were made since it last did.
using cyclo_stretch_fn = void (*)(void *ctx, R_xlen_t from, R_xlen_t len);
SEXP cyclo_view_new(SEXP x);
void *cyclo_view_data(SEXP holder);
bool cyclo_view_writable(SEXP holder);
bool cyclo_view_make_writable(SEXP holder);
// Why the last view asked for was not made or made writable.
const char *cyclo_view_refusal();
R_xlen_t cyclo_view_written(SEXP holder, R_xlen_t from, R_xlen_t n, cyclo_stretch_fn fn, void *ctx);
struct cyclo_view_pages {
  double tile, written, page, maps;
  const char *plan;
};
cyclo_view_pages cyclo_view_held(SEXP holder);
void cyclo_collect_views();
extern "C" attribute_visible SEXP view_maps();

#endif
