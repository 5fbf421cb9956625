// The option reader (options.cpp).
#ifndef OSTINA_OPTIONS_H
#define OSTINA_OPTIONS_H

#include "cyclo.h"

// Options (options.cpp). cyclo_option() reads one: its value, or
// R_NilValue where it is unset or usable() refuses it. A refused value is
// named in one ordinary warning a session for each option, with what is
// used instead (options(warn = 2) makes it an error): a reader is called
// before the state it decides on is read or changed. The reset forgets
// which have warned, for tests.
enum class cyclo_opt { verbose, view, threads, serialize, short_parent };
SEXP cyclo_option(cyclo_opt which, bool (*usable)(SEXP));
extern "C" attribute_visible SEXP option_warnings_reset();

#endif
