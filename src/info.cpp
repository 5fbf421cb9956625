// What an object holds, for cyclo_info() in R: its state, its pattern and
// counts (enough to build it again with cyclo()), and the vectors it keeps.
#include <unordered_set>

#include "info.h"
#include "state.h"
#include "view.h"

namespace {

bool is_cyclo(SEXP x) { return cyclo_class_of(x) != nullptr; }

// Whether x is one of base R's wrappers, which R puts around a shared
// vector when an attribute is set on it (names<-, class<-, attr<-,
// structure()): the vector wrapped is its data1. R names an object's class
// only from R 4.6; before, no wrapper is recognised.
bool is_wrapper(SEXP x) {
  static const char *const names[] = {"wrap_real", "wrap_integer", "wrap_logical", "wrap_complex",
                                      "wrap_raw",  "wrap_string",  "wrap_list"};
  if (!ALTREP(x)) return false;
  cyclo_class_names cls = cyclo_altrep_class_names(x);
  if (cls.package != Rf_install("base")) return false;
  for (const char *n : names)
    if (cls.name == Rf_install(n)) return true;
  return false;
}

// The vector under any wrappers, which may nest.
SEXP unwrapped(SEXP x) {
  while (is_wrapper(x)) x = R_altrep_data1(x);
  return x;
}

// The state as cyclo_info() names it: "compact" where the values are the
// pattern's (state.h), "view" where pages of a writable view were written
// or may have been, "expanded" once built.
const char *state_name(cyclo_state s) {
  if (cyclo_compact(s)) return "compact";
  return s == cyclo_state::built ? "expanded" : "view";
}

// A length or count as R code sees one: an integer while it fits.
SEXP number(R_xlen_t n) { return cyclo_count_vector((double)n); }

// What utils::object.size() counts, on a 64-bit R: a node, a vector's
// header, and a vector's data of n units of 8 bytes, which R's classes of
// small vectors round up.
constexpr double node_bytes = 56, vector_header_bytes = 48;
double vector_bytes(R_xlen_t units) {
  static const int small[] = {0, 8, 16, 32, 32, 48, 48, 64, 64};
  return vector_header_bytes + (units > 16 ? 8.0 * units : units > 8 ? 128 : small[units]);
}
R_xlen_t units_of(R_xlen_t n, int size) { return (n * size + 7) / 8; }

double bytes_of(SEXP v);

SEXP add_attribute_bytes(SEXP, SEXP value, void *total) {
  *static_cast<double *>(total) += 2 * node_bytes + bytes_of(value);  // its node and its tag
  return nullptr;
}

// A string's distinct elements, counted once each as object.size() does.
double string_bytes(SEXP v) {
  std::unordered_set<SEXP> seen;
  double total = vector_bytes(XLENGTH(v));
  for (R_xlen_t i = 0; i < XLENGTH(v); i++) {
    SEXP c = STRING_ELT(v, i);
    // a deferred string's elements not yet made are NULL
    if (c && c != NA_STRING && seen.insert(c).second)
      total += vector_bytes(units_of(LENGTH(c) + 1, 1));
  }
  return total;
}

// The bytes of a vector of another class than this package's, counted in
// C: asking R (object.size() of an ALTREP vector's data) would put the
// other class's internals into a call, and R's wrappers refuse to be
// referenced again once a data pointer of theirs was taken. An ALTREP
// vector is counted by its two data slots, not by its length.
double bytes_of(SEXP v) {
  if (v == R_NilValue) return 0;
  if (ALTREP(v)) {
    if (cyclo_class_of(v)) return 2 * node_bytes;  // one of these inside another class
    return bytes_of(R_altrep_data1(v)) + bytes_of(R_altrep_data2(v));
  }
  double total = 0;
  R_xlen_t n = Rf_isVector(v) ? XLENGTH(v) : 0;
  switch (TYPEOF(v)) {
    case LGLSXP:
    case INTSXP: total = vector_bytes(units_of(n, 4)); break;
    case REALSXP: total = vector_bytes(n); break;
    case CPLXSXP: total = vector_bytes(2 * n); break;
    case RAWSXP: total = vector_bytes(units_of(n, 1)); break;
    case STRSXP: total = string_bytes(v); break;
    case VECSXP:
    case EXPRSXP:
      total = vector_bytes(n);
      for (R_xlen_t i = 0; i < n; i++) total += bytes_of(VECTOR_ELT(v, i));
      break;
    case LISTSXP:  // its last CDR may be a value of its own (a deferred string's state)
      for (; TYPEOF(v) == LISTSXP; v = CDR(v)) total += node_bytes + bytes_of(CAR(v));
      return total + bytes_of(v);
    default: return node_bytes;
  }
  cyclo_map_attrib(v, add_attribute_bytes, &total);
  return total;
}

}  // namespace

