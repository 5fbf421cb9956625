// The shared record and its accessors: the class registry and type table,
// the shape an object reads, and per-type access to R's vectors. Every
// file's own functions are declared in its own header.
//
// An object's data1 is its holder: an external pointer whose address is the
// shape that reads the object (below), whose tag is the record (record.h)
// and whose protected value is the parent, until the full vector is built.
// data2 is the holder of a view of the full vector (view.cpp), made at the
// first data pointer, and R_NilValue without one; a view stays data2 after
// a build, so that a pointer handed out before stays mapped.
#ifndef OSTINA_CYCLO_H
#define OSTINA_CYCLO_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Altrep.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rversion.h>

#include "compat.h"
#include "record.h"

// Class registry, written once by R_init_ostina (init.cpp).
inline R_altrep_class_t cyclo_real_class;
inline R_altrep_class_t cyclo_int_class;
inline R_altrep_class_t cyclo_lgl_class;
inline R_altrep_class_t cyclo_cplx_class;
inline R_altrep_class_t cyclo_raw_class;
inline R_altrep_class_t cyclo_str_class;
inline R_altrep_class_t cyclo_list_class;

// The type table, the one list of the types served: the seven classes with
// their names and vector types. R code keeps its own list of them
// (R/cyclo.R), which a test checks against this one (class_types()).
struct cyclo_class_entry {
  const R_altrep_class_t *cls;
  SEXPTYPE type;
  const char *name;
};
inline const cyclo_class_entry cyclo_classes[] = {
    {&cyclo_real_class, REALSXP, "cyclo_real"}, {&cyclo_int_class, INTSXP, "cyclo_int"},
    {&cyclo_lgl_class, LGLSXP, "cyclo_lgl"},    {&cyclo_cplx_class, CPLXSXP, "cyclo_cplx"},
    {&cyclo_raw_class, RAWSXP, "cyclo_raw"},    {&cyclo_str_class, STRSXP, "cyclo_str"},
    {&cyclo_list_class, VECSXP, "cyclo_list"},
};

// The entry of x's class, or nullptr for a vector of no class of these.
inline const cyclo_class_entry *cyclo_class_of(SEXP x) {
  if (!ALTREP(x)) return nullptr;
  for (const cyclo_class_entry &c : cyclo_classes)
    if (R_altrep_inherits(x, *c.cls)) return &c;
  return nullptr;
}

// The entry of vector type t, or nullptr for a type not served.
inline const cyclo_class_entry *cyclo_class_for_type(int t) {
  for (const cyclo_class_entry &c : cyclo_classes)
    if ((int)c.type == t) return &c;
  return nullptr;
}

// Sizes the library's rules share. An object under small_bytes is built
// without a view (view.cpp) and without a word under options(ostina.verbose)
// (verbose.cpp): its full vector costs little.
constexpr double cyclo_small_bytes = 1 << 20;
#define CYCLO_SMALL_TEXT "1 MiB"

// What one pass over the parent found, made at the first hint asked for:
// whether it holds no NA, and whether it never goes down or never goes up
// (both: it is constant). All false before, and for a parent whose
// elements are not in memory.
struct cyclo_scan {
  bool done, no_na, incr, decr;
};

// What the read path needs of an object, worked out once at construction:
// it lives in the raw vector of the record, and the holder's address points
// at it, so that one element costs two calls into R. Expansion keeps the
// shape, turned to read the full vector (a pattern as long as the object,
// repeated once), and lets the rest of the record go with the parent.
struct cyclo_shape {
  SEXP parent;       // the full vector once expanded
  const void *data;  // the parent's elements, where they can be read in place
  // times is the number of periods begun: the last may be cut, and then
  // plen * each * times exceeds length (and may exceed 2^63: never form it
  // unchecked).
  R_xlen_t plen, each, times, length;
  double inv_each, inv_plen;  // 1 / each and 1 / plen, to divide by multiplying
  // The stretch [lo, lo + span) that the last element read fell in, where
  // position lo + k reads parent element at + k * step: a period when each
  // is 1 (step 1), else a run (step 0). Reads in order then cost no
  // division.
  R_xlen_t lo, span, at, step;
  // Run lengths: ends[k] is one past the last position of run k, which
  // repeats parent element k; nullptr for repetition by times and each.
  const double *ends;
  // Whether the object reads a full vector, built or a view that a writable
  // pointer was handed out for: R's c() asks such an object for its data
  // pointer once per element, so the answer is kept here.
  bool expanded;
  // Whether it reads a view of strings or list elements that R may not be
  // handed writable: R's write barrier would not see a write through it,
  // so such a view is written by Set_elt alone (pointers.h).
  bool sealed;
  // The elements of its read-only view once one is made (nullptr before),
  // which a read-only pointer is from then on.
  const void *view;
  // What one pass over the parent found, for the hints (hints.cpp).
  cyclo_scan scan;
  // What the record was made as: whole periods, cut, run lengths.
  cyclo_kind kind;
};

