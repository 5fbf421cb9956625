// rep()'s reading of its counts, for cyclo(): done once, here, in rep()'s
// order and with rep()'s warnings; each refusal is raised by the routine
// that the count or x would have gone to. cyclo() calls this routine from
// its own body, so that every error and warning names the user's call.
#include "rep.h"
#include "construct.h"
#include "runs.h"
#include "view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The largest count rep() takes: R's longest vector, 2^52.
constexpr double count_max = 4503599627370496.0;

// A count as an integer vector. The small ones are made once and shared,
// marked not to be changed: an object's record only reads its counts, and
// a call of cyclo() then allocates two vectors fewer.
SEXP int1(double v) {
  static SEXP small = nullptr;
  constexpr int n_small = 256;
  if (!small) {
    small = Rf_allocVector(VECSXP, n_small);
    R_PreserveObject(small);
    for (int k = 0; k < n_small; k++) {
      SET_VECTOR_ELT(small, k, Rf_ScalarInteger(k));
      MARK_NOT_MUTABLE(VECTOR_ELT(small, k));
    }
  }
  if (v >= 0 && v < n_small) return VECTOR_ELT(small, (int)v);
  return Rf_ScalarInteger(ISNAN(v) ? NA_INTEGER : (int)v);
}
SEXP real1(double v) { return Rf_ScalarReal(v); }

bool fits_int(double v) { return v <= INT_MAX; }

// as.integer() of a count: NA, with R's warning, beyond the integer range.
SEXP as_int(double v) {
  if (fits_int(v)) return int1(v);
  Rf_warning("NAs introduced by coercion to integer range");
  return Rf_ScalarInteger(NA_INTEGER);
}

// The first element of an atomic v as a double: asReal() of it, a string
// read as a number (R warns when it is not one), a complex number losing
// its imaginary part (with R's warning).
double as_number(SEXP v) {
  switch (TYPEOF(v)) {
    case REALSXP: return REAL_ELT(v, 0);
    case INTSXP: return INTEGER_ELT(v, 0) == NA_INTEGER ? NA_REAL : INTEGER_ELT(v, 0);
    case LGLSXP: return LOGICAL_ELT(v, 0) == NA_LOGICAL ? NA_REAL : LOGICAL_ELT(v, 0);
    default: {
      SEXP one = PROTECT(Rf_allocVector(TYPEOF(v), 1));
      switch (TYPEOF(v)) {
        case STRSXP: SET_STRING_ELT(one, 0, STRING_ELT(v, 0)); break;
        case CPLXSXP: COMPLEX(one)[0] = COMPLEX_ELT(v, 0); break;
        default: RAW(one)[0] = RAW_ELT(v, 0);
      }
      double d = REAL_ELT(Rf_coerceVector(one, REALSXP), 0);
      UNPROTECT(1);
      return d;
    }
  }
}

// A single count as rep() reads it: the first element, NA when there is
// none or v is not atomic.
double first_number(SEXP v) {
  if (!Rf_isVectorAtomic(v) || XLENGTH(v) == 0) return NA_REAL;
  return as_number(v);
}

// NULL too: rep() gives NULL for it, with a warning where a length is
// asked for.
bool is_served(SEXP x) { return TYPEOF(x) == NILSXP || cyclo_class_for_type(TYPEOF(x)); }

// rep() turns a data frame into a bare list of its columns, and repeats a
// POSIXlt through its own method, component by component, where the
// library would repeat the components themselves: both are refused, so
// that neither is lost or malformed.
void refuse_parent(SEXP x) {
  if (!Rf_isObject(x)) return;
  if (Rf_inherits(x, "data.frame")) Rf_error("'x' is a data frame; repeat its columns instead");
  if (Rf_inherits(x, "POSIXlt"))
    Rf_error("'x' is a POSIXlt date-time; convert it with as.POSIXct() first");
}

// What the counts and x are checked by: the routine each would go to.
struct reading {
  SEXP x, times;
  double len;  // NA: not given
};

