// Serialization (serialize.cpp).
#ifndef OSTINA_SERIALIZE_H
#define OSTINA_SERIALIZE_H

#include "cyclo.h"

// Serialization.
SEXP cyclo_Serialized_state(SEXP x);
// R hands back here, perhaps in another session, what cyclo_Serialized_state() returned.
SEXP cyclo_Unserialize(SEXP cls, SEXP state);

#endif
