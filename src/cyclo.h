// Shared record, accessors and declarations of the cyclo classes.
//
// An object's data1 is its holder: an external pointer whose address is the
// object's shape (below), whose protected value is the parent and whose tag
// is the record, list(shape, times, each), the shape's raw vector and the
// counts (once expanded, the shape's raw vector alone). data2 is the full
// vector once expanded, or the holder of a view of it (view.cpp), made at
// the first data pointer; R_NilValue while compact without one. An object
// cut to a
// length (rep()'s length.out) adds that length, a double, as a fourth
// record element, and its times is NA: its shape says how many periods it
// begins. Run lengths (one count per element) add their length and then
// their cumulative run ends, and keep times and each at 1. A count beyond
// the integer range is a double.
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

// Class registry, written once by R_init_ostina.
extern R_altrep_class_t cyclo_real_class;
extern R_altrep_class_t cyclo_int_class;
extern R_altrep_class_t cyclo_lgl_class;
extern R_altrep_class_t cyclo_cplx_class;
extern R_altrep_class_t cyclo_raw_class;
extern R_altrep_class_t cyclo_str_class;
extern R_altrep_class_t cyclo_list_class;

// The seven classes with their names and vector types, for lookups.
struct cyclo_class_entry {
  const R_altrep_class_t *cls;
  SEXPTYPE type;
  const char *name;
};
extern const cyclo_class_entry cyclo_classes[7];
// The entry of x's class, or nullptr for a vector of no class of these.
const cyclo_class_entry *cyclo_class_of(SEXP x);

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
  // The elements of its read-only view once one is made (nullptr before),
  // which a read-only pointer is from then on.
  const void *view;
  // What one pass over the parent found, for the hints (hints.cpp).
  cyclo_scan scan;
};

// Record accessors. An object is compact while it reads its pattern:
// nothing built, and no writable pointer handed out (a read-only view
// leaves it compact). The holder's address is the shape that reads; it is
// the record's own while compact, and one over the full vector or the view
// after.
inline cyclo_shape *cyclo_shape_of(SEXP x) {
  return static_cast<cyclo_shape *>(R_ExternalPtrAddr(R_altrep_data1(x)));
}
inline bool cyclo_is_compact(SEXP x) { return !cyclo_shape_of(x)->expanded; }
inline SEXP cyclo_view(SEXP x) {
  SEXP d = R_altrep_data2(x);
  return TYPEOF(d) == EXTPTRSXP ? d : R_NilValue;
}
inline SEXP cyclo_expanded(SEXP x) {
  SEXP d = R_altrep_data2(x);
  return TYPEOF(d) == EXTPTRSXP ? R_NilValue : d;
}
inline SEXP cyclo_holder(SEXP x) { return R_altrep_data1(x); }
inline SEXP cyclo_record(SEXP x) { return R_ExternalPtrTag(cyclo_holder(x)); }
inline SEXP cyclo_parent(SEXP x) { return R_ExternalPtrProtected(cyclo_holder(x)); }
inline bool cyclo_is_cut(SEXP x) { return XLENGTH(cyclo_record(x)) == 4; }
// The shape of x's pattern and counts, which an object with a writable
// view keeps (its view may be written nowhere, or in a few pages); nullptr
// once the full vector is built.
inline cyclo_shape *cyclo_pattern_of(SEXP x) {
  SEXP rec = cyclo_record(x);
  return TYPEOF(rec) == VECSXP ? reinterpret_cast<cyclo_shape *>(RAW(VECTOR_ELT(rec, 0))) : nullptr;
}
// Whether x is a compact object of class cls: the library reads those by
// their pattern, where asking for a pointer would make a view.
inline bool cyclo_own_compact(SEXP x, R_altrep_class_t cls) {
  return ALTREP(x) && R_altrep_inherits(x, cls) && cyclo_is_compact(x);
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

// A count of the record: an integer, or a double beyond the integer range;
// count_vector makes one.
inline R_xlen_t cyclo_count(SEXP v) {
  return TYPEOF(v) == INTSXP ? INTEGER_ELT(v, 0) : (R_xlen_t)REAL_ELT(v, 0);
}
SEXP cyclo_count_vector(double d);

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

// Run lengths (runs.cpp): the cumulative run ends of counts, one per
// element of rep(parent, each = each); the run that holds position i; and
// the same for an element read, which keeps the run in the shape's memo.
SEXP cyclo_run_ends(SEXP parent, SEXP counts, R_xlen_t each);
R_xlen_t cyclo_run_of(const cyclo_shape &s, R_xlen_t i);
R_xlen_t cyclo_run_elt_index(cyclo_shape *s, R_xlen_t i);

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
    return cyclo_own_compact(x, cyclo_real_class) ? nullptr : REAL_OR_NULL(x);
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
    return cyclo_own_compact(x, cyclo_int_class) ? nullptr : INTEGER_OR_NULL(x);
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
    return cyclo_own_compact(x, cyclo_lgl_class) ? nullptr : LOGICAL_OR_NULL(x);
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
    return cyclo_own_compact(x, cyclo_cplx_class) ? nullptr : COMPLEX_OR_NULL(x);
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
    return cyclo_own_compact(x, cyclo_raw_class) ? nullptr : RAW_OR_NULL(x);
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

// Read path.
R_xlen_t cyclo_Length(SEXP x);
double cyclo_real_Elt(SEXP x, R_xlen_t i);
int cyclo_int_Elt(SEXP x, R_xlen_t i);
int cyclo_lgl_Elt(SEXP x, R_xlen_t i);
Rcomplex cyclo_cplx_Elt(SEXP x, R_xlen_t i);
Rbyte cyclo_raw_Elt(SEXP x, R_xlen_t i);
SEXP cyclo_str_Elt(SEXP x, R_xlen_t i);
SEXP cyclo_list_Elt(SEXP x, R_xlen_t i);
R_xlen_t cyclo_real_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, double *buf);
R_xlen_t cyclo_int_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, int *buf);
R_xlen_t cyclo_lgl_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, int *buf);
R_xlen_t cyclo_cplx_Get_region(SEXP x, R_xlen_t start, R_xlen_t n, Rcomplex *buf);

