// Written pages. R asks for a writable pointer where it only reads (x == 5,
// sort(), serialize()), so a writable view is still its pattern wherever
// the system says that no page was written; one written in a few pages is
// its pattern plus those pages. The system is asked at every answer: C code
// may write through a pointer it was handed at any time.
#include "written.h"
#include "state.h"
#include "view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

R_xlen_t stretch_total(SEXP stretches) {
  R_xlen_t n = 0;
  cyclo_each_stretch(stretches, [&](R_xlen_t, R_xlen_t len) { n += len; });
  return n;
}

}  // namespace

// Each pattern element's positions, less those on written pages: its
// positions run by run, at most one run a period longer than the stretch.
SEXP cyclo_kept(SEXP x, SEXP stretches) {
  const cyclo_shape &s = *cyclo_pattern_of(x);
  SEXP kept = PROTECT(Rf_allocVector(REALSXP, s.plen));
  double *k = REAL(kept);
  cyclo_cover c = cyclo_cover_of(s);
  for (R_xlen_t j = 0; j < s.plen; j++)
    k[j] = (double)c.whole * (double)s.each + (j < c.q    ? (double)s.each
                                               : j == c.q ? (double)c.r
                                                          : 0);
  cyclo_each_stretch(stretches, [&](R_xlen_t from, R_xlen_t len) {
    for (R_xlen_t i = from, end = from + len; i < end;) {
      R_xlen_t q = cyclo_quot(i, s.each, s.inv_each);
      R_xlen_t next = std::min(end, (q + 1) * s.each);
      k[q < s.plen ? q : cyclo_rem(q, s.plen, s.inv_plen)] -= (double)(next - i);
      i = next;
    }
  });
  UNPROTECT(1);
  return kept;
}

// Strings and list elements go in through R's setter.
SEXP cyclo_written_values(SEXP x, SEXP stretches) {
  SEXPTYPE t = TYPEOF(x);
  size_t e = cyclo_elt_bytes(t);
  SEXP out = PROTECT(Rf_allocVector(t, stretch_total(stretches)));
  if (t == STRSXP || t == VECSXP) {
    const SEXP *from = static_cast<const SEXP *>(cyclo_shape_of(x)->data);
    cyclo_setter set = cyclo_pointer_setter(out);
    R_xlen_t k = 0;
    cyclo_each_stretch(stretches, [&](R_xlen_t at, R_xlen_t len) {
      for (R_xlen_t i = at; i < at + len; i++) set(out, k++, from[i]);
    });
    UNPROTECT(1);
    return out;
  }
  const char *from = static_cast<const char *>(cyclo_shape_of(x)->data);
  char *to = static_cast<char *>(cyclo_atomic_ptr(out));
  cyclo_each_stretch(stretches, [&](R_xlen_t at, R_xlen_t len) {
    std::memcpy(to, from + at * e, len * e);
    to += len * e;
  });
  UNPROTECT(1);
  return out;
}

// Character and list elements go in through R's setter, as R assigns
// them: into the view, or into the full vector where none can be made.
void cyclo_patch(SEXP x, SEXP stretches, SEXP values) {
  SEXPTYPE t = TYPEOF(x);
  R_xlen_t k = 0;
  if (t == STRSXP || t == VECSXP) {
    cyclo_setter set = cyclo_pointer_setter(x);
    cyclo_getter get = cyclo_pointer_getter(values);
    cyclo_each_stretch(stretches, [&](R_xlen_t at, R_xlen_t len) {
      for (R_xlen_t i = at; i < at + len; i++) set(x, i, get(values, k++));
    });
    return;
  }
  void *data = cyclo_writable_view(x);
  if (!data) {
    if (cyclo_reads_pattern(x)) cyclo_expand(x, cyclo_view_refusal());
    data = const_cast<void *>(cyclo_shape_of(x)->data);
  }
  size_t e = cyclo_elt_bytes(t);
  const char *from = static_cast<const char *>(cyclo_atomic_ptr(values));
  cyclo_each_stretch(stretches, [&](R_xlen_t at, R_xlen_t len) {
    std::memcpy(static_cast<char *>(data) + at * e, from + k * e, len * e);
    k += len;
  });
}

// Strings and list elements go in through R's setter, as R assigns them,
// and y keeps its own.
bool cyclo_copy_written(SEXP y, SEXP x, SEXP stretches) {
  void *to = cyclo_writable_view(y);
  if (!to) return false;
  if (TYPEOF(x) == STRSXP || TYPEOF(x) == VECSXP) {
    const SEXP *from = static_cast<const SEXP *>(cyclo_shape_of(x)->data);
    cyclo_setter set = cyclo_pointer_setter(y);
    cyclo_each_stretch(stretches, [&](R_xlen_t at, R_xlen_t len) {
      for (R_xlen_t i = at; i < at + len; i++) set(y, i, from[i]);
    });
    return true;
  }
  size_t e = cyclo_elt_bytes(TYPEOF(x));
  const char *from = static_cast<const char *>(cyclo_shape_of(x)->data);
  cyclo_each_stretch(stretches, [&](R_xlen_t at, R_xlen_t len) {
    std::memcpy(static_cast<char *>(to) + at * e, from + at * e, len * e);
  });
  return true;
}
