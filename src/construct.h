// Construction (construct.cpp): the .Call routines that make objects, the
// constructors they call, which the library calls too, and their refusals.
#ifndef OSTINA_CONSTRUCT_H
#define OSTINA_CONSTRUCT_H

#include "cyclo.h"

// Construction.
extern "C" attribute_visible SEXP make_cyclo(SEXP parent, SEXP times, SEXP each);
extern "C" attribute_visible SEXP make_cyclo_len(SEXP parent, SEXP each, SEXP length_out);
extern "C" attribute_visible SEXP make_rep_real(SEXP parent, SEXP times);
extern "C" attribute_visible SEXP make_cyclo_runs(SEXP parent, SEXP times, SEXP each);
extern "C" attribute_visible SEXP make_cyclo_wide(SEXP parent, SEXP times, SEXP each,
                                                  SEXP length_out);
// The routines' constructors: whole periods, cut to length_out, run
// lengths, and counts beyond the integer range. Each checks its arguments
// and refuses them in the routine's name.
SEXP cyclo_make_whole(SEXP parent, SEXP times, SEXP each);
SEXP cyclo_make_cut(SEXP parent, SEXP each, SEXP length_out);
SEXP cyclo_make_runs(SEXP parent, SEXP times, SEXP each);
SEXP cyclo_make_wide(SEXP parent, SEXP times, SEXP each, SEXP length_out);
// The refusals, in routine who's name: a count that is not a positive
// integer; a result too long; a type not served (else the class of the
// parent's type). The checked count, as an integer vector, protected; the
// checked length.
[[noreturn]] void cyclo_refuse_count(const char *who, const char *what);
[[noreturn]] void cyclo_refuse_too_long(const char *who);
R_altrep_class_t cyclo_class_for(SEXP parent, const char *who);
SEXP cyclo_checked_count(SEXP v, const char *who, const char *what);
double cyclo_checked_length(SEXP v, const char *who);
// Refuses a parent whose length is negative, naming the routine who.
void cyclo_refuse_negative(SEXP parent, const char *who);
SEXP cyclo_new(SEXP parent, SEXP times, SEXP each, R_altrep_class_t cls);
// An object over parent with a record checked by the caller (its first
// element left for the shape), of class cls, with no attributes.
SEXP cyclo_rebuild(SEXP parent, SEXP record, R_altrep_class_t cls);
// An object of no attributes over parent (the caller's, attributes and
// all): each-fold runs of it to the given length, recorded as whole
// periods where the length is some and as cut to it otherwise.
SEXP cyclo_bare(SEXP parent, R_xlen_t each, R_xlen_t length);
// A new compact object with the counts of compact x (and its length, when
// cut to one) over another parent of the same length, of the class of that
// parent's type. A short ALTREP parent is built once for its pointer
// unless build_parent is false (R's deferred strings, built element by
// element as they are read).
SEXP cyclo_reshape(SEXP x, SEXP parent, bool build_parent = true);
void cyclo_copy_attrib(SEXP to, SEXP from);

#endif
