// Construction: make_cyclo, make_rep_real and the object builder.
#include "cyclo.h"

namespace {

// Its address marks a holder that still holds its parent; never read.
char cyclo_sentinel;

SEXP levels_symbol, tsp_symbol, comment_symbol;

SEXP interned(SEXP &slot, const char *name) {
  if (slot == nullptr) slot = Rf_install(name);
  return slot;
}

void copy_one(SEXP to, SEXP from, SEXP sym) {
  SEXP value = Rf_getAttrib(from, sym);
  if (value != R_NilValue) Rf_setAttrib(to, sym, value);
}

// Returns the count as an integer vector, protected; refuses what is not a
// positive integer in its first element. R coerces a symbol to NULL, with a
// warning, so the result's type is checked too.
SEXP checked_count(SEXP v, const char *what) {
  if (TYPEOF(v) != INTSXP || XLENGTH(v) != 1) v = Rf_coerceVector(v, INTSXP);
  PROTECT(v);
  if (TYPEOF(v) != INTSXP || XLENGTH(v) == 0 || INTEGER_ELT(v, 0) == NA_INTEGER ||
      INTEGER_ELT(v, 0) <= 0)
    Rf_error("make_cyclo: '%s' must be a positive integer", what);
  return v;
}

R_altrep_class_t class_for(SEXP parent) {
  switch (TYPEOF(parent)) {
    case LGLSXP: return cyclo_lgl_class;
    case INTSXP: return cyclo_int_class;
    case REALSXP: return cyclo_real_class;
    case CPLXSXP: return cyclo_cplx_class;
    case STRSXP: return cyclo_str_class;
    case VECSXP: return cyclo_list_class;
    case RAWSXP: return cyclo_raw_class;
    default: Rf_error("make_cyclo: unsupported type '%s'", Rf_type2char(TYPEOF(parent)));
  }
}

}  // namespace

void cyclo_copy_attrib(SEXP to, SEXP from) {
  copy_one(to, from, R_ClassSymbol);
  // An S4 class is only one with the S4 bit; `to` is always new here, so
  // the bit is set in place rather than on a copy.
  if (Rf_isS4(from)) Rf_asS4(to, TRUE, 0);
  copy_one(to, from, R_DimSymbol);
  copy_one(to, from, R_DimNamesSymbol);
  copy_one(to, from, interned(levels_symbol, "levels"));
  copy_one(to, from, interned(tsp_symbol, "tsp"));
  copy_one(to, from, interned(comment_symbol, "comment"));
}

SEXP cyclo_new(SEXP parent, SEXP times, SEXP each, R_altrep_class_t cls) {
  SEXP holder = PROTECT(R_MakeExternalPtr(&cyclo_sentinel, R_NilValue, R_NilValue));
  // No finalizer: one that dropped the parent would break an object that a
  // user's finalizer brings back to life, and the parent goes with its
  // holder anyway.
  R_SetExternalPtrProtected(holder, parent);
  SEXP record = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(record, 0, holder);
  SET_VECTOR_ELT(record, 1, times);
  SET_VECTOR_ELT(record, 2, each);
  SEXP x = PROTECT(R_new_altrep(cls, record, R_NilValue));
  cyclo_copy_attrib(x, parent);
  SEXP names = PROTECT(Rf_getAttrib(parent, R_NamesSymbol));
  if (names != R_NilValue) {
    SEXP lazy = PROTECT(cyclo_new(names, times, each, cyclo_str_class));
    Rf_setAttrib(x, R_NamesSymbol, lazy);
    UNPROTECT(1);
  }
  UNPROTECT(4);
  return x;
}

SEXP make_cyclo(SEXP parent, SEXP times, SEXP each) {
  times = checked_count(times, "times");
  each = checked_count(each, "each");
  R_altrep_class_t cls = class_for(parent);
  // each * times < 2^62 cannot overflow; compare by division so that the
  // product with the pattern length never has to be formed.
  R_xlen_t plen = XLENGTH(parent);
  R_xlen_t k = (R_xlen_t)INTEGER_ELT(each, 0) * INTEGER_ELT(times, 0);
  if (plen > 0 && k > R_XLEN_T_MAX / plen)
    Rf_error("make_cyclo: result would exceed the maximum vector length");
  SEXP x = cyclo_new(parent, times, each, cls);
  UNPROTECT(2);
  return x;
}

SEXP make_rep_real(SEXP parent, SEXP times) {
  if (TYPEOF(parent) != REALSXP)
    Rf_error("make_rep_real: parent must be a numeric (double) vector");
  SEXP each = PROTECT(Rf_ScalarInteger(1));
  SEXP x = make_cyclo(parent, times, each);
  UNPROTECT(1);
  return x;
}