// The routine that the counts and x would have gone to, which names the
// refusal of each or of x's type.
const char *routine_of(const reading &r) {
  if (!ISNAN(r.len)) return "make_cyclo_len";
  return Rf_xlength(r.times) > 1 ? "make_cyclo_runs" : "make_cyclo";
}
[[noreturn]] void refuse_each(const reading &r) { cyclo_refuse_count(routine_of(r), "each"); }
// Raises for an x of a type no class serves.
void refuse_type(const reading &r) { cyclo_class_for(r.x, routine_of(r)); }

// The routine's refusal of a count: make_cyclo_len's of length.out (raw
// bytes or a negative one, then a type not served, then a length too
// long), make_cyclo's of times (empty or negative).
[[noreturn]] void refuse_length(SEXP x, SEXP length_out) {
  PROTECT(length_out);
  cyclo_checked_length(length_out, "make_cyclo_len");
  cyclo_class_for(x, "make_cyclo_len");
  cyclo_refuse_too_long("make_cyclo_len");
}
void refuse_times(SEXP times) {
  cyclo_checked_count(PROTECT(times), "make_cyclo", "times");
  UNPROTECT(2);
}

// length.out as rep() reads it: its first element, NA (not given) when
// that is NA or infinite, cut to a whole number; a string is read as a
// number. Raw bytes, which rep() cannot read as one, are refused by the
// routine, and so is a length too long, before the warning about several
// values.
double length_count(SEXP v, SEXP x) {
  if (TYPEOF(v) == RAWSXP) refuse_length(x, v);
  double n = first_number(v);
  if (R_FINITE(n) && (n <= -1 || n >= count_max + 1)) refuse_length(x, real1(n < 0 ? -1 : n));
  if (Rf_xlength(v) != 1) Rf_warning("first element used of 'length.out' argument");
  return R_FINITE(n) ? std::trunc(n) + 0.0 : NA_REAL;  // + 0.0 turns -0 into 0
}

// each as rep() reads it: its first element, 1 when that is NA, infinite
// or does not convert to a count, cut to a whole number (which may be 0).
// A negative one, one beyond 2^52 for a non-empty x, and raw bytes are
// refused before the warning about several values.
double each_count(SEXP v, const reading &r) {
  if (TYPEOF(v) == RAWSXP) refuse_each(r);
  double e = first_number(v);
  if (R_FINITE(e) && (e <= -1 || (Rf_xlength(r.x) > 0 && e >= count_max + 1))) refuse_each(r);
  if (Rf_xlength(v) != 1) Rf_warning("first element used of 'each' argument");
  return R_FINITE(e) ? std::trunc(e) : 1;
}

// One count of times as rep() reads it, cut to a whole number (which may
// be 0); its class plays no part: a factor counts by its codes. NA, a
// negative count and, with an each of 0, one beyond 2^52 are refused
// (otherwise the routine refuses the length).
double times_count(SEXP v, double each) {
  double t = NA_REAL;
  if (Rf_isVectorAtomic(v)) {
    t = as_number(v);
  } else {
    SEXP d = PROTECT(Rf_coerceVector(v, REALSXP));
    if (TYPEOF(d) == REALSXP && XLENGTH(d) > 0) t = REAL_ELT(d, 0);
    UNPROTECT(1);
  }
  if (ISNAN(t) || t <= -1 || (each == 0 && t >= count_max + 1)) refuse_times(int1(-1));
  return std::trunc(t);
}

bool in_keep(SEXP tag, SEXP keep) {
  const char *name = CHAR(PRINTNAME(tag));
  for (R_xlen_t k = 0; k < Rf_xlength(keep); k++)
    if (!std::strcmp(name, CHAR(STRING_ELT(keep, k)))) return true;
  return false;
}

SEXP not_kept(SEXP tag, SEXP, void *keep) {
  return tag == R_NamesSymbol || in_keep(tag, static_cast<SEXP>(keep)) ? nullptr : tag;
}

