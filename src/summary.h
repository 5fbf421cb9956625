// Sums, minima and maxima (summary.cpp).
#ifndef OSTINA_SUMMARY_H
#define OSTINA_SUMMARY_H

#include "cyclo.h"

// Summaries.
SEXP cyclo_real_Sum(SEXP x, Rboolean narm);
// A total beyond 2147483647 in size comes back as a double; C NULL leaves the sum to R.
SEXP cyclo_int_Sum(SEXP x, Rboolean narm);
SEXP cyclo_lgl_Sum(SEXP x, Rboolean narm);
SEXP cyclo_Min(SEXP x, Rboolean narm);
SEXP cyclo_Max(SEXP x, Rboolean narm);

#endif