// The kind a record was made as, which its shape stores.
inline cyclo_kind cyclo_record_kind(SEXP record) {
  return reinterpret_cast<const cyclo_shape *>(RAW(cyclo_get(record, cyclo_field::shape)))->kind;
}

// Record accessors. The holder's address is the shape that reads; it is
// the record's own while the object reads its pattern, and one over the
// full vector or the view after (state.h). Whether x reads its pattern,
// and whether it is built, are told here without the system.
inline cyclo_shape *cyclo_shape_of(SEXP x) {
  return static_cast<cyclo_shape *>(R_ExternalPtrAddr(R_altrep_data1(x)));
}
inline bool cyclo_reads_pattern(SEXP x) { return !cyclo_shape_of(x)->expanded; }
inline SEXP cyclo_view(SEXP x) { return R_altrep_data2(x); }
inline SEXP cyclo_holder(SEXP x) { return R_altrep_data1(x); }
inline SEXP cyclo_record(SEXP x) { return R_ExternalPtrTag(cyclo_holder(x)); }
inline SEXP cyclo_expanded(SEXP x) { return cyclo_get(cyclo_record(x), cyclo_field::full); }
inline bool cyclo_is_built(SEXP x) { return cyclo_expanded(x) != R_NilValue; }
inline SEXP cyclo_parent(SEXP x) { return R_ExternalPtrProtected(cyclo_holder(x)); }
// The shape of x's pattern and counts, which an object with a writable
// view keeps (its view may be written nowhere, or in a few pages); nullptr
// once the full vector is built.
inline cyclo_shape *cyclo_pattern_of(SEXP x) {
  SEXP rec = cyclo_record(x);
  if (cyclo_get(rec, cyclo_field::full) != R_NilValue) return nullptr;
  return reinterpret_cast<cyclo_shape *>(RAW(cyclo_get(rec, cyclo_field::shape)));
}
inline bool cyclo_is_cut(SEXP x) { return cyclo_record_kind(cyclo_record(x)) == cyclo_kind::cut; }
// Whether x is an object of class cls that reads its pattern: the library
// reads those by their pattern, where asking for a pointer would make a
// view.
inline bool cyclo_own_pattern(SEXP x, R_altrep_class_t cls) {
  return ALTREP(x) && R_altrep_inherits(x, cls) && cyclo_reads_pattern(x);
}

// The object that a method called once per element (Length, Elt,
// Dataptr) last looked up, and its shape (read.cpp): the two calls into R
// that find a shape cost as much as such a method's own work. R's own
// classes read their fields inline; this entry makes a repeated call as
// cheap. It holds while that object lives: objects never move, only
// construction makes an object of these classes (at an address a dead one
// may have had), and it forgets the entry (cyclo_forget), as the one change
// of a live object's shape address does (a writable view).
struct cyclo_last_seen {
  SEXP x;
  cyclo_shape *s;
};
extern cyclo_last_seen cyclo_last;
cyclo_shape *cyclo_look_up(SEXP x);
inline cyclo_shape *cyclo_hot_shape(SEXP x) {
  return x == cyclo_last.x ? cyclo_last.s : cyclo_look_up(x);
}
inline void cyclo_forget(SEXP x) {
  if (cyclo_last.x == x) cyclo_last.x = nullptr;
}

// The shape of an object, by value.
inline cyclo_shape cyclo_read_shape(SEXP x) { return *cyclo_shape_of(x); }

// One integer or double number; NA for anything else.
inline double cyclo_number(SEXP v) {
  if (TYPEOF(v) == REALSXP && XLENGTH(v) == 1) return REAL_ELT(v, 0);
  if (TYPEOF(v) == INTSXP && XLENGTH(v) == 1 && INTEGER_ELT(v, 0) != NA_INTEGER)
    return INTEGER_ELT(v, 0);
  return NA_REAL;
}

// i / d for 0 <= i < 2^52 and d >= 1, given inv = 1 / d: the product is
// within one of the quotient, and one step puts it right. A multiplication
// costs a fraction of a 64-bit division.
inline R_xlen_t cyclo_quot(R_xlen_t i, R_xlen_t d, double inv) {
  R_xlen_t q = (R_xlen_t)((double)i * inv);
  R_xlen_t r = i - q * d;
  if (r < 0) return q - 1;
  return r >= d ? q + 1 : q;
}

