// The few places where R's API differs between the versions the library
// builds on (R 4.3 to R-devel). The rest of the library calls these and
// never tests R_VERSION itself.
#ifndef OSTINA_COMPAT_H
#define OSTINA_COMPAT_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <Rversion.h>

// Calls fn(tag, value, data) on each attribute of x in turn until it gives
// non-NULL, and returns that (NULL when it never did). R 4.6 hides ATTRIB()
// and offers R_mapAttrib() in its place.
using cyclo_attrib_fn = SEXP (*)(SEXP tag, SEXP value, void *data);
inline SEXP cyclo_map_attrib(SEXP x, cyclo_attrib_fn fn, void *data) {
#if R_VERSION >= R_Version(4, 6, 0)
  return R_mapAttrib(x, fn, data);
#else
  for (SEXP a = ATTRIB(x); a != R_NilValue; a = CDR(a))
    if (SEXP v = fn(TAG(a), CAR(a), data)) return v;
  return nullptr;
#endif
}

// Whether x has any attribute; R 4.5 hides ATTRIB() behind ANY_ATTRIB().
inline bool cyclo_any_attrib(SEXP x) {
#if R_VERSION >= R_Version(4, 5, 0)
  return ANY_ATTRIB(x);
#else
  return ATTRIB(x) != R_NilValue;
#endif
}

// Drops every attribute of a vector this library made.
inline void cyclo_clear_attrib(SEXP v) {
#if R_VERSION >= R_Version(4, 5, 0)
  if (ANY_ATTRIB(v)) CLEAR_ATTRIB(v);
#else
  SET_ATTRIB(v, R_NilValue);
  SET_OBJECT(v, 0);
  UNSET_S4_OBJECT(v);
#endif
}

// A list's element pointer, where it has one that costs nothing: R 4.5
// gave lists a read-only pointer of their own; before, DATAPTR_RO() gives
// a plain list's.
inline const SEXP *cyclo_list_ptr_or_null(SEXP x) {
  if (ALTREP(x)) return nullptr;
#if R_VERSION >= R_Version(4, 5, 0)
  return VECTOR_PTR_RO(x);
#else
  return static_cast<const SEXP *>(DATAPTR_RO(x));
#endif
}

// The symbols that name an ALTREP object's class and the class's package;
// R_NilValue for both where R cannot say (before R 4.6).
struct cyclo_class_names {
  SEXP name, package;
};
inline cyclo_class_names cyclo_altrep_class_names(SEXP x) {
#if R_VERSION >= R_Version(4, 6, 0)
  return {R_altrep_class_name(x), R_altrep_class_package(x)};
#else
  (void)x;
  return {R_NilValue, R_NilValue};
#endif
}

// The value bound to sym in env or, with inherits, in the first of its
// enclosures that binds it, a promise forced; R_UnboundValue where none
// does. R 4.5 offers R_getVarEx() for what findVar() did.
inline SEXP cyclo_get_var(SEXP sym, SEXP env, bool inherits) {
#if R_VERSION >= R_Version(4, 5, 0)
  return R_getVarEx(sym, env, inherits ? TRUE : FALSE, R_UnboundValue);
#else
  SEXP v = inherits ? Rf_findVar(sym, env) : Rf_findVarInFrame(env, sym);
  if (TYPEOF(v) == PROMSXP) v = Rf_eval(v, env);
  return v;
#endif
}

#endif
