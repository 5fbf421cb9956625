// The read path (read.cpp): Length, Elt and Get_region from the shape, and
// the run-wise fill they and expansion share.
#ifndef OSTINA_READ_H
#define OSTINA_READ_H

#include "cyclo.h"

// Read path.
R_xlen_t cyclo_Length(SEXP x);
double cyclo_real_Elt(SEXP x, R_xlen_t i);
int cyclo_int_Elt(SEXP x, R_xlen_t i);
int cyclo_lgl_Elt(SEXP x, R_xlen_t i);
Rcomplex cyclo_cplx_Elt(SEXP x, R_xlen_t i);
Rbyte cyclo_raw_Elt(SEXP x, R_xlen_t i);
SEXP cyclo_str_Elt(SEXP x, R_xlen_t i);
SEXP cyclo_list_Elt(SEXP x, R_xlen_t i);
R_xlen_t cyclo_real_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, double *buf);
R_xlen_t cyclo_int_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, int *buf);
R_xlen_t cyclo_lgl_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, int *buf);
R_xlen_t cyclo_cplx_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, Rcomplex *buf);

// Copies the compact positions [start, start + n) of the repeated vector
// described by `s` into buf, by runs. Also fills the full vector at
// expansion.
template <class T>
void cyclo_fill(const cyclo_shape &s, R_xlen_t start, R_xlen_t n, typename T::value *buf);

#endif
