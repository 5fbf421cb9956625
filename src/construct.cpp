// Construction: make_cyclo, make_cyclo_len, make_cyclo_wide, make_rep_real,
// make_cyclo_runs and the object builder.
#include "construct.h"
#include "options.h"
#include "runs.h"

#include <algorithm>
#include <cmath>

namespace {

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
// positive integer in its first element. Before R 4.6.1, R coerces a symbol
// to NULL with a warning, so the result's type is checked too. `who` names
// the routine.
SEXP checked_count(SEXP v, const char *who, const char *what) {
  if (TYPEOF(v) != INTSXP || XLENGTH(v) != 1) v = Rf_coerceVector(v, INTSXP);
  PROTECT(v);
  if (TYPEOF(v) != INTSXP || XLENGTH(v) == 0 || INTEGER_ELT(v, 0) == NA_INTEGER ||
      INTEGER_ELT(v, 0) <= 0)
    cyclo_refuse_count(who, what);
  return v;
}

// The length asked for, cut to a whole number as rep() cuts it. Unlike
// rep(), which coerces strings and takes the first of several values, it
// refuses all but one number, so that a mistake is not silently repeated.
double checked_length(SEXP v, const char *who) {
  double d = cyclo_number(v);
  if (!R_FINITE(d) || d < 0) Rf_error("%s: 'length.out' must be one finite number >= 0", who);
  return std::floor(d) + 0.0;  // + 0.0 turns -0 into 0
}

// A count of any size, infinity included: one whole number >= 1. One too
// large for the maximum vector length is refused with the length.
double wide_count(SEXP v, const char *what) {
  double d = cyclo_number(v);
  if (!(d >= 1 && d == std::floor(d)))
    Rf_error("make_cyclo_wide: '%s' must be one whole number >= 1", what);
  return d;
}

double count_value(SEXP v) { return TYPEOF(v) == INTSXP ? INTEGER_ELT(v, 0) : REAL_ELT(v, 0); }

// A parent whose elements R keeps elsewhere (one of R's compact sequences,
// an object of these classes) is given a pointer of its own when it is
// short: that builds it once, and spares every later element read a second
// dispatch. A longer one stays as it is and is read through its own
// methods. Option ostina.short_parent moves the bound.
R_xlen_t short_parent() {
  SEXP v = cyclo_option(cyclo_opt::short_parent, [](SEXP w) { return cyclo_number(w) >= 0; });
  if (v == R_NilValue) return 65536;
  return cyclo_number(v) < 4.5e15 ? (R_xlen_t)cyclo_number(v) : R_XLEN_T_MAX;
}

struct pointer_request {
  SEXP parent;
  const void *data;
};

template <class T>
SEXP ask_pointer(void *req) {
  auto *r = static_cast<pointer_request *>(req);
  r->data = T::ro(r->parent);
  return R_NilValue;
}

// A class may have no data pointer to give; its parent is then read
// through its elements.
SEXP no_pointer(SEXP, void *) { return R_NilValue; }

template <class T>
const void *parent_data(SEXP parent) {
  const void *p = T::or_null(parent);
  if (p || !ALTREP(parent) || XLENGTH(parent) > short_parent()) return p;
  pointer_request req = {parent, nullptr};
  R_tryCatchError(ask_pointer<T>, &req, no_pointer, nullptr);
  return req.data;
}

const void *parent_data_of(SEXP parent) {
  switch (TYPEOF(parent)) {
    case LGLSXP: return parent_data<cyclo_lgl_t>(parent);
    case INTSXP: return parent_data<cyclo_int_t>(parent);
    case REALSXP: return parent_data<cyclo_real_t>(parent);
    case CPLXSXP: return parent_data<cyclo_cplx_t>(parent);
    case RAWSXP: return parent_data<cyclo_raw_t>(parent);
    case STRSXP: return parent_data<cyclo_str_t>(parent);
    default: return parent_data<cyclo_list_t>(parent);
  }
}

// Periods begun by n elements: ceil(ceil(n / each) / plen), which never
// forms plen * each (that product may pass 2^63 for a long compact parent).
R_xlen_t periods_begun(R_xlen_t plen, R_xlen_t each, R_xlen_t n) {
  if (plen == 0) return 0;
  R_xlen_t runs = n / each + (n % each != 0);
  return runs / plen + (runs % plen != 0);
}

// Fills the record's shape from its fields, by its kind. The parent's
// pointer is asked for first, since that may allocate (the caller has the
// record protected).
void fill_shape(SEXP parent, SEXP record, bool build_parent) {
  const void *data = build_parent ? parent_data_of(parent) : nullptr;
  cyclo_shape *s = reinterpret_cast<cyclo_shape *>(RAW(cyclo_get(record, cyclo_field::shape)));
  cyclo_kind kind = s->kind;
  s->parent = parent;
  s->data = data;
  s->plen = XLENGTH(parent);
  s->each = cyclo_count(cyclo_get(record, cyclo_field::each));
  if (kind == cyclo_kind::whole) {
    s->times = cyclo_count(cyclo_get(record, cyclo_field::times));
    s->length = s->plen * s->each * s->times;
  } else {
    s->length = (R_xlen_t)REAL_ELT(cyclo_get(record, cyclo_field::length), 0);
    s->times = kind == cyclo_kind::runs ? 1 : periods_begun(s->plen, s->each, s->length);
  }
  s->ends = kind == cyclo_kind::runs ? REAL_RO(cyclo_get(record, cyclo_field::ends)) : nullptr;
  s->inv_each = 1.0 / (double)s->each;
  s->inv_plen = s->plen > 0 ? 1.0 / (double)s->plen : 0.0;
  s->lo = s->span = s->at = s->step = 0;
  s->expanded = s->sealed = false;
  s->view = nullptr;
  s->scan = {};
}

// An object over parent, of the record's kind and counts, with no
// attributes.
SEXP bare_object(SEXP parent, SEXP record, R_altrep_class_t cls, bool build_parent = true) {
  PROTECT(record);
  fill_shape(parent, record, build_parent);
  // No finalizer: one that dropped the parent would break an object that a
  // user's finalizer brings back to life, and the parent goes with its
  // holder anyway.
  SEXP shape = cyclo_get(record, cyclo_field::shape);
  SEXP holder = PROTECT(R_MakeExternalPtr(RAW(shape), record, parent));
  SEXP x = R_new_altrep(cls, holder, R_NilValue);
  cyclo_forget(x);  // a dead object's entry, at the same address
  UNPROTECT(2);
  return x;
}

// The same, carrying the attributes of `from` (the parent, but for the one
// NA that stands in for an empty parent) and the parent's names, repeated.
SEXP assemble(SEXP parent, SEXP from, SEXP record, R_altrep_class_t cls, bool build_parent = true) {
  SEXP x = bare_object(parent, record, cls, build_parent);
  if (!cyclo_any_attrib(from) && !cyclo_any_attrib(parent)) return x;
  PROTECT(x);
  cyclo_copy_attrib(x, from);
  SEXP names = PROTECT(Rf_getAttrib(parent, R_NamesSymbol));
  if (names != R_NilValue) {
    SEXP lazy = PROTECT(cyclo_reshape(x, names));
    Rf_setAttrib(x, R_NamesSymbol, lazy);
    UNPROTECT(1);
  }
  UNPROTECT(2);
  return x;
}

// An object of whole periods; `who` names the routine in the error.
SEXP whole_object(SEXP parent, SEXP times, SEXP each, R_altrep_class_t cls, const char *who) {
  // each * times < 2^105 is exact enough in double to compare; divide so
  // that the product with the pattern length never has to be formed.
  R_xlen_t plen = XLENGTH(parent);
  double k = count_value(each) * count_value(times);
  if (plen > 0 && k > (double)(R_XLEN_T_MAX / plen)) cyclo_refuse_too_long(who);
  return cyclo_new(parent, times, each, cls);
}

SEXP set_but_names(SEXP tag, SEXP value, void *to) {
  if (tag != R_NamesSymbol) Rf_setAttrib(static_cast<SEXP>(to), tag, value);
  return nullptr;
}

// An object of length n: whole periods of each-fold runs, the last period
// cut.
SEXP cut_object(SEXP parent, SEXP each, double n, R_altrep_class_t cls, const char *who) {
  if (n > (double)R_XLEN_T_MAX) cyclo_refuse_too_long(who);
  // rep() repeats an empty x as one NA of its type (NULL in a list, 00 in
  // raw, "" among the names), by R's own lengthening; the NA gets x's other
  // attributes, so that it stands for x as a pattern.
  SEXP from = parent;
  if (XLENGTH(parent) == 0 && n > 0) {
    parent = PROTECT(Rf_xlengthgets(parent, 1));
    cyclo_map_attrib(from, set_but_names, parent);
    if (Rf_isS4(from)) parent = Rf_asS4(parent, TRUE, 0);
    UNPROTECT(1);
  }
  PROTECT(parent);
  SEXP record = PROTECT(cyclo_record_cut(each, n));
  SEXP x = assemble(parent, from, record, cls);
  UNPROTECT(2);
  return x;
}

}  // namespace