// NULL for a vector of no class of this package, and for R's wrappers of
// one; otherwise list(state, type, length, pattern, times, each,
// length.out, wrapped, held, mapped, pages_written, written_bytes,
// foreign_bytes, view, tile_bytes, mappings), NULL where one does not
// apply: view names the plan of a view ("periodic" or "runs"), with its
// tile's bytes and its mappings. A wrapper is described by
// the object it wraps, with wrapped TRUE. Run lengths give their counts,
// one per pattern element, as times. held lists the vectors the object
// keeps: the record and the parent, or once expanded the record alone,
// which holds the full vector; an ALTREP parent of another class, whose object.size()
// would count its full length, is counted here instead, in foreign_bytes. mapped is the
// bytes of a view's pages: its tile, and the pages written since a
// writable pointer. An object whose view was written in places is in state
// "view" and still shows its pattern; one whose written pages the system
// cannot tell shows no pattern, and its pages written are NA.
SEXP describe_cyclo(SEXP x) {
  SEXP wrapper = x;
  x = unwrapped(x);
  if (!is_cyclo(x)) return R_NilValue;
  const char *names[] = {"state",
                         "type",
                         "length",
                         "pattern",
                         "times",
                         "each",
                         "length.out",
                         "wrapped",
                         "held",
                         "mapped",
                         "pages_written",
                         "written_bytes",
                         "foreign_bytes",
                         "view",
                         "tile_bytes",
                         "mappings",
                         ""};
  SEXP info = PROTECT(Rf_mkNamed(VECSXP, names));
  if (x != wrapper) SET_VECTOR_ELT(info, 7, Rf_ScalarLogical(TRUE));
  SEXP full = cyclo_expanded(x);
  // A view that a full vector was built after stays.
  SEXP view = cyclo_view(x);
  cyclo_view_pages pages = {0, 0, 0, 0, ""};
  if (TYPEOF(view) == EXTPTRSXP) {
    pages = cyclo_view_held(view);
    double written = ISNAN(pages.written) ? 0 : pages.written * pages.page;
    SET_VECTOR_ELT(info, 9, Rf_ScalarReal(pages.tile + written));
    if (pages.maps > 0) {
      SET_VECTOR_ELT(info, 13, Rf_mkString(pages.plan));
      SET_VECTOR_ELT(info, 14, Rf_ScalarReal(pages.tile));
      SET_VECTOR_ELT(info, 15, Rf_ScalarReal(pages.maps));
    }
    if (full == R_NilValue && cyclo_view_writable(view)) {
      SET_VECTOR_ELT(info, 10, Rf_ScalarReal(pages.written));
      SET_VECTOR_ELT(info, 11, Rf_ScalarReal(pages.written * pages.page));
    }
  }
  cyclo_state state = cyclo_state_of(x);
  bool built = state == cyclo_state::built, known = !built && state != cyclo_state::view_untold;
  SET_VECTOR_ELT(info, 0, Rf_mkString(state_name(state)));
  SET_VECTOR_ELT(info, 1, Rf_mkString(Rf_type2char(TYPEOF(x))));
  SET_VECTOR_ELT(info, 2, number(cyclo_shape_of(x)->length));
  SEXP parent = cyclo_parent(x);
  bool foreign = !built && ALTREP(parent) && !is_cyclo(unwrapped(parent));
  SEXP held = Rf_allocVector(VECSXP, 2);
  SET_VECTOR_ELT(info, 8, held);
  SET_VECTOR_ELT(held, 0, cyclo_record(x));  // the full vector in it, once expanded
  if (built) {
    UNPROTECT(1);
    return info;
  }
  if (foreign)
    SET_VECTOR_ELT(info, 12, Rf_ScalarReal(bytes_of(parent)));
  else
    SET_VECTOR_ELT(held, 1, parent);
  if (!known) {
    UNPROTECT(1);
    return info;
  }
  const cyclo_shape &s = *cyclo_pattern_of(x);
  SET_VECTOR_ELT(info, 3, s.parent);
  if (s.ends) {
    SEXP counts = Rf_allocVector(REALSXP, s.plen);
    SET_VECTOR_ELT(info, 4, counts);
    double *c = REAL(counts);
    for (R_xlen_t k = 0; k < s.plen; k++) c[k] = cyclo_run_len(s, k);
    SET_VECTOR_ELT(info, 5, number(1));
  } else if (cyclo_is_cut(x)) {
    SET_VECTOR_ELT(info, 5, number(s.each));
    SET_VECTOR_ELT(info, 6, Rf_ScalarReal((double)s.length));
  } else {
    SET_VECTOR_ELT(info, 4, number(s.times));
    SET_VECTOR_ELT(info, 5, number(s.each));
  }
  UNPROTECT(1);
  return info;
}
