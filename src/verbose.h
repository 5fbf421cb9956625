// Telling of builds (verbose.cpp), for options(ostina.verbose).
#ifndef OSTINA_VERBOSE_H
#define OSTINA_VERBOSE_H

#include "cyclo.h"

// options(ostina.verbose) (verbose.cpp): a message, warning or error that
// object x, of 1 MiB or more, builds (what: "builds its full vector") and
// why; called before anything is built.
void cyclo_tell_build(SEXP x, const char *what, const char *why);

#endif
