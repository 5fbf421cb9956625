// Summaries: sum, min and max of a compact object follow from its parent;
// those of an expanded one are R's of its full vector. An object whose view
// R was handed writable answers from its parent where no page of the view
// was written, and from its parent and the pages written where they are
// few; otherwise it has no vector of its own to hand R, and R sums it
// itself, through the data pointer.
#include "summary.h"
#include "read.h"
#include "state.h"
#include "written.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// How a summary of x is answered: from its pattern alone (nothing
// written), from its pattern and the written stretches, from the full
// vector, or by R through the data pointer (too many pages written, or the
// system cannot say which).
enum class answer { pattern, patched, full, r };

answer answer_of(SEXP x, SEXP *stretches) {
  switch (cyclo_state_of(x, stretches)) {
    case cyclo_state::pattern:
    case cyclo_state::view_unwritten: return answer::pattern;
    case cyclo_state::built: return answer::full;
    case cyclo_state::view_written: return *stretches ? answer::patched : answer::r;
    default: return answer::r;
  }
}

// Parent element j of pattern s.
template <class T>
typename T::value pattern_elt(const cyclo_shape &s, R_xlen_t j) {
  return s.data ? static_cast<const typename T::value *>(s.data)[j] : T::elt(s.parent, j);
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
  cyclo_shape s = *cyclo_pattern_of(x);
  cyclo_cover c = cyclo_cover_of(s);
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

// An integer total that went through doubles as R's sum() ends one: beyond
// the double range it is an infinity, and NA when an integer NA went in.
double with_na(long double v, bool saw_na) {
  if (v > DBL_MAX) return R_PosInf;
  if (v < -DBL_MAX) return R_NegInf;
  double d = (double)v;
  return saw_na && ISNAN(d) ? NA_REAL : d;
}

// Which NaN a double sum gives. R adds in long double, on x86 in the x87
// unit, which of two NaNs keeps the one of the larger significand (quiet
// bit set), of equal ones the positive, and makes of Inf - Inf a negative
// NaN of no payload, below all others: the NaN of a sum is the largest of
// the NaNs added, in any order, so that stretches may be added in any
// order. It is worked out here, not left to the hardware, since valgrind's
// emulation of long double loses NA's payload. Elsewhere the hardware
// gives it: in R's order for an object not written, and for a written one
// in the pattern's order, then the written values' (R's where the NaN
// kept does not hang on the order).
#if (defined(__i386__) || defined(__x86_64__)) && LDBL_MANT_DIG == 64
constexpr bool x87_nans = true;
#else
constexpr bool x87_nans = false;
#endif
constexpr uint64_t nan_quiet = 0x0008000000000000ULL, nan_significand = 0x000FFFFFFFFFFFFFULL;

uint64_t bits_of(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

double double_of(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

uint64_t larger_nan(uint64_t a, uint64_t b) {
  a |= nan_quiet;
  b |= nan_quiet;
  if ((a & nan_significand) != (b & nan_significand))
    return (a & nan_significand) > (b & nan_significand) ? a : b;
  return a >> 63 ? b : a;
}

// A double sum in long double, as R's own sum() adds: NA and NaN are left
// out under na.rm, and the NaN that x87 would keep is kept.
struct real_sum {
  long double v = 0;
  bool saw_nan = false;
  uint64_t nan = 0;
  void note(uint64_t bits) {
    nan = saw_nan ? larger_nan(nan, bits) : bits | nan_quiet;
    saw_nan = true;
  }
  void add(double e, bool narm) {
    if (ISNAN(e)) {
      if (narm) return;
      note(bits_of(e));
    }
    v += e;
  }
  // Another sum, k times: 0 * Inf would make a NaN of nothing.
  void add(const real_sum &other, long double k) {
    if (k == 0) return;
    v += other.v * k;
    if (other.saw_nan) note(other.nan);
  }
  // As R's sum() ends: beyond the double range an infinity.
  double value() const {
    if (v > DBL_MAX) return R_PosInf;
    if (v < -DBL_MAX) return R_NegInf;
    double d = (double)v;
    return x87_nans && saw_nan && ISNAN(d) ? double_of(nan) : d;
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
    if (cyclo_own_pattern(s.parent, cyclo_real_class)) return real_total(s.parent, narm);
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
  cyclo_shape s = *cyclo_pattern_of(x);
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
  cyclo_cover c = cyclo_cover_of(s);
  auto add = [&](R_xlen_t from, R_xlen_t n, double k) {
    if (n > 0 && k > 0) total.add(stretch_sum(s, from, n, narm), k);
  };
  add(0, s.plen, (double)c.whole * (double)s.each);
  add(0, c.q, (double)s.each);
  add(c.q, 1, (double)c.r);
  return total;
}

// An integer total: a double past the integer range, silently, as R's own
// sum() gives it.
SEXP int_total(long double v) {
  if (v > 2147483647.0L || v < -2147483647.0L) return Rf_ScalarReal((double)v);
  return Rf_ScalarInteger((int)v);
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
  } else {
    value = int_total(v);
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
  return int_total(acc);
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
SEXP pattern_extreme(const char *fname, SEXP x, Rboolean narm) {
  cyclo_shape s = *cyclo_pattern_of(x);
  cyclo_cover c = cyclo_cover_of(s);
  SEXP target = PROTECT(s.ends        ? runs_kept(s)
                        : c.whole > 0 ? parent_slice(s, 0, s.plen)
                                      : parent_slice(s, 0, c.q + (c.r > 0)));
  SEXP value = cyclo_call_summary(fname, target, narm);
  UNPROTECT(1);
  return value;
}

// A written object: the values of the pattern elements with a position
// not written, each with its count of those positions (cyclo_kept), and
// the values of the written pages, read from the view.
template <class T, class F>
void each_patched(SEXP x, SEXP stretches, F fn) {
  using V = typename T::value;
  const cyclo_shape &s = *cyclo_pattern_of(x);
  SEXP kept = PROTECT(cyclo_kept(x, stretches));
  const double *k = REAL(kept);
  for (R_xlen_t j = 0; j < s.plen; j++)
    if (k[j] > 0) fn(pattern_elt<T>(s, j), k[j]);
  UNPROTECT(1);
  const V *v = static_cast<const V *>(cyclo_shape_of(x)->data);
  cyclo_each_stretch(stretches, [&](R_xlen_t from, R_xlen_t len) {
    for (R_xlen_t i = from; i < from + len; i++) fn(v[i], 1.0);
  });
}

SEXP patched_real_sum(SEXP x, SEXP stretches, Rboolean narm) {
  real_sum total;
  each_patched<cyclo_real_t>(x, stretches, [&](double v, double k) {
    real_sum one;
    one.add(v, narm);
    total.add(one, k);
  });
  return Rf_ScalarReal(total.value());
}

SEXP patched_int_sum(SEXP x, SEXP stretches, Rboolean narm) {
  long double acc = 0;
  bool na = false;
  auto add = [&](int v, double k) {
    if (v == NA_INTEGER)
      na = na || !narm;
    else
      acc += (long double)v * k;
  };
  if (TYPEOF(x) == LGLSXP)
    each_patched<cyclo_lgl_t>(x, stretches, add);
  else
    each_patched<cyclo_int_t>(x, stretches, add);
  return na ? Rf_ScalarInteger(NA_INTEGER) : int_total(acc);
}

// The first position of x that is not written and reads pattern element
// j, or -1: its runs period after period, each begun past the stretches
// over its start. A run tried in vain lies in stretches, so the walk takes
// at most one step a stretch.
R_xlen_t first_kept(const cyclo_shape &s, SEXP stretches, R_xlen_t j) {
  const double *st = REAL(stretches);
  R_xlen_t m = XLENGTH(stretches) / 2;
  for (R_xlen_t start = j * s.each; start < s.length; start += s.plen * s.each) {
    R_xlen_t end = std::min(start + s.each, s.length), pos = start;
    // The first stretch that ends past pos; the stretches are in order.
    R_xlen_t lo = 0, hi = m;
    while (lo < hi) {
      R_xlen_t mid = lo + (hi - lo) / 2;
      if (st[2 * mid] + st[2 * mid + 1] <= (double)pos)
        lo = mid + 1;
      else
        hi = mid;
    }
    for (R_xlen_t k = lo; k < m && st[2 * k] <= (double)pos; k++)
      pos = std::max(pos, (R_xlen_t)(st[2 * k] + st[2 * k + 1]));
    if (pos < end) return pos;
  }
  return -1;
}

// Of zeros of both signs, R's min() and max() give the first met in
// order: the sign of the first zero of x, written or not.
double first_zero(SEXP x, SEXP stretches, SEXP kept) {
  const cyclo_shape &s = *cyclo_pattern_of(x);
  R_xlen_t at = -1;
  double zero = 0;
  const double *v = static_cast<const double *>(cyclo_shape_of(x)->data);
  cyclo_each_stretch(stretches, [&](R_xlen_t from, R_xlen_t len) {
    for (R_xlen_t i = from; i < from + len && at < 0; i++)
      if (v[i] == 0) at = i, zero = v[i];
  });
  for (R_xlen_t j = 0; j < s.plen; j++) {
    double e = pattern_elt<cyclo_real_t>(s, j);
    if (e != 0 || REAL(kept)[j] <= 0) continue;
    R_xlen_t i = first_kept(s, stretches, j);
    if (i >= 0 && (at < 0 || i < at)) at = i, zero = e;
  }
  return zero;
}

// R's own min() or max() of the kept pattern elements and the written
// values, one copy each; a zero result takes the sign of x's first zero.
SEXP patched_extreme(const char *fname, SEXP x, SEXP stretches, Rboolean narm) {
  SEXP kept = PROTECT(cyclo_kept(x, stretches));
  SEXP values = PROTECT(cyclo_written_values(x, stretches));
  const cyclo_shape &s = *cyclo_pattern_of(x);
  R_xlen_t n = XLENGTH(values);
  for (R_xlen_t j = 0; j < s.plen; j++) n += REAL(kept)[j] > 0;
  SEXP target = PROTECT(Rf_allocVector(TYPEOF(x), n));
  cyclo_by_type(TYPEOF(x), [&](auto tr) {
    using T = decltype(tr);
    if constexpr (std::is_same_v<T, cyclo_real_t> || std::is_same_v<T, cyclo_int_t>) {
      auto *out = T::ptr(target);
      R_xlen_t m = 0;
      for (R_xlen_t j = 0; j < s.plen; j++)
        if (REAL(kept)[j] > 0) out[m++] = pattern_elt<T>(s, j);
      std::copy_n(T::ptr(values), XLENGTH(values), out + m);
    }
  });
  SEXP value = PROTECT(cyclo_call_summary(fname, target, narm));
  if (TYPEOF(value) == REALSXP && REAL(value)[0] == 0)
    value = Rf_ScalarReal(first_zero(x, stretches, kept));
  UNPROTECT(4);
  return value;
}

// Summary fname of x as it is answered: from its pattern (pattern()), its
// full vector, its pattern and its written stretches (patched()), or by R
// (NULL).
template <class P, class W>
SEXP answered(const char *fname, SEXP x, Rboolean narm, P pattern, W patched) {
  SEXP stretches = nullptr;
  switch (answer_of(x, &stretches)) {
    case answer::pattern: return pattern();
    case answer::full: return cyclo_call_summary(fname, cyclo_expanded(x), narm);
    case answer::patched: {
      PROTECT(stretches);
      SEXP value = patched(stretches);
      UNPROTECT(1);
      return value;
    }
    default: return nullptr;
  }
}

SEXP cyclo_extreme(const char *fname, SEXP x, Rboolean narm) {
  return answered(
      fname, x, narm, [&] { return pattern_extreme(fname, x, narm); },
      [&](SEXP stretches) { return patched_extreme(fname, x, stretches, narm); });
}

}  // namespace

// The stretches' sums stay in long double when they are scaled, so that
// the sum is rounded once: often closer to the exact sum than the plain
// vector's, added element after element.
SEXP cyclo_real_Sum(SEXP x, Rboolean narm) {
  return answered(
      "sum", x, narm,
      [&] {
        real_sum total = real_total(x, narm);
        return Rf_ScalarReal(total.value());
      },
      [&](SEXP stretches) { return patched_real_sum(x, stretches, narm); });
}

SEXP cyclo_int_Sum(SEXP x, Rboolean narm) {
  return answered(
      "sum", x, narm,
      [&] {
        const cyclo_shape *s = cyclo_pattern_of(x);
        return s->ends ? int_runs_sum(*s, narm) : int_sum_of(x, narm);
      },
      [&](SEXP stretches) { return patched_int_sum(x, stretches, narm); });
}

SEXP cyclo_lgl_Sum(SEXP x, Rboolean narm) { return cyclo_int_Sum(x, narm); }

SEXP cyclo_Min(SEXP x, Rboolean narm) { return cyclo_extreme("min", x, narm); }
SEXP cyclo_Max(SEXP x, Rboolean narm) { return cyclo_extreme("max", x, narm); }
