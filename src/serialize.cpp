// Serialization. With options(ostina.serialize = "compact") a compact
// object is written as its pattern and counts, list(pattern, times, each)
// and for an object cut to a length or of run lengths also the length and
// the run ends; R writes the attributes, names included, itself. Otherwise,
// and always once expanded, R writes an ordinary vector: a file may be read
// where this package is not installed, and R then reads an object of an
// unknown class as a zero-length vector.
//
// A state comes from a file or a socket, so Unserialize trusts nothing:
// every field is checked before the object is built.
#include "serialize.h"
#include "construct.h"
#include "options.h"
#include "state.h"
#include "written.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool is_string(SEXP v, const char *s) {
  return TYPEOF(v) == STRSXP && XLENGTH(v) == 1 && STRING_ELT(v, 0) != NA_STRING &&
         std::strcmp(CHAR(STRING_ELT(v, 0)), s) == 0;
}

// options(ostina.serialize): "compact", or unset or "ordinary"; anything
// else is read as "ordinary", with a warning, since a mistyped "compact"
// would otherwise build and send every object in full without a word.
bool compact_wanted() {
  SEXP v = cyclo_option(cyclo_opt::serialize,
                        [](SEXP w) { return is_string(w, "compact") || is_string(w, "ordinary"); });
  return is_string(v, "compact");
}

const cyclo_class_entry &entry_of(SEXP cls) {
  for (const cyclo_class_entry &c : cyclo_classes)
    if (c.cls->ptr == cls) return c;
  Rf_error("cyclo_Unserialize: not a class of this package");
}

[[noreturn]] void malformed(const cyclo_class_entry &c, const char *fmt, ...) {
  char what[200];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(what, sizeof what, fmt, args);
  va_end(args);
  Rf_error("cyclo_Unserialize: malformed state for class '%s': %s", c.name, what);
}

const double max_length = (double)R_XLEN_T_MAX;

bool whole(double d, double from) { return d >= from && d <= max_length && d == std::floor(d); }

// times or each of an object of whole periods: one whole number >= 1.
double count_field(const cyclo_class_entry &c, SEXP v, const char *what) {
  double d = cyclo_number(v);
  if (!whole(d, 1)) malformed(c, "'%s' must be one whole number from 1 to 2^52", what);
  return d;
}

double length_field(const cyclo_class_entry &c, SEXP v) {
  double d = TYPEOF(v) == REALSXP ? cyclo_number(v) : NA_REAL;
  if (!whole(d, 0)) malformed(c, "'length' must be one double, a whole number from 0 to 2^52");
  return d;
}

// Run ends: one double per pattern element, whole, from 0 up and never
// down, the last the object's length. Copied, so that the object keeps a
// plain vector of its own.
SEXP ends_field(const cyclo_class_entry &c, SEXP v, R_xlen_t plen, double length) {
  if (TYPEOF(v) != REALSXP || XLENGTH(v) != plen)
    malformed(c, "'run ends' must be a double vector with one element for each of the pattern");
  SEXP ends = PROTECT(Rf_allocVector(REALSXP, plen));
  double *e = REAL(ends), last = 0;
  for (R_xlen_t k = 0; k < plen; k++) {
    e[k] = REAL_ELT(v, k);
    if (!whole(e[k], last)) malformed(c, "'run ends' must be whole numbers that never go down");
    last = e[k];
  }
  if (last != length) malformed(c, "the last of the 'run ends' must be the 'length'");
  UNPROTECT(1);
  return ends;
}

}  // namespace

// A view written in a few pages adds them: a sixth element,
// list(starts, lengths, values), the written stretches (starts 0-based) and
// their elements, after the length (NULL for whole periods) and the run
// ends (NULL but for run lengths).
SEXP cyclo_Serialized_state(SEXP x) {
  if (!compact_wanted()) return nullptr;
  SEXP stretches;
  cyclo_state_of(x, &stretches);
  if (!stretches) return nullptr;  // built, or written where no pattern answers
  PROTECT(stretches);
  SEXP rec = cyclo_record(x);
  cyclo_kind kind = cyclo_record_kind(rec);
  // The state's length says the kind: 3 for whole periods, 4 cut, 5 run
  // lengths, 6 written.
  R_xlen_t n = kind == cyclo_kind::whole ? 3 : kind == cyclo_kind::cut ? 4 : 5;
  bool written = Rf_xlength(stretches) > 0;
  const cyclo_shape &s = *cyclo_pattern_of(x);
  SEXP state = PROTECT(Rf_allocVector(VECSXP, written ? 6 : n));
  SET_VECTOR_ELT(state, 0, cyclo_parent(x));
  // The record's counts, as one number each (make_cyclo keeps the caller's
  // vectors, and uses their first element).
  SET_VECTOR_ELT(
      state, 1,
      kind == cyclo_kind::cut ? Rf_ScalarInteger(NA_INTEGER) : cyclo_count_vector((double)s.times));
  SET_VECTOR_ELT(state, 2, cyclo_count_vector((double)s.each));
  if (n > 3) SET_VECTOR_ELT(state, 3, cyclo_get(rec, cyclo_field::length));
  if (n > 4) SET_VECTOR_ELT(state, 4, cyclo_get(rec, cyclo_field::ends));
  if (written) {
    R_xlen_t m = XLENGTH(stretches) / 2;
    SEXP patch = Rf_allocVector(VECSXP, 3);
    SET_VECTOR_ELT(state, 5, patch);
    SEXP starts = Rf_allocVector(REALSXP, m);
    SET_VECTOR_ELT(patch, 0, starts);
    SEXP lengths = Rf_allocVector(REALSXP, m);
    SET_VECTOR_ELT(patch, 1, lengths);
    for (R_xlen_t k = 0; k < m; k++) {
      REAL(starts)[k] = REAL(stretches)[2 * k];
      REAL(lengths)[k] = REAL(stretches)[2 * k + 1];
    }
    SET_VECTOR_ELT(patch, 2, cyclo_written_values(x, stretches));
  }
  UNPROTECT(2);
  return state;
}

