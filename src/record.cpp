// Records: the named fields of an object (record.h), made for each kind.
#include "cyclo.h"

namespace {

// A record of kind k with its shape allocated: every field NULL but the
// shape, whose kind is set. Unprotected.
SEXP new_record(cyclo_kind k) {
  SEXP record = PROTECT(Rf_allocVector(VECSXP, cyclo_field_count));
  SEXP shape = Rf_allocVector(RAWSXP, sizeof(cyclo_shape));
  cyclo_set(record, cyclo_field::shape, shape);
  reinterpret_cast<cyclo_shape *>(RAW(shape))->kind = k;
  UNPROTECT(1);
  return record;
}

}  // namespace

SEXP cyclo_count_vector(double d) {
  return d <= INT_MAX ? Rf_ScalarInteger((int)d) : Rf_ScalarReal(d);
}

SEXP cyclo_record_whole(SEXP times, SEXP each) {
  PROTECT(times);
  PROTECT(each);
  SEXP record = new_record(cyclo_kind::whole);
  cyclo_set(record, cyclo_field::times, times);
  cyclo_set(record, cyclo_field::each, each);
  UNPROTECT(2);
  return record;
}

// A cut object's times is NA: a count of periods may pass the integer
// range. Its shape says how many periods it begins.
SEXP cyclo_record_cut(SEXP each, double length) {
  PROTECT(each);
  SEXP record = PROTECT(new_record(cyclo_kind::cut));
  cyclo_set(record, cyclo_field::times, Rf_ScalarInteger(NA_INTEGER));
  cyclo_set(record, cyclo_field::each, each);
  cyclo_set(record, cyclo_field::length, Rf_ScalarReal(length));
  UNPROTECT(2);
  return record;
}

// Run lengths keep times and each at 1; their length is the last run end.
SEXP cyclo_record_runs(SEXP ends) {
  PROTECT(ends);
  SEXP record = PROTECT(new_record(cyclo_kind::runs));
  R_xlen_t n = XLENGTH(ends);
  cyclo_set(record, cyclo_field::times, Rf_ScalarInteger(1));
  cyclo_set(record, cyclo_field::each, Rf_ScalarInteger(1));
  cyclo_set(record, cyclo_field::length, Rf_ScalarReal(n > 0 ? REAL_ELT(ends, n - 1) : 0));
  cyclo_set(record, cyclo_field::ends, ends);
  UNPROTECT(2);
  return record;
}

SEXP cyclo_record_like(SEXP of) {
  SEXP record = new_record(cyclo_record_kind(of));
  for (cyclo_field f : cyclo_count_fields) cyclo_set(record, f, cyclo_get(of, f));
  return record;
}