R_altrep_class_t cyclo_class_for(SEXP parent, const char *who) {
  cyclo_refuse_negative(parent, who);
  const cyclo_class_entry *c = cyclo_class_for_type(TYPEOF(parent));
  if (!c) Rf_error("%s: unsupported type '%s'", who, Rf_type2char(TYPEOF(parent)));
  return *c->cls;
}

void cyclo_refuse_count(const char *who, const char *what) {
  Rf_error("%s: '%s' must be a positive integer", who, what);
}

void cyclo_refuse_too_long(const char *who) {
  Rf_error("%s: result would exceed the maximum vector length", who);
}

double cyclo_checked_length(SEXP v, const char *who) { return checked_length(v, who); }

SEXP cyclo_checked_count(SEXP v, const char *who, const char *what) {
  return checked_count(v, who, what);
}

// A vector whose length is negative is corrupt (a damaged stream can make
// one of R's compact sequences): every period would be negative.
void cyclo_refuse_negative(SEXP parent, const char *who) {
  if (Rf_isVector(parent) && XLENGTH(parent) < 0)
    Rf_error("%s: 'x' has a negative length, so it is malformed", who);
}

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
  SEXP record = PROTECT(cyclo_record_whole(times, each));
  SEXP x = assemble(parent, parent, record, cls);
  UNPROTECT(1);
  return x;
}

