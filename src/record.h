// An object's record, in named fields: what it repeats and how. It is the
// holder's tag (cyclo.h), a list of fixed fields, whatever the kind, so
// that no field is found by the record's length:
//   shape   the raw vector of the pattern's shape (cyclo_shape), which
//           stores the kind: whole periods, a length cut, run lengths
//   times   the count of periods (NA when cut; 1 for run lengths)
//   each    the count of each element (1 for run lengths)
//   length  the length cut to, a double (NULL for whole periods)
//   ends    run lengths' cumulative run ends (NULL for the others)
//   full    the full vector, once built (NULL before)
//   kept    the elements R assigned into a character or list object's
//           view, which only its pages hold (pointers.h; NULL before)
// A count beyond the integer range is a double. The parent is not in the
// record: the holder keeps it, and lets it go with the counts when the full
// vector is built; a view is data2 alone.
#ifndef OSTINA_RECORD_H
#define OSTINA_RECORD_H

#include "compat.h"

enum class cyclo_kind : int { whole, cut, runs };

enum class cyclo_field : int { shape, times, each, length, ends, full, kept };
constexpr int cyclo_field_count = 7;
// The fields of the counts, which a build lets go with the parent.
constexpr cyclo_field cyclo_count_fields[] = {cyclo_field::times, cyclo_field::each,
                                              cyclo_field::length, cyclo_field::ends};

inline SEXP cyclo_get(SEXP record, cyclo_field f) { return VECTOR_ELT(record, (int)f); }
inline void cyclo_set(SEXP record, cyclo_field f, SEXP v) { SET_VECTOR_ELT(record, (int)f, v); }

// A count of the record: an integer, or a double beyond the integer range;
// cyclo_count_vector makes one.
inline R_xlen_t cyclo_count(SEXP v) {
  return TYPEOF(v) == INTSXP ? INTEGER_ELT(v, 0) : (R_xlen_t)REAL_ELT(v, 0);
}
SEXP cyclo_count_vector(double d);

// New records, unprotected, their shape allocated and its kind set (the
// rest of the shape is the object's to fill: cyclo_record_shape). The
// counts are kept as given: whole periods of `times` periods of `each`;
// `each`-fold runs cut to `length`; run lengths of cumulative `ends`.
SEXP cyclo_record_whole(SEXP times, SEXP each);
SEXP cyclo_record_cut(SEXP each, double length);
SEXP cyclo_record_runs(SEXP ends);
// A record of the kind and counts of record `of`, for another parent of
// the same length: the counts, run ends and all, are shared (they never
// change).
SEXP cyclo_record_like(SEXP of);
// The kind a record was made as: cyclo_record_kind(), with the shape
// (cyclo.h).

#endif
