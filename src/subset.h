// Subsets (subset.cpp).
#ifndef OSTINA_SUBSET_H
#define OSTINA_SUBSET_H

#include "cyclo.h"

// Subsets.
SEXP cyclo_real_Extract_subset(SEXP x, SEXP indx, SEXP call);
// The signature is that of R's ALTVEC Extract_subset method, for which a C NULL result tells R to
// do the subsetting itself.
SEXP cyclo_int_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_lgl_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_cplx_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_raw_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_str_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_list_Extract_subset(SEXP x, SEXP indx, SEXP call);

#endif