// x with its names and the attributes in keep alone; x itself when it has
// no others, so that a compact x is not copied. A one-dimensional array's
// names are its dimnames.
SEXP keep_only(SEXP x, SEXP keep) {
  if (!cyclo_any_attrib(x) || !cyclo_map_attrib(x, not_kept, keep)) return x;
  SEXP names = PROTECT(Rf_getAttrib(x, R_NamesSymbol));
  SEXP p = PROTECT(Rf_shallow_duplicate(x));
  cyclo_clear_attrib(p);
  if (names != R_NilValue) Rf_setAttrib(p, R_NamesSymbol, names);
  for (R_xlen_t k = 0; k < Rf_xlength(keep); k++) {
    SEXP sym = Rf_install(CHAR(STRING_ELT(keep, k)));
    Rf_setAttrib(p, sym, Rf_getAttrib(x, sym));
  }
  if (Rf_isS4(x)) p = Rf_asS4(p, TRUE, 0);
  UNPROTECT(2);
  return p;
}

// The compact object; the library carries a class and levels, and a
// difftime's units and a POSIXct's time zone are put back here: without
// them a difftime is no longer one, and a POSIXct shows other times.
SEXP build(SEXP x, SEXP times, double t, double each, double len, SEXP keep) {
  int held = 0;
  auto hold = [&held](SEXP v) {
    held++;
    return PROTECT(v);
  };
  SEXP p = hold(keep_only(x, keep)), out;
  if (!ISNAN(len)) {
    out = fits_int(each)
              ? cyclo_make_cut(p, hold(int1(each)), hold(real1(len)))
              : cyclo_make_wide(p, hold(real1(NA_REAL)), hold(real1(each)), hold(real1(len)));
  } else if (Rf_xlength(times) != 1) {
    out = cyclo_make_runs(p, times, hold(as_int(each)));
  } else if (fits_int(t) && fits_int(each)) {
    out = cyclo_make_whole(p, hold(int1(t)), hold(int1(each)));
  } else {
    out = cyclo_make_wide(p, hold(real1(t)), hold(real1(each)), hold(real1(NA_REAL)));
  }
  hold(out);
  for (R_xlen_t k = 0; k < Rf_xlength(keep); k++) {
    const char *a = CHAR(STRING_ELT(keep, k));
    if (std::strcmp(a, "class") && std::strcmp(a, "levels")) {
      SEXP sym = Rf_install(a);
      Rf_setAttrib(out, sym, Rf_getAttrib(x, sym));
    }
  }
  UNPROTECT(held);
  return out;
}

// Whether rep() would look for a method: x, a count or an argument it
// ignores is an object (the first argument given picks the method).
bool any_object(SEXP x, SEXP times, SEXP length_out, SEXP each, SEXP dots) {
  if (Rf_isObject(x) || Rf_isObject(times) || Rf_isObject(length_out) || Rf_isObject(each))
    return true;
  for (R_xlen_t k = 0; k < Rf_xlength(dots); k++)
    if (Rf_isObject(VECTOR_ELT(dots, k))) return true;
  return false;
}

SEXP rep_object_symbol = nullptr;

// Whether rep() dispatches on x in call: its first argument is x, by
// position or by name, and no `...` among its arguments may put another
// first.
bool dispatches_on_x(SEXP call) {
  static SEXP x_symbol = Rf_install("x");
  SEXP args = CDR(call);
  if (TYPEOF(call) != LANGSXP || args == R_NilValue) return false;
  if (TAG(args) != R_NilValue && TAG(args) != x_symbol) return false;
  for (SEXP a = args; a != R_NilValue; a = CDR(a)) {
    if (CAR(a) == R_DotsSymbol || (a != args && TAG(a) == x_symbol)) return false;
  }
  return true;
}

// The S3 method of rep() for class cl as R finds it, from env, then among
// the registered methods: R_NilValue for none, R_UnboundValue where the
// first binding on the way is not a function (R looks further; the caller
// asks R).
SEXP s3_method(const char *cl, SEXP env) {
  char name[128];
  if (std::snprintf(name, sizeof name, "rep.%s", cl) >= (int)sizeof name) return R_UnboundValue;
  SEXP sym = Rf_install(name);
  SEXP m = cyclo_get_var(sym, env, true);
  if (m == R_UnboundValue) {
    static SEXP table_symbol = Rf_install(".__S3MethodsTable__.");
    SEXP table = cyclo_get_var(table_symbol, R_BaseNamespace, false);
    m = TYPEOF(table) == ENVSXP ? cyclo_get_var(sym, table, false) : R_UnboundValue;
    if (m == R_UnboundValue) return R_NilValue;
  }
  return Rf_isFunction(m) ? m : R_UnboundValue;
}

}  // namespace

