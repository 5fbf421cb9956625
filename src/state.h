// An object's state, its one owner: what the object reads and what it
// answers from, and the transitions between states (a data pointer, a
// write, a build), with the methods that make them, Dataptr and Set_elt.
//
//   pattern         reads its pattern: nothing built and no writable
//                   pointer handed out (a read-only view may be mapped)
//   view_unwritten  reads a view handed out writable, no page of which
//                   was written
//   view_written    reads such a view, pages of which were written
//   view_untold     reads such a view whose written pages the system
//                   cannot tell
//   built           reads its full vector
//
// The transitions: a read-only data pointer maps a view and leaves the
// state pattern; a writable one makes the view writable (view_unwritten),
// and a write through it moves the state on by itself, unseen; R's
// assignment into a character or list element writes it into the view,
// made writable (view_written), though a writable pointer of those builds;
// a build (where no view fits, or asked by a method) gives built, from any
// state. Every state but pattern reads a
// full vector in place at its shape's data: a data pointer of those is
// that one load (cyclo_reads_pattern() tells them apart without the
// system).
#ifndef OSTINA_STATE_H
#define OSTINA_STATE_H

#include "cyclo.h"

enum class cyclo_state { pattern, view_unwritten, view_written, view_untold, built };

// x's state; for a writable view, the system is asked which pages were
// written (no allocation). With which, the written stretches as well, as
// a double vector of start, length pairs (0-based), unprotected:
// R_NilValue for pattern, empty for view_unwritten, nullptr for built,
// view_untold, and view_written beyond cyclo_most_written of the elements.
cyclo_state cyclo_state_of(SEXP x);
cyclo_state cyclo_state_of(SEXP x, SEXP *which);

// The elements of x on pages written through a writable pointer: 0 for an
// object that reads its pattern, -1 once built or where the system cannot
// say (no allocation).
R_xlen_t cyclo_written_count(SEXP x);
// Beyond this share of the elements on written pages, a view's stretches
// are not given, and answers are R's, through the pointer: the pattern
// would no longer save much.
constexpr double cyclo_most_written = 1.0 / 8;
#define CYCLO_MOST_WRITTEN_TEXT "1/8"

// Compact, the one meaning of the word, in C and in cyclo_info(): the
// object's values are its pattern's, nothing built and nothing written.
inline bool cyclo_compact(cyclo_state s) {
  return s == cyclo_state::pattern || s == cyclo_state::view_unwritten;
}
// Whether x is one of these objects, compact.
inline bool cyclo_compact_object(SEXP x) {
  return cyclo_class_of(x) && cyclo_compact(cyclo_state_of(x));
}

// A build: the full vector of x, which reads it from then on (state
// built); why, for options(ostina.verbose). Nothing if built already.
void cyclo_expand(SEXP x, const char *why);
// A write: the writable pointer of x, its view made writable (or its full
// vector once built); nullptr, x unchanged, where no view can be made
// writable.
void *cyclo_writable_view(SEXP x);

// The methods.
void *cyclo_Dataptr(SEXP x, Rboolean writeable);
const void *cyclo_Dataptr_or_null(SEXP x);
void cyclo_str_Set_elt(SEXP x, R_xlen_t i, SEXP v);
void cyclo_list_Set_elt(SEXP x, R_xlen_t i, SEXP v);

#endif
