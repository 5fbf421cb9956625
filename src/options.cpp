// Options the library reads: a value it cannot use is named in one warning
// a session, and the option is then read as its caller says.
#include "cyclo.h"

void cyclo_option_warning(const char *name, SEXP value, const char *consequence, bool *warned) {
  if (*warned) return;
  *warned = true;  // first, so that options(warn = 2) does not bring it back
  SEXP quoted = PROTECT(Rf_lang2(Rf_install("quote"), value));
  SEXP call = PROTECT(Rf_lang2(Rf_install("deparse1"), quoted));
  SEXP text = PROTECT(Rf_eval(call, R_BaseEnv));
  Rf_warning("options(%s = %s) %s", name, CHAR(STRING_ELT(text, 0)), consequence);
  UNPROTECT(3);
}
