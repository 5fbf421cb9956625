// Element-wise functions over the pattern, for cyclo_map() in R: the pattern
// of a compact object whose attributes come from it, and a new object with
// its counts over another pattern.
#include "cyclo.h"

#include <cstring>

namespace {

bool is_compact_cyclo(SEXP x) { return cyclo_class_of(x) && cyclo_is_compact(x); }

struct attrib_match {
  SEXP pattern;
  int count;
};

// Stops at the first attribute other than the names that the pattern does
// not hold alike.
SEXP differs(SEXP tag, SEXP value, void *data) {
  auto *m = static_cast<attrib_match *>(data);
  if (tag == R_NamesSymbol) return nullptr;
  m->count++;
  SEXP other = Rf_getAttrib(m->pattern, tag);
  // 16: identical()'s defaults.
  return value == other || R_compute_identical(value, other, 16) ? nullptr : R_NilValue;
}

SEXP counted(SEXP tag, SEXP, void *data) {
  if (tag != R_NamesSymbol) static_cast<attrib_match *>(data)->count++;
  return nullptr;
}

// Whether position i of a and of b reads the same pattern position, for
// every i: the same pattern length, length and runs, or the same each.
bool same_counts(const cyclo_shape &a, const cyclo_shape &b) {
  if (a.plen != b.plen || a.length != b.length) return false;
  if (a.ends || b.ends)
    return a.ends && b.ends && std::memcmp(a.ends, b.ends, a.plen * sizeof(double)) == 0;
  return a.each == b.each;
}

// Whether compact x has the attributes of its pattern, its names aside.
// One set on x since it was made (in place, as R sets one on an unshared
// vector) is not in the pattern, and f(pattern) would lose it.
bool same_attributes(SEXP x, SEXP pattern) {
  attrib_match m = {pattern, 0};
  if (cyclo_map_attrib(x, differs, &m)) return false;
  int own = m.count;
  m.count = 0;
  cyclo_map_attrib(pattern, counted, &m);
  return m.count == own;
}

// The names that repeat into x's: NULL for none, the pattern of x's names
// when they are a compact object of x's counts (as a compact subset's are,
// whose pattern has no names), else nullptr.
SEXP names_pattern(SEXP x) {
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  if (names == R_NilValue) return R_NilValue;
  if (TYPEOF(names) != STRSXP || !is_compact_cyclo(names) ||
      !same_counts(*cyclo_shape_of(names), *cyclo_shape_of(x)))
    return nullptr;
  return cyclo_parent(names);
}

SEXP copy_but_names(SEXP tag, SEXP value, void *to) {
  if (tag != R_NamesSymbol) Rf_setAttrib(static_cast<SEXP>(to), tag, value);
  return nullptr;
}

}  // namespace

// The pattern with the names that repeat into x's: itself where they are
// its own.
SEXP map_pattern(SEXP x, SEXP like) {
  if (!is_compact_cyclo(x)) return R_NilValue;
  if (like != R_NilValue &&
      (!is_compact_cyclo(like) || !same_counts(*cyclo_shape_of(x), *cyclo_shape_of(like))))
    return R_NilValue;
  SEXP pattern = cyclo_parent(x), names = names_pattern(x);
  if (!names || !same_attributes(x, pattern)) return R_NilValue;
  SEXP own = Rf_getAttrib(pattern, R_NamesSymbol);
  if (own == names || R_compute_identical(own, names, 16)) return pattern;
  pattern = PROTECT(Rf_shallow_duplicate(pattern));
  Rf_setAttrib(pattern, R_NamesSymbol, names);
  UNPROTECT(1);
  return pattern;
}

SEXP map_cyclo(SEXP x, SEXP proto) {
  if (!is_compact_cyclo(x) || !is_compact_cyclo(proto))
    Rf_error("map_cyclo: 'x' and 'proto' must be compact objects of this package");
  SEXP pattern = cyclo_parent(proto);
  if (XLENGTH(pattern) != cyclo_shape_of(x)->plen)
    Rf_error("map_cyclo: 'proto' must have a pattern as long as that of 'x'");
  SEXP out = PROTECT(cyclo_reshape(x, pattern));
  cyclo_map_attrib(proto, copy_but_names, out);
  UNPROTECT(1);
  return out;
}
