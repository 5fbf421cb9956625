// Telling the user when an object builds its full vector, and why, with
// options(ostina.verbose): a message, a warning or an error at that moment,
// so that the call that builds can be found. Nothing is built before the
// condition is signalled: after an error the object is as it was.
#include "verbose.h"
#include "options.h"

#include <cstdio>
#include <cstring>

namespace {

enum class telling { nothing, message, warning, error };

bool is(SEXP v, const char *s) { return std::strcmp(CHAR(STRING_ELT(v, 0)), s) == 0; }

bool usable(SEXP v) {
  if (TYPEOF(v) == LGLSXP) return XLENGTH(v) == 1 && LOGICAL_ELT(v, 0) != NA_LOGICAL;
  return TYPEOF(v) == STRSXP && XLENGTH(v) == 1 && STRING_ELT(v, 0) != NA_STRING &&
         (is(v, "message") || is(v, "warning") || is(v, "error"));
}

// options(ostina.verbose): unset or FALSE tells nothing; TRUE or "message"
// a message, "warning" a warning, "error" an error; anything else is read
// as unset, with a warning once a session.
telling wanted() {
  SEXP v = cyclo_option(cyclo_opt::verbose, usable);
  if (v == R_NilValue) return telling::nothing;
  if (TYPEOF(v) == LGLSXP) return LOGICAL_ELT(v, 0) ? telling::message : telling::nothing;
  if (is(v, "message")) return telling::message;
  return is(v, "warning") ? telling::warning : telling::error;
}

// n with a comma between groups of three digits.
void count_text(char *out, size_t size, double n) {
  char digits[32];
  int len = std::snprintf(digits, sizeof digits, "%.0f", n);
  size_t k = 0;
  for (int i = 0; i < len && k + 2 < size; i++) {
    if (i > 0 && (len - i) % 3 == 0) out[k++] = ',';
    out[k++] = digits[i];
  }
  out[k] = '\0';
}

void size_text(char *out, size_t n, double bytes) {
  if (bytes >= 1e9)
    std::snprintf(out, n, "%.1f GB", bytes / 1e9);
  else
    std::snprintf(out, n, "%.1f MB", bytes / 1e6);
}

}  // namespace

void cyclo_tell_build(SEXP x, const char *what, const char *why) {
  double length = (double)cyclo_shape_of(x)->length;
  double bytes = length * (double)cyclo_elt_bytes(TYPEOF(x));
  if (bytes < cyclo_small_bytes) return;  // built without a word
  telling how = wanted();
  if (how == telling::nothing) return;
  char count[40], size[32], text[512];
  count_text(count, sizeof count, length);
  size_text(size, sizeof size, bytes);
  const char *type = Rf_type2char(TYPEOF(x));
  std::snprintf(text, sizeof text, "ostina: %s %s object of %s elements (%s) %s: %s",
                type[0] == 'i' ? "an" : "a", type, count, size, what, why);
  if (how == telling::error) Rf_errorcall(R_NilValue, "%s", text);
  if (how == telling::warning) {
    Rf_warningcall(R_NilValue, "%s", text);
    return;
  }
  SEXP call = PROTECT(Rf_lang2(Rf_install("message"), Rf_mkString(text)));
  Rf_eval(call, R_BaseEnv);
  UNPROTECT(1);
}
