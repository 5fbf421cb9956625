// Summaries: sum, min and max of a compact object follow from its parent;
// those of an expanded one are R's of its full vector. An object that reads
// a view R may have written to has no vector of its own to hand R: R then
// sums it itself, through the data pointer.
#include "cyclo.h"

#include <algorithm>
#include <cfloat>

namespace {

// fname(x, na.rm = narm), with fname looked up from base so that a user's
// own sum, min or max is never called.
SEXP cyclo_call_summary(const char *fname, SEXP x, Rboolean narm) {
  SEXP call = PROTECT(Rf_lang3(Rf_install(fname), x, Rf_ScalarLogical(narm)));
  SET_TAG(CDDR(call), Rf_install("na.rm"));
  SEXP value = Rf_eval(call, R_BaseEnv);
  UNPROTECT(1);
  return value;
}

// fname of what a non-compact object reads: its full vector, or for a
// view, no answer (NULL).
SEXP full_summary(const char *fname, SEXP x, Rboolean narm) {
  SEXP full = cyclo_expanded(x);
  return full == R_NilValue ? nullptr : cyclo_call_summary(fname, full, narm);
}

// What an object covers of its parent: `whole` periods, then parent
// elements [0, q) `each` times apiece, then element q `r` times (r < each).
// An object of whole periods has q = r = 0.
struct cover {
  R_xlen_t whole, q, r;
};

cover cover_of(const cyclo_shape &s) {
  if (s.plen == 0) return {0, 0, 0};
  R_xlen_t runs = s.length / s.each, whole = runs / s.plen;
  return {whole, runs - whole * s.plen, s.length - runs * s.each};
}

// v without its attributes: v itself when it has none, else a shallow
// copy (for a compact parent, a compact copy). R has dispatched on the
// object's own class before it asks for a summary, and a pattern that kept
// a class (a factor or a date whose object lost its class) would be
// dispatched on again.
SEXP plain(SEXP v) {
  if (!cyclo_any_attrib(v)) return v;
  SEXP copy = PROTECT(Rf_shallow_duplicate(v));
  cyclo_clear_attrib(copy);
  UNPROTECT(1);
  return copy;
}

// Parent elements [from, from + n), as a plain vector of the parent's type
// (integer or logical for sums, double or integer for min and max), read
// as the read path reads them; the parent, plain, when that is all of it.
SEXP parent_slice(const cyclo_shape &s, R_xlen_t from, R_xlen_t n) {
  if (from == 0 && n == s.plen) return plain(s.parent);
  cyclo_shape one = s;
  one.each = 1;
  one.inv_each = 1.0;
  SEXP v = PROTECT(Rf_allocVector(TYPEOF(s.parent), n));
  switch (TYPEOF(v)) {
    case REALSXP: cyclo_fill<cyclo_real_t>(one, from, n, REAL(v)); break;
    case INTSXP: cyclo_fill<cyclo_int_t>(one, from, n, INTEGER(v)); break;
    default: cyclo_fill<cyclo_lgl_t>(one, from, n, LOGICAL(v)); break;
  }
  UNPROTECT(1);
  return v;
}

// The integer sum as terms: R's sums of stretches of the parent, put in
// `sums` (a list of three), and how many times the object holds each
// stretch. Returns the count of terms.
int int_sum_terms(SEXP x, Rboolean narm, SEXP sums, double *times) {
  cyclo_shape s = cyclo_read_shape(x);
  cover c = cover_of(s);
  int n = 0;
  auto add = [&](R_xlen_t from, R_xlen_t len, double k) {
    if (len == 0 || k == 0) return;
    SEXP slice = PROTECT(parent_slice(s, from, len));
    SET_VECTOR_ELT(sums, n, cyclo_call_summary("sum", slice, narm));
    UNPROTECT(1);
    times[n++] = k;
  };
  add(0, s.plen, (double)c.whole * (double)s.each);
  add(0, c.q, (double)s.each);
  add(c.q, 1, (double)c.r);
  return n;
}

// A double sum as R's sum() ends one: beyond the double range it is an
// infinity, and one that came out NaN is NA when an NA went into it, as x87
// arithmetic gives it (valgrind's emulation of long double loses NA's
// payload, so it is said here, not left to the hardware).
double with_na(long double v, bool saw_na) {
  if (v > DBL_MAX) return R_PosInf;
  if (v < -DBL_MAX) return R_NegInf;
  double d = (double)v;
  return saw_na && ISNAN(d) ? NA_REAL : d;
}

// A double sum in long double, as R's own sum() adds: NA and NaN are left
// out under na.rm, and whether an NA went in is kept.
struct real_sum {
  long double v = 0;
  bool saw_na = false;
  void add(double e, bool narm) {
    if (narm && ISNAN(e)) return;
    saw_na = saw_na || R_IsNA(e);
    v += e;
  }
  // Another sum, k times: 0 * Inf would make a NaN of nothing.
  void add(const real_sum &other, long double k) {
    if (k == 0) return;
    v += other.v * k;
    saw_na = saw_na || other.saw_na;
  }
};

real_sum real_total(SEXP x, bool narm);

// Parent elements [from, from + n), added in order: in place, or by
// regions from a compact parent. A whole compact parent gives its own sum:
// one of this package's in long double, another's as R's sum() gives it
// (R's compact sequences sum without reading an element).
real_sum stretch_sum(const cyclo_shape &s, R_xlen_t from, R_xlen_t n, bool narm) {
  real_sum sum;
  const double *p = static_cast<const double *>(s.data ? s.data : cyclo_real_t::or_null(s.parent));
  if (p) {
    for (R_xlen_t j = from; j < from + n; j++) sum.add(p[j], narm);
    return sum;
  }
  if (from == 0 && n == s.plen) {
    if (R_altrep_inherits(s.parent, cyclo_real_class) && cyclo_is_compact(s.parent))
      return real_total(s.parent, narm);
    SEXP values = PROTECT(plain(s.parent));
    sum.add(REAL_ELT(cyclo_call_summary("sum", values, (Rboolean)narm), 0), false);
    UNPROTECT(1);
    return sum;
  }
  double buf[512];
  for (R_xlen_t j = from, end = from + n; j < end;) {
    R_xlen_t got = REAL_GET_REGION(s.parent, j, std::min<R_xlen_t>(512, end - j), buf);
    if (got <= 0) {  // a region method that stops short
      buf[0] = REAL_ELT(s.parent, j);
      got = 1;
    }
    for (R_xlen_t k = 0; k < got; k++) sum.add(buf[k], narm);
    j += got;
  }
  return sum;
}

// The sum of compact x in long double: each stretch of the parent that x
// holds, times the times it holds it, scaled before it is rounded; for run
// lengths, each element kept times its count.
real_sum real_total(SEXP x, bool narm) {
  cyclo_shape s = cyclo_read_shape(x);
  real_sum total;
  if (s.ends) {
    for (R_xlen_t k = 0; k < s.plen; k++) {
      double count = cyclo_run_len(s, k);
      if (count == 0) continue;
      real_sum one;
      one.add(REAL_ELT(s.parent, k), narm);
      total.add(one, count);
    }
    return total;
  }
  cover c = cover_of(s);
  auto add = [&](R_xlen_t from, R_xlen_t n, double k) {
    if (n > 0 && k > 0) total.add(stretch_sum(s, from, n, narm), k);
  };
  add(0, s.plen, (double)c.whole * (double)s.each);
  add(0, c.q, (double)s.each);
  add(c.q, 1, (double)c.r);
  return total;
}

// The terms add in long double, as R's own sums do, so that an integer
// total in range is exact. An integer sum keeps its type while it fits;
// beyond the integer range it is returned as a double, with a warning.
SEXP int_sum_of(SEXP x, Rboolean narm) {
  SEXP sums = PROTECT(Rf_allocVector(VECSXP, 3));
  double times[3];
  int n = int_sum_terms(x, narm, sums, times);
  long double v = 0;
  bool is_double = false, is_na = false, saw_na = false;
  for (int i = 0; i < n; i++) {
    SEXP s = VECTOR_ELT(sums, i);
    if (TYPEOF(s) == INTSXP && INTEGER_ELT(s, 0) == NA_INTEGER) {
      is_na = true;
    } else if (TYPEOF(s) == INTSXP) {
      v += (long double)INTEGER_ELT(s, 0) * times[i];
    } else {
      is_double = true;
      saw_na = saw_na || R_IsNA(REAL_ELT(s, 0));
      v += (long double)REAL_ELT(s, 0) * times[i];
    }
  }
  // An integer NA is covered, and so is NA in base R's sum; R's own sum of
  // a stretch past the integer range is a double, and so is the total.
  SEXP value;
  if (is_na) {
    value = Rf_ScalarInteger(NA_INTEGER);
  } else if (is_double) {
    value = Rf_ScalarReal(with_na(v, saw_na));
  } else if (v > 2147483647.0L || v < -2147483647.0L) {
    value = Rf_ScalarReal((double)v);  // silently, as R's own sum()
  } else {
    value = Rf_ScalarInteger((int)v);
  }
  UNPROTECT(1);
  return value;
}

// Integer run lengths: each element of the parent that is kept, times its
// count, added in order as R's own sum() would: a double past the integer range.
SEXP int_runs_sum(const cyclo_shape &s, Rboolean narm) {
  long double acc = 0;  // exact for integer sums far beyond 2^53
  bool logical = TYPEOF(s.parent) == LGLSXP;
  for (R_xlen_t k = 0; k < s.plen; k++) {
    double count = cyclo_run_len(s, k);
    if (count == 0) continue;
    int v = logical ? LOGICAL_ELT(s.parent, k) : INTEGER_ELT(s.parent, k);
    if (v == NA_INTEGER) {
      if (narm) continue;
      return Rf_ScalarInteger(NA_INTEGER);
    }
    acc += (long double)v * count;
  }
  if (acc > 2147483647.0L || acc < -2147483647.0L) return Rf_ScalarReal((double)acc);
  return Rf_ScalarInteger((int)acc);
}

// The parent elements that run lengths keep (a count above zero), as a
// plain vector for R's own min() and max().
SEXP runs_kept(const cyclo_shape &s) {
  R_xlen_t kept = 0;
  for (R_xlen_t k = 0; k < s.plen; k++) kept += cyclo_run_len(s, k) > 0;
  // An ALTREP parent's elements may allocate.
  SEXP v = PROTECT(Rf_allocVector(TYPEOF(s.parent), kept));
  double *real = TYPEOF(v) == REALSXP ? REAL(v) : nullptr;
  int *integer = real ? nullptr : INTEGER(v);
  for (R_xlen_t k = 0, m = 0; k < s.plen; k++) {
    if (cyclo_run_len(s, k) == 0) continue;
    if (real)
      real[m++] = REAL_ELT(s.parent, k);
    else
      integer[m++] = INTEGER_ELT(s.parent, k);
  }
  UNPROTECT(1);
  return v;
}

// Min and max look at what the object covers of its parent: all of it, or
// a prefix when it holds less than one period; for run lengths, the kept
// elements.
SEXP cyclo_extreme(const char *fname, SEXP x, Rboolean narm) {
  if (!cyclo_is_compact(x)) return full_summary(fname, x, narm);
  cyclo_shape s = cyclo_read_shape(x);
  cover c = cover_of(s);
  SEXP target = PROTECT(s.ends        ? runs_kept(s)
                        : c.whole > 0 ? parent_slice(s, 0, s.plen)
                                      : parent_slice(s, 0, c.q + (c.r > 0)));
  SEXP value = cyclo_call_summary(fname, target, narm);
  UNPROTECT(1);
  return value;
}

}  // namespace

// The stretches' sums stay in long double when they are scaled, so that
// the sum is rounded once: often closer to the exact sum than the plain
// vector's, added element after element.
SEXP cyclo_real_Sum(SEXP x, Rboolean narm) {
  if (!cyclo_is_compact(x)) return full_summary("sum", x, narm);
  real_sum total = real_total(x, narm);
  return Rf_ScalarReal(with_na(total.v, total.saw_na));
}

SEXP cyclo_int_Sum(SEXP x, Rboolean narm) {
  if (!cyclo_is_compact(x)) return full_summary("sum", x, narm);
  const cyclo_shape *s = cyclo_shape_of(x);
  return s->ends ? int_runs_sum(*s, narm) : int_sum_of(x, narm);
}

SEXP cyclo_lgl_Sum(SEXP x, Rboolean narm) { return cyclo_int_Sum(x, narm); }

SEXP cyclo_Min(SEXP x, Rboolean narm) { return cyclo_extreme("min", x, narm); }
SEXP cyclo_Max(SEXP x, Rboolean narm) { return cyclo_extreme("max", x, narm); }