// Copies the compact positions [start, start + n) of the repeated vector
// described by `s` into buf, by runs. Also fills the full vector at
// expansion.
template <class T>
void cyclo_fill(const cyclo_shape &s, R_xlen_t start, R_xlen_t n, typename T::value *buf);

// Construction.
extern "C" attribute_visible SEXP make_cyclo(SEXP parent, SEXP times, SEXP each);
extern "C" attribute_visible SEXP make_cyclo_len(SEXP parent, SEXP each, SEXP length_out);
extern "C" attribute_visible SEXP make_rep_real(SEXP parent, SEXP times);
extern "C" attribute_visible SEXP make_cyclo_runs(SEXP parent, SEXP times, SEXP each);
extern "C" attribute_visible SEXP make_cyclo_wide(SEXP parent, SEXP times, SEXP each,
                                                  SEXP length_out);
extern "C" attribute_visible SEXP rep_compact(SEXP x, SEXP times, SEXP length_out, SEXP each,
                                              SEXP dots, SEXP how);
extern "C" attribute_visible SEXP rep_reproduced(SEXP x, SEXP call, SEXP env, SEXP reproduced);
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

// Expansion: cyclo_expand builds the full vector of compact x, which
// reads it from then on; why, for options(ostina.verbose).
void cyclo_expand(SEXP x, const char *why);
void *cyclo_Dataptr(SEXP x, Rboolean writeable);
const void *cyclo_Dataptr_or_null(SEXP x);
void cyclo_str_Set_elt(SEXP x, R_xlen_t i, SEXP v);
void cyclo_list_Set_elt(SEXP x, R_xlen_t i, SEXP v);
// Asks the kernel for huge pages over a fresh block of many megabytes.
void cyclo_advise_huge_pages(void *data, size_t bytes);

// The view of x that a writable pointer is (expand.cpp): x reads it from
// then on and keeps its pattern; nullptr, x unchanged, where none can be
// made writable.
void *cyclo_writable_view(SEXP x);

