// Pairs of objects (pairs.cpp), for cyclo_map() over two.
#ifndef OSTINA_PAIRS_H
#define OSTINA_PAIRS_H

#include "cyclo.h"

// Pairs of compact objects of the same length and other counts (pairs.cpp):
// the runs along which both read one pattern element each.
extern "C" attribute_visible SEXP map_merge(SEXP x, SEXP y);

#endif
