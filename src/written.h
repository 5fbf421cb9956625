// Written pages (written.cpp): what a writable view's written pages hold.
#ifndef OSTINA_WRITTEN_H
#define OSTINA_WRITTEN_H

#include "cyclo.h"

// An object written nowhere answers from its pattern; one written in a
// few pages (at most 1/8 of its elements) answers from its pattern and
// those pages, whose stretches cyclo_state_of() gives as a double vector
// of start, length pairs (0-based), or nullptr for more or where unknown. cyclo_kept gives, for
// each pattern element, how many of its positions were not written (a double vector); and
// cyclo_written_values the written elements, in order, as a plain vector.
// cyclo_patch writes values at such stretches into x, through a writable
// view, or into its full vector where none can be made; cyclo_copy_written
// makes compact y, a copy of x, a view written alike, or returns false.
// Calls fn(from, len) for each of such stretches.
template <class F>
void cyclo_each_stretch(SEXP stretches, F fn) {
  const double *p = REAL(stretches);
  for (R_xlen_t k = 0; k + 1 < XLENGTH(stretches); k += 2) fn((R_xlen_t)p[k], (R_xlen_t)p[k + 1]);
}
SEXP cyclo_kept(SEXP x, SEXP stretches);
SEXP cyclo_written_values(SEXP x, SEXP stretches);
void cyclo_patch(SEXP x, SEXP stretches, SEXP values);
bool cyclo_copy_written(SEXP y, SEXP x, SEXP stretches);

#endif
