// Expansion (expand.cpp): the full vector of an object, filled from the
// shape it reads.
#ifndef OSTINA_EXPAND_H
#define OSTINA_EXPAND_H

#include "cyclo.h"

// The threads that fill x's full vector: several only for an atomic one
// whose parent's elements are read in place. Reads options(ostina.threads),
// so it comes before x's state is read.
int cyclo_fill_threads(SEXP x);
// x's full vector, unprotected, filled by `threads` threads.
SEXP cyclo_materialise(SEXP x, int threads);
// The full vector's elements in place, where R gives a pointer to them.
const void *cyclo_full_data(SEXP full);
// Asks the kernel for huge pages over a fresh block of many megabytes.
void cyclo_advise_huge_pages(void *data, size_t bytes);

#endif
