// Copies and coercions (copy.cpp).
#ifndef OSTINA_COPY_H
#define OSTINA_COPY_H

#include "cyclo.h"

// Copies and coercions.
SEXP cyclo_Duplicate(SEXP x, Rboolean deep);
SEXP cyclo_Coerce(SEXP x, int type);

#endif