// Views (view.cpp): the holder of a new, read-only view of compact x's full
// vector, or R_NilValue where none fits or one cannot be made; the view's
// elements; whether a writable pointer was handed out, and making it
// writable (false where the system refuses); the elements of x's positions
// [from, from + n) on pages written since, each stretch handed to fn (when
// not NULL), or -1 where the system cannot say; the bytes of its tile, the
// pages written (NA where unknown) and the bytes of a page. Construction asks R to collect
// (cyclo_collect_views) once many views were made since it last did.
using cyclo_stretch_fn = void (*)(void *ctx, R_xlen_t from, R_xlen_t len);
SEXP cyclo_view_new(SEXP x);
void *cyclo_view_data(SEXP holder);
bool cyclo_view_writable(SEXP holder);
bool cyclo_view_make_writable(SEXP holder);
// Why the last view asked for was not made or made writable.
const char *cyclo_view_refusal();
R_xlen_t cyclo_view_written(SEXP holder, R_xlen_t from, R_xlen_t n, cyclo_stretch_fn fn, void *ctx);
struct cyclo_view_pages {
  double tile, written, page;
};
cyclo_view_pages cyclo_view_held(SEXP holder);
void cyclo_collect_views();
extern "C" attribute_visible SEXP view_maps();

// Written pages (written.cpp). The elements of x on pages written through a
// writable pointer: 0 for a compact object, -1 once built or where the
// system cannot say. An object written nowhere answers from its pattern;
// one written in a few pages (at most 1/8 of its elements) answers from
// its pattern and those pages, whose stretches cyclo_written_stretches
// gives as a double vector of start, length pairs (0-based), or nullptr
// for more or where unknown. cyclo_kept gives, for each pattern element,
// how many of its positions were not written (a double vector); and
// cyclo_written_values the written elements, in order, as a plain vector.
// cyclo_patch writes values at such stretches into x, through a writable
// view, or into its full vector where none can be made; cyclo_copy_written
// makes compact y, a copy of x, a view written alike, or returns false.
R_xlen_t cyclo_written_count(SEXP x);
// Calls fn(from, len) for each stretch of cyclo_written_stretches().
template <class F>
void cyclo_each_stretch(SEXP stretches, F fn) {
  const double *p = REAL(stretches);
  for (R_xlen_t k = 0; k + 1 < XLENGTH(stretches); k += 2) fn((R_xlen_t)p[k], (R_xlen_t)p[k + 1]);
}
inline bool cyclo_unwritten(SEXP x) { return cyclo_is_compact(x) || cyclo_written_count(x) == 0; }
SEXP cyclo_written_stretches(SEXP x);
SEXP cyclo_kept(SEXP x, SEXP stretches);
SEXP cyclo_written_values(SEXP x, SEXP stretches);
void cyclo_patch(SEXP x, SEXP stretches, SEXP values);
bool cyclo_copy_written(SEXP y, SEXP x, SEXP stretches);

// options(ostina.verbose) (builds.cpp): a message, warning or error that
// object x, of 1 MiB or more, builds (what: "builds its full vector") and
// why; called before anything is built.
void cyclo_tell_build(SEXP x, const char *what, const char *why);

// Threads (threads.cpp). The thread count for a fill writing `bytes`: 1 for
// a small one, else up to options(ostina.threads) (default half the cores),
// at most 2 under R CMD check and at most OMP_THREAD_LIMIT. run_blocks calls
// fn(ctx, from, len) over [0, n) in contiguous blocks of whole grains,
// handed out to the threads one at a time; fn must not call R.
using cyclo_block_fn = void (*)(void *ctx, R_xlen_t from, R_xlen_t len);
int cyclo_thread_limit();
int cyclo_threads_for(double bytes);
void cyclo_run_blocks(R_xlen_t n, int threads, R_xlen_t grain, cyclo_block_fn fn,
                      void *ctx) noexcept;
extern "C" attribute_visible SEXP thread_limit();

// Options (options.cpp). cyclo_option() reads one: its value, or
// R_NilValue where it is unset or usable() refuses it. A refused value is
// named in one ordinary warning a session for each option, with what is
// used instead (options(warn = 2) makes it an error): a reader is called
// before the state it decides on is read or changed. The reset forgets
// which have warned, for tests.
enum class cyclo_opt { verbose, view, threads, serialize, short_parent };
SEXP cyclo_option(cyclo_opt which, bool (*usable)(SEXP));
extern "C" attribute_visible SEXP option_warnings_reset();

