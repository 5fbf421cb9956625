// Sortedness and NA hints, and the inspection line (hints.cpp).
#ifndef OSTINA_HINTS_H
#define OSTINA_HINTS_H

#include "cyclo.h"

// Hints and inspection.
int cyclo_real_Is_sorted(SEXP x);
int cyclo_int_Is_sorted(SEXP x);
int cyclo_str_Is_sorted(SEXP x);
int cyclo_real_No_NA(SEXP x);
int cyclo_int_No_NA(SEXP x);
int cyclo_lgl_No_NA(SEXP x);
int cyclo_str_No_NA(SEXP x);
Rboolean cyclo_Inspect(SEXP x, int pre, int deep, int pvec,
                       void (*inspect_subtree)(SEXP, int, int, int));

#endif
