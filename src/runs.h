// Run lengths (runs.cpp).
#ifndef OSTINA_RUNS_H
#define OSTINA_RUNS_H

#include "cyclo.h"

// Run lengths (runs.cpp): the cumulative run ends of counts, one per
// element of rep(parent, each = each), and the run of an element read,
// which keeps the run in the shape's memo.
SEXP cyclo_run_ends(SEXP parent, SEXP counts, R_xlen_t each);
R_xlen_t cyclo_run_elt_index(cyclo_shape *s, R_xlen_t i);
// make_cyclo_runs' refusal of counts of another number than the elements.
[[noreturn]] void cyclo_refuse_run_count();

#endif