// Copies and coercions.
SEXP cyclo_Duplicate(SEXP x, Rboolean deep);
SEXP cyclo_Coerce(SEXP x, int type);

// Subsets.
SEXP cyclo_real_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_int_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_lgl_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_cplx_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_raw_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_str_Extract_subset(SEXP x, SEXP indx, SEXP call);
SEXP cyclo_list_Extract_subset(SEXP x, SEXP indx, SEXP call);

// Summaries.
SEXP cyclo_real_Sum(SEXP x, Rboolean narm);
SEXP cyclo_int_Sum(SEXP x, Rboolean narm);
SEXP cyclo_lgl_Sum(SEXP x, Rboolean narm);
SEXP cyclo_Min(SEXP x, Rboolean narm);
SEXP cyclo_Max(SEXP x, Rboolean narm);

// Hints and inspection.
int cyclo_real_Is_sorted(SEXP x);
int cyclo_int_Is_sorted(SEXP x);
int cyclo_str_Is_sorted(SEXP x);
int cyclo_real_No_NA(SEXP x);
int cyclo_int_No_NA(SEXP x);
int cyclo_lgl_No_NA(SEXP x);
int cyclo_str_No_NA(SEXP x);
Rboolean cyclo_Inspect(SEXP x, int pre, int deep, int pvec,
                       void (*inspect_subtree)(SEXP, int, int, int));

// What an object holds (info.cpp), for cyclo_info().
extern "C" attribute_visible SEXP describe_cyclo(SEXP x);

// Element-wise functions over the pattern (map.cpp), for cyclo_map(): x's
// pattern, named as x's names repeat it, when compact x has its pattern's
// other attributes (or, with adopt, x's own over a pattern of none) and,
// unless like is NULL, like's counts (else NULL); the positions of the
// pattern elements x shows where it leaves some out; objects of x's counts
// over the pattern and attributes of compact proto, over r itself, or over
// another pattern with all its attributes; x's counts over the elements it
// shows.
extern "C" attribute_visible SEXP map_pattern(SEXP x, SEXP like, SEXP adopt);
extern "C" attribute_visible SEXP map_present(SEXP x);
extern "C" attribute_visible SEXP map_cyclo(SEXP x, SEXP proto);
extern "C" attribute_visible SEXP map_result(SEXP x, SEXP r);
extern "C" attribute_visible SEXP map_over(SEXP x, SEXP pattern, SEXP order);
extern "C" attribute_visible SEXP map_counts(SEXP x);
// The elements on the written pages of x's view (and x's pattern s with
// them), and an object of x's length written alike with other values.
extern "C" attribute_visible SEXP map_written(SEXP x, SEXP s);
extern "C" attribute_visible SEXP map_patch(SEXP out, SEXP written, SEXP values);
// The check that f is element-wise: x's last element and its shape cut
// down; the variant of a pattern; a vector at a probe's positions; and
// whether f of a probe, a, is r = f(pattern) at its positions with r's
// attributes (FALSE where it cannot tell at once).
extern "C" attribute_visible SEXP map_shape(SEXP x);
extern "C" attribute_visible SEXP map_variant(SEXP s, SEXP len, SEXP last);
extern "C" attribute_visible SEXP map_take(SEXP v, SEXP head, SEXP tail);
extern "C" attribute_visible SEXP map_agrees(SEXP a, SEXP r, SEXP head, SEXP tail);
// Both probes of compact x at once (with the values written into its view
// where written is map_written()'s), and the first of a list of probes
// whose result does not agree at once (0 for none).
extern "C" attribute_visible SEXP map_probes(SEXP x, SEXP s, SEXP written);
extern "C" attribute_visible SEXP map_agree_all(SEXP a, SEXP r, SEXP probes);
// Pairs of compact objects of the same length and other counts (pairs.cpp):
// the runs along which both read one pattern element each.
extern "C" attribute_visible SEXP map_merge(SEXP x, SEXP y);

// Serialization.
SEXP cyclo_Serialized_state(SEXP x);
SEXP cyclo_Unserialize(SEXP cls, SEXP state);

#endif
