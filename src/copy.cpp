// Copies and coercions: a compact object copies and coerces into another
// compact object with the same counts, over its own parent or over the
// parent coerced once.
#include "cyclo.h"

namespace {

bool served(int type) {
  switch (type) {
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case STRSXP:
    case RAWSXP:
    case VECSXP: return true;
    default: return false;
  }
}

// R copies x's attributes onto a coerced result. Base R keeps them all when
// it coerces an atomic vector to another atomic type, but only the names
// when a list is the source or the target.
bool keeps_attributes(SEXP x, int type) {
  if (TYPEOF(x) != VECSXP && type != VECSXP) return true;
  for (SEXP a = ATTRIB(x); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NamesSymbol) return false;
  return true;
}

struct coercion {
  SEXP from;
  int type;
};

SEXP coerce_body(void *data) {
  coercion *c = static_cast<coercion *>(data);
  return Rf_coerceVector(c->from, c->type);
}

SEXP refused(SEXP, void *) { return R_NilValue; }

// A list is coerced element by element and each element may warn or fail:
// base R then warns once per element of the full vector, and names its own
// call. Any condition here hands the coercion back to R, which repeats it
// over the full length with the warnings and errors base R gives.
SEXP coerce_list(SEXP parent, int type) {
  coercion c = {parent, type};
  SEXP conds = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(conds, 0, Rf_mkChar("warning"));
  SET_STRING_ELT(conds, 1, Rf_mkChar("error"));
  SEXP to = R_tryCatch(coerce_body, &c, conds, refused, nullptr, nullptr, nullptr);
  UNPROTECT(1);
  return to;
}

}  // namespace

// The parent is never written in place (its holder raises its reference
// count), so a copy may share it. A deep copy of a list must own its
// elements, which C code may write in place; the parent's elements are
// shared by every period and by the original, so R copies those.
SEXP cyclo_Duplicate(SEXP x, Rboolean deep) {
  if (!cyclo_is_compact(x)) return nullptr;
  if (deep && TYPEOF(x) == VECSXP) return nullptr;
  return cyclo_reshape(x, cyclo_parent(x));
}

// Atomic coercions warn once per kind whatever the length, so coercing the
// parent gives base R's values and warnings.
SEXP cyclo_Coerce(SEXP x, int type) {
  if (!cyclo_is_compact(x) || !served(type) || !keeps_attributes(x, type)) return nullptr;
  SEXP parent = cyclo_parent(x);
  SEXP to = TYPEOF(parent) == VECSXP ? coerce_list(parent, type) : Rf_coerceVector(parent, type);
  if (to == R_NilValue) return nullptr;
  PROTECT(to);
  // R's coercions keep the parent's attributes (a factor's class and
  // levels, say) that do not fit the new type; R gives the result x's own.
  if (ANY_ATTRIB(to)) CLEAR_ATTRIB(to);
  SEXP ans = cyclo_reshape(x, to);
  UNPROTECT(1);
  return ans;
}