SEXP cyclo_reshape(SEXP x, SEXP parent, bool build_parent) {
  SEXP record = PROTECT(cyclo_record_like(cyclo_record(x)));
  SEXP y = assemble(parent, parent, record, cyclo_class_for(parent, "cyclo_reshape"), build_parent);
  UNPROTECT(1);
  return y;
}

SEXP cyclo_rebuild(SEXP parent, SEXP record, R_altrep_class_t cls) {
  return bare_object(parent, record, cls);
}

SEXP cyclo_bare(SEXP parent, R_xlen_t each, R_xlen_t length) {
  // plen * each is formed only once it is known to be at most the length.
  R_xlen_t plen = XLENGTH(parent);
  bool whole = plen > 0 && length / each >= plen && length % (plen * each) == 0;
  SEXP e = PROTECT(cyclo_count_vector(each));
  SEXP record = PROTECT(whole ? cyclo_record_whole(cyclo_count_vector(length / (plen * each)), e)
                              : cyclo_record_cut(e, (double)length));
  SEXP x = bare_object(parent, record, cyclo_class_for(parent, "cyclo_bare"));
  UNPROTECT(2);
  return x;
}

SEXP cyclo_make_whole(SEXP parent, SEXP times, SEXP each) {
  times = checked_count(times, "make_cyclo", "times");
  each = checked_count(each, "make_cyclo", "each");
  SEXP x = whole_object(parent, times, each, cyclo_class_for(parent, "make_cyclo"), "make_cyclo");
  UNPROTECT(2);
  return x;
}

SEXP cyclo_make_cut(SEXP parent, SEXP each, SEXP length_out) {
  each = checked_count(each, "make_cyclo_len", "each");
  double n = checked_length(length_out, "make_cyclo_len");
  SEXP x = cut_object(parent, each, n, cyclo_class_for(parent, "make_cyclo_len"), "make_cyclo_len");
  UNPROTECT(1);
  return x;
}

// Counts beyond the integer range, as doubles; length_out NA for whole
// periods, when times counts them.
SEXP cyclo_make_wide(SEXP parent, SEXP times, SEXP each, SEXP length_out) {
  double e = wide_count(each, "each");
  bool whole =
      TYPEOF(length_out) == REALSXP && XLENGTH(length_out) == 1 && ISNAN(REAL_ELT(length_out, 0));
  R_altrep_class_t cls = cyclo_class_for(parent, "make_cyclo_wide");
  if (whole) {
    SEXP t = PROTECT(cyclo_count_vector(wide_count(times, "times")));
    SEXP ev = PROTECT(cyclo_count_vector(e));
    SEXP x = whole_object(parent, t, ev, cls, "make_cyclo_wide");
    UNPROTECT(2);
    return x;
  }
  // A run at least as long as the object is all of it.
  double n = checked_length(length_out, "make_cyclo_wide");
  SEXP ev = PROTECT(cyclo_count_vector(std::min(e, std::max(n, 1.0))));
  SEXP x = cut_object(parent, ev, n, cls, "make_cyclo_wide");
  UNPROTECT(1);
  return x;
}

SEXP make_rep_real(SEXP parent, SEXP times) {
  if (TYPEOF(parent) != REALSXP)
    Rf_error("make_rep_real: parent must be a numeric (double) vector");
  SEXP each = PROTECT(Rf_ScalarInteger(1));
  SEXP x = cyclo_make_whole(parent, times, each);
  UNPROTECT(1);
  return x;
}

SEXP cyclo_make_runs(SEXP parent, SEXP times, SEXP each) {
  each = checked_count(each, "make_cyclo_runs", "each");
  R_altrep_class_t cls = cyclo_class_for(parent, "make_cyclo_runs");
  SEXP ends = cyclo_run_ends(parent, times, INTEGER_ELT(each, 0));
  SEXP record = PROTECT(cyclo_record_runs(ends));
  SEXP x = assemble(parent, parent, record, cls);
  UNPROTECT(2);
  return x;
}

// The .Call routines: the constructors above.
SEXP make_cyclo(SEXP parent, SEXP times, SEXP each) {
  return cyclo_make_whole(parent, times, each);
}
SEXP make_cyclo_len(SEXP parent, SEXP each, SEXP length_out) {
  return cyclo_make_cut(parent, each, length_out);
}
SEXP make_cyclo_wide(SEXP parent, SEXP times, SEXP each, SEXP length_out) {
  return cyclo_make_wide(parent, times, each, length_out);
}
SEXP make_cyclo_runs(SEXP parent, SEXP times, SEXP each) {
  return cyclo_make_runs(parent, times, each);
}
