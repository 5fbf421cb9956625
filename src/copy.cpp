// Copies and coercions: a compact object copies and coerces into another
// compact object with the same counts, over its own parent or over the
// parent coerced once.
#include "copy.h"
#include "construct.h"
#include "state.h"
#include "verbose.h"
#include "view.h"
#include "written.h"

namespace {

bool served(int type) { return cyclo_class_for_type(type) != nullptr; }

// R copies x's attributes onto a coerced result. Base R keeps them all when
// it coerces an atomic vector to another atomic type, but only the names
// when a list is the source or the target.
SEXP other_than_names(SEXP tag, SEXP, void *) { return tag != R_NamesSymbol ? tag : nullptr; }

bool keeps_attributes(SEXP x, int type) {
  if (TYPEOF(x) != VECSXP && type != VECSXP) return true;
  return cyclo_map_attrib(x, other_than_names, nullptr) == nullptr;
}

struct coercion {
  SEXP from;
  int type;
};

SEXP coerce_body(void *data) {
  coercion *c = static_cast<coercion *>(data);
  return Rf_coerceVector(c->from, c->type);
}

SEXP refused(SEXP, void *) { return R_NilValue; }

// Coerces under a handler: any warning or error hands the coercion back to
// R, which then repeats it over the full length with the warnings and
// errors base R gives, naming its own call.
SEXP coerce_or_refuse(SEXP parent, int type) {
  coercion c = {parent, type};
  SEXP conds = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(conds, 0, Rf_mkChar("warning"));
  SET_STRING_ELT(conds, 1, Rf_mkChar("error"));
  SEXP to = R_tryCatch(coerce_body, &c, conds, refused, nullptr, nullptr, nullptr);
  UNPROTECT(1);
  return to;
}

// Whether x shows every element of its parent: an object cut short, or a
// run length of 0, leaves some out, and their coercion must not warn.
bool shows_parent(const cyclo_shape &s) {
  if (!s.ends) return cyclo_covers_period(s);
  for (R_xlen_t k = 0; k < s.plen; k++)
    if (cyclo_run_len(s, k) == 0) return false;
  return true;
}

}  // namespace

// The parent is never written in place (its holder raises its reference
// count), so a copy may share it. A deep copy of a list must own its
// elements, which C code may write in place; the parent's elements are
// shared by every period and by the original, so R copies those.
// A view written in a few pages copies as a new view of the same
// pattern, those pages copied into it: the tile and the pages.
SEXP cyclo_Duplicate(SEXP x, Rboolean deep) {
  const char *plain = "is copied into a plain vector";
  SEXP stretches;
  switch (cyclo_state_of(x, &stretches)) {
    case cyclo_state::built: return nullptr;  // built already
    case cyclo_state::pattern:
      if (deep && TYPEOF(x) == VECSXP) {
        cyclo_tell_build(x, plain, "a deep copy of a list owns its elements");
        return nullptr;
      }
      break;
    default:
      if (deep && TYPEOF(x) == VECSXP) {
        cyclo_tell_build(x, plain, "a deep copy of a list owns its elements");
        return nullptr;
      }
      if (!stretches) {
        cyclo_tell_build(x, plain,
                         "its view was written in more than " CYCLO_MOST_WRITTEN_TEXT
                         " of its elements, or where the "
                         "system cannot tell");
        return nullptr;
      }
  }
  PROTECT(stretches);
  SEXP y = PROTECT(cyclo_reshape(x, cyclo_parent(x)));
  if (Rf_xlength(stretches) > 0 && !cyclo_copy_written(y, x, stretches)) {
    cyclo_tell_build(x, plain, cyclo_view_refusal());
    y = nullptr;
  }
  UNPROTECT(2);
  return y;
}

// An atomic coercion warns once per kind whatever the length, so coercing
// a parent that x shows whole gives base R's values and warnings. A list is
// coerced element by element, and base R warns once per element of the
// full vector; a parent shown in part may warn where x would not. Those
// are coerced only when they warn of nothing.
SEXP cyclo_Coerce(SEXP x, int type) {
  if (!served(type) || !keeps_attributes(x, type) || !cyclo_compact(cyclo_state_of(x)))
    return nullptr;
  cyclo_shape s = *cyclo_pattern_of(x);
  // An object shorter than its parent costs less element by element.
  if (s.length < s.plen) return nullptr;
  bool quiet = TYPEOF(s.parent) != VECSXP && shows_parent(s);
  SEXP to = quiet ? Rf_coerceVector(s.parent, type) : coerce_or_refuse(s.parent, type);
  if (to == R_NilValue) return nullptr;
  PROTECT(to);
  // R's coercions keep the parent's attributes (a factor's class and
  // levels, say) that do not fit the new type; R gives the result x's own.
  cyclo_clear_attrib(to);
  // A number vector without attributes becomes R's deferred string, which
  // formats an element as it is first read; built for a pointer, it would
  // format the whole pattern at once.
  bool deferred =
      type == STRSXP && ALTREP(to) && (TYPEOF(s.parent) == INTSXP || TYPEOF(s.parent) == REALSXP);
  SEXP ans = cyclo_reshape(x, to, !deferred);
  UNPROTECT(1);
  return ans;
}
