// Strings and list elements written as pages (pointers.cpp): R's element
// assignment into a character or list object writes the element's pointer
// into its page of the object's view, which the write copies privately.
#ifndef OSTINA_POINTERS_H
#define OSTINA_POINTERS_H

#include "cyclo.h"

// Writes v (protected by the caller) at position i of character or list
// object x, not built, through its view, made (and made writable) if need
// be, and keeps v reachable for R's collector as long as x lives. False,
// x unchanged, where no view can be made writable.
bool cyclo_put_pointer(SEXP x, R_xlen_t i, SEXP v);

#endif
