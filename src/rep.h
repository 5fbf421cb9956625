// rep()'s reading of its counts for cyclo() (rep.cpp).
#ifndef OSTINA_REP_H
#define OSTINA_REP_H

#include "cyclo.h"

// rep()'s reading of its counts for cyclo(), and what rep() keeps of x's
// attributes.
extern "C" attribute_visible SEXP rep_compact(SEXP x, SEXP times, SEXP length_out, SEXP each,
                                              SEXP dots, SEXP how);
extern "C" attribute_visible SEXP rep_reproduced(SEXP x, SEXP call, SEXP env, SEXP reproduced);

#endif