namespace {

// The written stretches of a state, as start, length pairs, checked
// against the object's length: whole, in order, apart, within it, and as
// many elements as the values hold, of the class's type.
SEXP patch_field(const cyclo_class_entry &c, SEXP patch, double length) {
  if (TYPEOF(patch) != VECSXP || XLENGTH(patch) != 3)
    malformed(c, "'written' must be a list of starts, lengths and values");
  SEXP starts = VECTOR_ELT(patch, 0), lengths = VECTOR_ELT(patch, 1), values = VECTOR_ELT(patch, 2);
  if (TYPEOF(starts) != REALSXP || TYPEOF(lengths) != REALSXP ||
      XLENGTH(starts) != XLENGTH(lengths) || XLENGTH(starts) == 0)
    malformed(c, "'written' starts and lengths must be double vectors of one length, not empty");
  if ((SEXPTYPE)TYPEOF(values) != c.type)
    malformed(c, "'written' values must be a %s vector", Rf_type2char(c.type));
  R_xlen_t m = XLENGTH(starts);
  SEXP stretches = PROTECT(Rf_allocVector(REALSXP, 2 * m));
  double end = 0, total = 0;
  for (R_xlen_t k = 0; k < m; k++) {
    double a = REAL(starts)[k], n = REAL(lengths)[k];
    if (!whole(a, end) || !whole(n, 1) || a + n > length)
      malformed(c,
                "'written' stretches must be whole numbers, in order, apart and within the "
                "length");
    end = a + n;
    total += n;
    REAL(stretches)[2 * k] = a;
    REAL(stretches)[2 * k + 1] = n;
  }
  if (total != (double)XLENGTH(values))
    malformed(c, "'written' values must have one element for each written position");
  UNPROTECT(1);
  return stretches;
}

}  // namespace

SEXP cyclo_Unserialize(SEXP cls, SEXP state) {
  const cyclo_class_entry &c = entry_of(cls);
  if (TYPEOF(state) != VECSXP || XLENGTH(state) < 3 || XLENGTH(state) > 6)
    malformed(c, "it must be a list of 3 to 6 elements");
  R_xlen_t n = XLENGTH(state);
  SEXP parent = VECTOR_ELT(state, 0), times = VECTOR_ELT(state, 1), each = VECTOR_ELT(state, 2);
  if ((SEXPTYPE)TYPEOF(parent) != c.type)
    malformed(c, "'pattern' must be a %s vector", Rf_type2char(c.type));
  R_xlen_t plen = XLENGTH(parent);
  if (plen < 0) malformed(c, "'pattern' has a negative length");
  // A sixth element is always the written stretches: the writer leaves
  // it out for no writes, so a NULL there is refused (patch_field()).
  bool written = n == 6;
  SEXP patch = R_NilValue;
  if (written) {
    // A written view of whole periods, a cut length or run lengths.
    patch = VECTOR_ELT(state, 5);
    n = VECTOR_ELT(state, 4) != R_NilValue ? 5 : VECTOR_ELT(state, 3) == R_NilValue ? 3 : 4;
  }
  SEXP record;
  double length;
  if (n == 3) {
    double t = count_field(c, times, "times"), e = count_field(c, each, "each");
    if (plen > 0 && t * e > (double)(R_XLEN_T_MAX / plen))
      malformed(c, "'pattern', 'times' and 'each' give more than 2^52 elements");
    SEXP tv = PROTECT(cyclo_count_vector(t));
    record = cyclo_record_whole(tv, cyclo_count_vector(e));
    UNPROTECT(1);
    length = (double)plen * t * e;
  } else if (n == 4) {
    if (TYPEOF(times) != INTSXP || XLENGTH(times) != 1 || INTEGER_ELT(times, 0) != NA_INTEGER)
      malformed(c, "'times' must be NA for an object cut to a length");
    double e = count_field(c, each, "each");
    length = length_field(c, VECTOR_ELT(state, 3));
    if (plen == 0 && length > 0) malformed(c, "'length' must be 0 for an empty 'pattern'");
    record = cyclo_record_cut(cyclo_count_vector(e), length);
  } else {
    if (cyclo_number(times) != 1 || cyclo_number(each) != 1)
      malformed(c, "'times' and 'each' must be 1 for run lengths");
    length = length_field(c, VECTOR_ELT(state, 3));
    record = cyclo_record_runs(ends_field(c, VECTOR_ELT(state, 4), plen, length));
  }
  PROTECT(record);
  SEXP stretches = written ? patch_field(c, patch, length) : R_NilValue;
  PROTECT(stretches);
  SEXP x = PROTECT(cyclo_rebuild(parent, record, *c.cls));
  if (written) cyclo_patch(x, stretches, VECTOR_ELT(patch, 2));
  UNPROTECT(3);
  return x;
}