inline R_xlen_t cyclo_rem(R_xlen_t i, R_xlen_t d, double inv) {
  return i - cyclo_quot(i, d, inv) * d;
}

// The run that holds position i: the first whose end lies beyond it. Empty
// runs end where the run before them does, so they are never found. The
// search halves without branching (a conditional move a step), which for
// reads at random costs a fraction of mispredicted branches.
inline R_xlen_t cyclo_run_of(const cyclo_shape &s, R_xlen_t i) {
  const double v = (double)i, *base = s.ends;
  for (R_xlen_t n = s.plen; n > 1; n -= n / 2) base = base[n / 2] <= v ? base + n / 2 : base;
  return (base - s.ends) + (*base <= v);
}

// The length of run k: 0 for an element its count drops.
inline double cyclo_run_len(const cyclo_shape &s, R_xlen_t k) {
  return s.ends[k] - (k > 0 ? s.ends[k - 1] : 0);
}

// What an object covers of its parent: `whole` periods, then parent
// elements [0, q) `each` times apiece, then element q `r` times (r < each).
// An object of whole periods has q = r = 0.
struct cyclo_cover {
  R_xlen_t whole, q, r;
};

inline cyclo_cover cyclo_cover_of(const cyclo_shape &s) {
  if (s.plen == 0) return {0, 0, 0};
  R_xlen_t runs = s.length / s.each, whole = runs / s.plen;
  return {whole, runs - whole * s.plen, s.length - runs * s.each};
}

// Whether the object covers at least one whole period of its parent.
inline bool cyclo_covers_period(const cyclo_shape &s) { return s.length / s.each >= s.plen; }

// The parent position that position i of the repeated vector reads.
inline R_xlen_t cyclo_map(const cyclo_shape &s, R_xlen_t i) {
  if (s.ends) return cyclo_run_of(s, i);
  R_xlen_t j = s.each == 1 ? i : cyclo_quot(i, s.each, s.inv_each);
  return j < s.plen ? j : cyclo_rem(j, s.plen, s.inv_plen);
}

// Per-type access to R vectors. `or_null` is the vector's pointer when R has
// one to give without building anything, else NULL (for a compact object
// of this library too); `ro` is its pointer, built if need be (NULL where R
// has none for the type). Character and list vectors have no region reads:
// they are read element by element.
struct cyclo_real_t {
  using value = double;
  static double elt(SEXP x, R_xlen_t i) { return REAL_ELT(x, i); }
  static bool is_na(double v) { return ISNAN(v); }
  static const double *or_null(SEXP x) {
    return cyclo_own_pattern(x, cyclo_real_class) ? nullptr : REAL_OR_NULL(x);
  }
  static const double *ro(SEXP x) { return REAL_RO(x); }
  static double *ptr(SEXP x) { return REAL(x); }
  static R_xlen_t region(SEXP x, R_xlen_t i, R_xlen_t n, double *buf) {
    return REAL_GET_REGION(x, i, n, buf);
  }
};

struct cyclo_int_t {
  using value = int;
  static int elt(SEXP x, R_xlen_t i) { return INTEGER_ELT(x, i); }
  static bool is_na(int v) { return v == NA_INTEGER; }
  static const int *or_null(SEXP x) {
    return cyclo_own_pattern(x, cyclo_int_class) ? nullptr : INTEGER_OR_NULL(x);
  }
  static const int *ro(SEXP x) { return INTEGER_RO(x); }
  static int *ptr(SEXP x) { return INTEGER(x); }
  static R_xlen_t region(SEXP x, R_xlen_t i, R_xlen_t n, int *buf) {
    return INTEGER_GET_REGION(x, i, n, buf);
  }
};

struct cyclo_lgl_t {
  using value = int;
  static int elt(SEXP x, R_xlen_t i) { return LOGICAL_ELT(x, i); }
  static bool is_na(int v) { return v == NA_LOGICAL; }
  static const int *or_null(SEXP x) {
    return cyclo_own_pattern(x, cyclo_lgl_class) ? nullptr : LOGICAL_OR_NULL(x);
  }
  static const int *ro(SEXP x) { return LOGICAL_RO(x); }
  static int *ptr(SEXP x) { return LOGICAL(x); }
  static R_xlen_t region(SEXP x, R_xlen_t i, R_xlen_t n, int *buf) {
    return LOGICAL_GET_REGION(x, i, n, buf);
  }
};

