// Options the library reads, all through cyclo_option(): a value its
// reader cannot use is named in one warning a session, saying what is used
// instead, and the option is then read as unset. The warning is an
// ordinary one, raised where the option is read: handlers see it and
// options(warn = 2) makes it an error. Inside a data pointer R has its
// collector off, but a jump out restores it (R_restore_globals()), as it
// does after the library's other errors there; each reader is called
// before the state it decides on is read or changed, since a handler may
// run R code on the object meanwhile.
#include "options.h"

namespace {

struct option {
  const char *name, *instead;
};

// By cyclo_opt, with what a value that cannot be used leaves.
const option table[] = {
    {"ostina.verbose",
     "is not TRUE, FALSE, \"message\", \"warning\" or \"error\": builds are not reported"},
    {"ostina.view", "is neither TRUE nor FALSE: the default is used"},
    {"ostina.threads", "is not a whole number >= 1: the default number of threads is used"},
    {"ostina.serialize",
     "is neither \"compact\" nor \"ordinary\": objects are serialized as ordinary vectors"},
    {"ostina.short_parent", "is not a number >= 0: the default, 65536 elements, is used"},
};
constexpr int count = sizeof table / sizeof table[0];
SEXP symbols[count];
bool warned[count];

void warn(int k, SEXP value) {
  const option &o = table[k];
  warned[k] = true;  // first, so that options(warn = 2) does not bring it back
  SEXP quoted = PROTECT(Rf_lang2(Rf_install("quote"), value));
  SEXP call = PROTECT(Rf_lang2(Rf_install("deparse1"), quoted));
  SEXP text = PROTECT(Rf_eval(call, R_BaseEnv));
  Rf_warning("options(%s = %s) %s", o.name, CHAR(STRING_ELT(text, 0)), o.instead);
  UNPROTECT(3);
}

}  // namespace

SEXP cyclo_option(cyclo_opt which, bool (*usable)(SEXP)) {
  int k = static_cast<int>(which);
  if (!symbols[k]) symbols[k] = Rf_install(table[k].name);
  SEXP v = Rf_GetOption1(symbols[k]);
  if (v == R_NilValue || usable(v)) return v;
  if (!warned[k]) warn(k, v);
  return R_NilValue;
}

// Forgets which options have warned, so that a test sees each warning
// again.
SEXP option_warnings_reset() {
  for (bool &w : warned) w = false;
  return R_NilValue;
}