// What rep() keeps besides the names of x when cyclo() was called as
// call from env, for the common cases: x of no class, or of a class whose
// first rep() method is base R's own, which the package reproduces, with
// no method for a later class (which NextMethod() could reach). reproduced
// lists what each reproduced method keeps, by class. NULL for the rest: R
// code decides those.
SEXP rep_reproduced(SEXP x, SEXP call, SEXP env, SEXP reproduced) {
  if (!dispatches_on_x(call) || Rf_isS4(x)) return R_NilValue;
  if (!Rf_isObject(x)) return Rf_allocVector(STRSXP, 0);
  SEXP cls = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(cls) != STRSXP) return R_NilValue;
  R_xlen_t found = -1;
  SEXP method = R_NilValue;
  for (R_xlen_t k = 0; k < XLENGTH(cls); k++) {
    SEXP m = s3_method(CHAR(STRING_ELT(cls, k)), env);
    if (m == R_UnboundValue || (m != R_NilValue && found >= 0)) return R_NilValue;
    if (m != R_NilValue) {
      found = k;
      method = m;
    }
  }
  if (found < 0) return Rf_allocVector(STRSXP, 0);
  const char *cl = CHAR(STRING_ELT(cls, found));
  SEXP names = Rf_getAttrib(reproduced, R_NamesSymbol);
  for (R_xlen_t k = 0; k < Rf_xlength(names); k++) {
    if (std::strcmp(cl, CHAR(STRING_ELT(names, k)))) continue;
    char name[128];
    std::snprintf(name, sizeof name, "rep.%s", cl);
    SEXP own = cyclo_get_var(Rf_install(name), R_BaseNamespace, false);
    return own == method ? VECTOR_ELT(reproduced, k) : R_NilValue;
  }
  return R_NilValue;
}

// cyclo(x, times, length.out, each), given the arguments rep() ignores
// (NULL or a list, already evaluated) and the attributes that rep() keeps
// besides the names. keep NULL, with an object among the arguments, asks
// cyclo() to find what rep() keeps first: the answer is the symbol
// rep_object (cyclo() gives no symbol).
// rep()'s order: length.out, then each (each refused before its warnings),
// then an empty x (for which rep() reads no other count), then x's type,
// then times; an each of 0 is refused last, when the length is not 0.
SEXP rep_compact(SEXP x, SEXP times, SEXP length_out, SEXP each, SEXP dots, SEXP keep) {
  if (keep == R_NilValue && any_object(x, times, length_out, each, dots)) {
    if (!rep_object_symbol) rep_object_symbol = Rf_install("rep_object");
    return rep_object_symbol;
  }
  cyclo_refuse_negative(x, "cyclo");
  refuse_parent(x);
  reading r = {x, times, NA_REAL};
  r.len = length_count(length_out, x);
  double e = each_count(each, r);
  if (!is_served(x)) refuse_type(r);
  R_xlen_t xlen = Rf_xlength(x);
  if (xlen == 0) {
    if (ISNAN(r.len) || r.len == 0) return x;
    if (x == R_NilValue) {
      Rf_warning("'x' is NULL so the result will be NULL");
      return R_NilValue;
    }
    e = 1;  // an empty x is lengthened with NAs, whatever each says
  }
  double t = 1;
  if (ISNAN(r.len)) {
    R_xlen_t nt = Rf_xlength(times);
    if (nt == 1) {
      t = times_count(times, e);
    } else if ((double)nt != (double)xlen * e) {
      if (nt == 0) refuse_times(times);
      cyclo_refuse_run_count();
    }
    // No element: an object of length 0 (with each = 0, times holds one
    // count or none).
    if (nt <= 1 && (e == 0 || t == 0)) r.len = 0;
  }
  if (r.len == 0) e = 1;
  cyclo_collect_views();
  return build(x, times, t, e, r.len, keep);
}
