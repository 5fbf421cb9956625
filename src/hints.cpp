// Hints, inspection and serialization.
#include "cyclo.h"

Rboolean cyclo_Inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  const char *t = Rf_type2char(TYPEOF(x));
  if (!cyclo_is_compact(x)) {
    Rprintf(" cyclo<%s> [expanded]\n", t);
  } else {
    Rprintf(" cyclo<%s> [par %p pattern_len: %.0f each: %.0f times: %.0f]\n", t,
            (void *)cyclo_parent(x), (double)cyclo_pattern_len(x), (double)cyclo_each(x),
            (double)cyclo_times(x));
  }
  return TRUE;
}