struct cyclo_cplx_t {
  using value = Rcomplex;
  static Rcomplex elt(SEXP x, R_xlen_t i) { return COMPLEX_ELT(x, i); }
  static const Rcomplex *or_null(SEXP x) {
    return cyclo_own_pattern(x, cyclo_cplx_class) ? nullptr : COMPLEX_OR_NULL(x);
  }
  static const Rcomplex *ro(SEXP x) { return COMPLEX_RO(x); }
  static Rcomplex *ptr(SEXP x) { return COMPLEX(x); }
  static R_xlen_t region(SEXP x, R_xlen_t i, R_xlen_t n, Rcomplex *buf) {
    return COMPLEX_GET_REGION(x, i, n, buf);
  }
};

struct cyclo_raw_t {
  using value = Rbyte;
  static Rbyte elt(SEXP x, R_xlen_t i) { return RAW_ELT(x, i); }
  static const Rbyte *or_null(SEXP x) {
    return cyclo_own_pattern(x, cyclo_raw_class) ? nullptr : RAW_OR_NULL(x);
  }
  static const Rbyte *ro(SEXP x) { return RAW_RO(x); }
  static Rbyte *ptr(SEXP x) { return RAW(x); }
  static R_xlen_t region(SEXP x, R_xlen_t i, R_xlen_t n, Rbyte *buf) {
    return RAW_GET_REGION(x, i, n, buf);
  }
};

struct cyclo_str_t {
  using value = SEXP;
  static SEXP elt(SEXP x, R_xlen_t i) { return STRING_ELT(x, i); }
  static bool is_na(SEXP v) { return v == NA_STRING; }
  static void set(SEXP x, R_xlen_t i, SEXP v) { SET_STRING_ELT(x, i, v); }
  static R_xlen_t region(SEXP, R_xlen_t, R_xlen_t, SEXP *) { return 0; }
  // Only an ordinary vector has a string pointer that costs nothing.
  static const SEXP *or_null(SEXP x) { return ALTREP(x) ? nullptr : STRING_PTR_RO(x); }
  static const SEXP *ro(SEXP x) { return STRING_PTR_RO(x); }
};

struct cyclo_list_t {
  using value = SEXP;
  static SEXP elt(SEXP x, R_xlen_t i) { return VECTOR_ELT(x, i); }
  static void set(SEXP x, R_xlen_t i, SEXP v) { SET_VECTOR_ELT(x, i, v); }
  static R_xlen_t region(SEXP, R_xlen_t, R_xlen_t, SEXP *) { return 0; }
  static const SEXP *or_null(SEXP x) { return cyclo_list_ptr_or_null(x); }
  static const SEXP *ro(SEXP x) { return or_null(x); }
};

// R's getter and setter of the elements of a character vector or list
// (the setter's writes the collector sees), chosen once a call.
using cyclo_getter = SEXP (*)(SEXP, R_xlen_t);
using cyclo_setter = void (*)(SEXP, R_xlen_t, SEXP);
inline cyclo_getter cyclo_pointer_getter(SEXP x) {
  return TYPEOF(x) == STRSXP ? cyclo_str_t::elt : cyclo_list_t::elt;
}
inline cyclo_setter cyclo_pointer_setter(SEXP x) {
  return TYPEOF(x) == STRSXP ? cyclo_str_t::set : cyclo_list_t::set;
}

// fn(traits) for the traits of vector type t (a list for any type not
// served: the caller has checked it).
template <class F>
auto cyclo_by_type(SEXPTYPE t, F fn) {
  switch (t) {
    case LGLSXP: return fn(cyclo_lgl_t());
    case INTSXP: return fn(cyclo_int_t());
    case REALSXP: return fn(cyclo_real_t());
    case CPLXSXP: return fn(cyclo_cplx_t());
    case RAWSXP: return fn(cyclo_raw_t());
    case STRSXP: return fn(cyclo_str_t());
    default: return fn(cyclo_list_t());
  }
}

// The elements of a plain vector of an atomic type, writable.
inline void *cyclo_atomic_ptr(SEXP v) {
  switch (TYPEOF(v)) {
    case LGLSXP: return LOGICAL(v);
    case INTSXP: return INTEGER(v);
    case REALSXP: return REAL(v);
    case CPLXSXP: return COMPLEX(v);
    default: return RAW(v);
  }
}

// The bytes of one element of vector type t.
inline size_t cyclo_elt_bytes(SEXPTYPE t) {
  return cyclo_by_type(t, [](auto tr) { return sizeof(typename decltype(tr)::value); });
}

#endif
