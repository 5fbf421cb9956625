# The type words R uses for each served type, with a small parent holding
# an NA (or an empty string, for raw) and a zero-length one.
parents <- list(
  double = c(1.5, NA, -3, Inf),
  integer = c(3L, NA, -1L),
  logical = c(TRUE, NA, FALSE),
  complex = c(1 + 2i, NA, -1i),
  raw = as.raw(c(0, 1, 255)),
  character = c("a", NA, "ccc"),
  list = list(1, "b", NULL, list(2))
)

counts <- list(c(times = 1, each = 1), c(times = 2, each = 1),
               c(times = 1, each = 3), c(times = 3, each = 2))

# Maximum memory R used while evaluating expr, in bytes of vector cells.
vector_bytes_used <- function(expr) {
  before <- gc(reset = TRUE)["Vcells", "max used"]
  force(expr)
  (gc()["Vcells", "max used"] - before) * 8
}

# The object's own inspection line, without R's header.
cyclo_state <- function(x) {
  line <- grep(" cyclo<", capture.output(.Internal(inspect(x))), value = TRUE)[1]
  sub("^.* (cyclo<)", "\\1", line)
}
# The object's state; FALSE for anything the package did not make.
is_compact <- function(x) identical(cyclo_info(x)$state, "compact")
is_expanded <- function(x) identical(cyclo_info(x)$state, "expanded")
is_view <- function(x) identical(cyclo_info(x)$state, "view")

# Whether data pointers are views here (Linux): a read through one leaves
# the object compact.
views_here <- function() {
  x <- cyclo(as.double(1:10), times = 2e5)
  invisible(x + 0)
  is_compact(x)
}

# Objects of 2^21 elements or more (at least 2 MiB, enough for a view), one
# per type, and the rep() results they stand for.
big <- function(type, times = 2^21 / length(parents[[type]]) + 1) cyclo(parents[[type]], times = times)
big_rep <- function(type, times = 2^21 / length(parents[[type]]) + 1) rep(parents[[type]], times = times)

written_value <- list(double = 9, integer = 9L, logical = FALSE, complex = 9i, raw = as.raw(9))

# code with data pointers that build the full vector, as on a system
# without views.
without_views <- function(code) {
  op <- options(ostina.view = FALSE)
  on.exit(options(op))
  code
}

# Whether sort() takes its fast path: the object's sortedness hint (and,
# with na.last = FALSE, its NA hint).
fast_sort <- function(x, decreasing = FALSE, na.last = TRUE) {
  .Internal(sorted_fpass(x, decreasing, na.last))
}

# Objects built in `code` read a compact parent through its own methods, as
# they read one longer than the ostina.short_parent bound.
with_compact_parents <- function(code) {
  op <- options(ostina.short_parent = 0)
  on.exit(options(op))
  code
}

# Evaluates code with compact serialization on.
with_compact_serialization <- function(code) {
  op <- options(ostina.serialize = "compact")
  on.exit(options(op))
  code
}

# Evaluates the quoted call in the caller's frame and expects it to fail
# with exactly msg, naming that call (the user's, not a helper's).
expect_refused <- function(call, msg, env = parent.frame()) {
  err <- tryCatch(eval(call, env), error = identity)
  info <- deparse(call)
  expect_s3_class(err, "error")
  expect_identical(conditionMessage(err), msg, info = info)
  expect_identical(conditionCall(err), call, info = info)
}

# A stream that holds an object of class `class` with the state `state`,
# written as R writes one (format 3, XDR): the header, the ALTREP flags,
# then the class, the state and the attributes as items, each serialized on
# its own. States of plain vectors without attributes hold no symbol, so
# the items need no shared reference table.
stream_of <- function(class, state, type = 14L) {
  empty <- serialize(NULL, NULL, version = 3)
  header <- empty[seq_len(length(empty) - 4)]
  item <- function(v) serialize(v, NULL, version = 3)[-seq_along(header)]
  flags <- as.raw(c(0, 0, 0, 238)) # ALTREP_SXP
  c(header, flags, item(pairlist(as.name(class), as.name("ostina"), type)), item(state),
    item(NULL))
}

# identical(object, expected, num.eq = FALSE): doubles bit for bit, so that
# -0 is not 0, and NA not another NaN.
expect_bits <- function(object, expected, info = NULL) {
  shown <- function(v) deparse1(v, control = "digits17")
  expect(identical(object, expected, num.eq = FALSE),
         sprintf("%s is not, bit for bit, %s", shown(object), shown(expected)), info = info)
}

# valgrind (tools/valgrind.sh sets OSTINA_VALGRIND) emulates long double
# with doubles and loses NA's payload: there R's own mean() of one plain
# vector with an NA gives NA in one run and NaN in the next, so a mean's NA
# and NaN count as one.
mean_of <- function(v, ...) {
  m <- mean(v, ...)
  if (nzchar(Sys.getenv("OSTINA_VALGRIND")) && is.na(m)) NaN else m
}

# Routines of compiled code that use data pointers as C code in other
# packages does, built once a session with R CMD SHLIB (NULL where R's C
# compiler is not there):
# - read_by_pointer(x, how): a list's elements through DATAPTR_RO() (how =
#   0) or, from R 4.5, VECTOR_PTR_RO() (how = 1);
# - copy_by_pointer(x, how): a plain copy of x read through DATAPTR_RO()
#   (how = 0), DATAPTR_OR_NULL() (how = 1, NULL where it gives none) or the
#   writable DATAPTR() (how = 2, atomic types);
# - write_by_pointer(x, i, v): x[[i]] <- v[[1]] in place through REAL(),
#   INTEGER(), LOGICAL(), COMPLEX() or RAW();
# - get_region(x, i, n): n elements from position i (1-based) through
#   REAL_GET_REGION() and its kin;
# - dup(x): R's duplicate() of x;
# - last_by_pointer(x): a double vector's last element, through REAL_RO();
# - last_or_null(x): the same through DATAPTR_OR_NULL(), NULL where it
#   gives none (nothing built);
# - hold_pointer(x): x's writable pointer (REAL() and its kin), kept in an
#   external pointer that keeps x, and write_held(p, i, v): x[[i]] <-
#   v[[1]] through that pointer, however long ago it was taken;
# - hold_ro(x): x's read-only pointer (DATAPTR_RO()), kept by C code that
#   holds no reference to x (one would make R's assignment into x copy it),
#   and read_held(i): element i of that character vector or list through it;
# - ask_writable(x): asks for x's writable pointer (DATAPTR()), as C code
#   that writes strings or list elements through one does.
pointer_routines <- local({
  routines <- NULL
  function() {
    if (is.null(routines)) routines <<- build_pointer_routines()
    routines
  }
})

# The routines, in a test that needs views and R's C compiler: skipped
# where either is missing.
view_routines <- function() {
  skip_if_not(views_here(), "no views on this system")
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  r
}

pointer_reader <- function() pointer_routines()$read_by_pointer

build_pointer_routines <- function() {
  r <- file.path(R.home("bin"), "R")
  cc <- suppressWarnings(system2(r, c("CMD", "config", "CC"), stdout = TRUE, stderr = FALSE))
  if (length(cc) == 0 || !nzchar(Sys.which(strsplit(trimws(cc[1]), " ")[[1]][1]))) return(NULL)
  dir <- tempfile("reader")
  dir.create(dir)
  writeLines(c(
    "#include <string.h>",
    "#include <R.h>",
    "#include <Rinternals.h>",
    "#include <Rversion.h>",
    "SEXP read_by_pointer(SEXP x, SEXP how) {",
    "  R_xlen_t n = XLENGTH(x);",
    "  SEXP out = PROTECT(allocVector(VECSXP, n));",
    "  const SEXP *p = (const SEXP *) DATAPTR_RO(x);",
    "#if R_VERSION >= R_Version(4, 5, 0)",
    "  if (asInteger(how) == 1) p = VECTOR_PTR_RO(x);",
    "#endif",
    "  for (R_xlen_t i = 0; i < n; i++) SET_VECTOR_ELT(out, i, p[i]);",
    "  UNPROTECT(1);",
    "  return out;",
    "}",
    "static size_t elt_size(SEXP x) {",
    "  switch (TYPEOF(x)) {",
    "  case REALSXP: return sizeof(double);",
    "  case CPLXSXP: return sizeof(Rcomplex);",
    "  case RAWSXP: return 1;",
    "  case STRSXP: case VECSXP: return sizeof(SEXP);",
    "  default: return sizeof(int);",
    "  }",
    "}",
    "static void *writable(SEXP x) {",
    "  switch (TYPEOF(x)) {",
    "  case REALSXP: return REAL(x);",
    "  case INTSXP: return INTEGER(x);",
    "  case LGLSXP: return LOGICAL(x);",
    "  case CPLXSXP: return COMPLEX(x);",
    "  case RAWSXP: return RAW(x);",
    "  default: error(\"not an atomic vector\");",
    "  }",
    "}",
    "SEXP copy_by_pointer(SEXP x, SEXP how) {",
    "  int h = asInteger(how);",
    "  R_xlen_t n = XLENGTH(x);",
    "  const void *p = h == 0 ? DATAPTR_RO(x) : h == 1 ? DATAPTR_OR_NULL(x) : writable(x);",
    "  if (!p) return R_NilValue;",
    "  SEXP out = PROTECT(allocVector(TYPEOF(x), n));",
    "  const SEXP *e = (const SEXP *) p;",
    "  if (TYPEOF(x) == STRSXP)",
    "    for (R_xlen_t i = 0; i < n; i++) SET_STRING_ELT(out, i, e[i]);",
    "  else if (TYPEOF(x) == VECSXP)",
    "    for (R_xlen_t i = 0; i < n; i++) SET_VECTOR_ELT(out, i, e[i]);",
    "  else if (n > 0) memcpy(writable(out), p, n * elt_size(x));",
    "  UNPROTECT(1);",
    "  return out;",
    "}",
    "SEXP write_by_pointer(SEXP x, SEXP i, SEXP v) {",
    "  R_xlen_t k = (R_xlen_t) asReal(i) - 1;",
    "  switch (TYPEOF(x)) {",
    "  case REALSXP: REAL(x)[k] = REAL(v)[0]; break;",
    "  case INTSXP: INTEGER(x)[k] = INTEGER(v)[0]; break;",
    "  case LGLSXP: LOGICAL(x)[k] = LOGICAL(v)[0]; break;",
    "  case CPLXSXP: COMPLEX(x)[k] = COMPLEX(v)[0]; break;",
    "  case RAWSXP: RAW(x)[k] = RAW(v)[0]; break;",
    "  default: error(\"not an atomic vector\");",
    "  }",
    "  return x;",
    "}",
    "SEXP get_region(SEXP x, SEXP i, SEXP n) {",
    "  R_xlen_t from = (R_xlen_t) asReal(i) - 1, m = (R_xlen_t) asReal(n);",
    "  SEXP out = PROTECT(allocVector(TYPEOF(x), m));",
    "  switch (TYPEOF(x)) {",
    "  case REALSXP: REAL_GET_REGION(x, from, m, REAL(out)); break;",
    "  case INTSXP: INTEGER_GET_REGION(x, from, m, INTEGER(out)); break;",
    "  case LGLSXP: LOGICAL_GET_REGION(x, from, m, LOGICAL(out)); break;",
    "  case CPLXSXP: COMPLEX_GET_REGION(x, from, m, COMPLEX(out)); break;",
    "  case RAWSXP: RAW_GET_REGION(x, from, m, RAW(out)); break;",
    "  default: error(\"not an atomic vector\");",
    "  }",
    "  UNPROTECT(1);",
    "  return out;",
    "}",
    "SEXP dup(SEXP x) { return duplicate(x); }",
    "SEXP last_by_pointer(SEXP x) { return ScalarReal(REAL_RO(x)[XLENGTH(x) - 1]); }",
    "SEXP last_or_null(SEXP x) {",
    "  const double *p = (const double *) DATAPTR_OR_NULL(x);",
    "  return p ? ScalarReal(p[XLENGTH(x) - 1]) : R_NilValue;",
    "}",
    "SEXP hold_pointer(SEXP x) { return R_MakeExternalPtr(writable(x), R_NilValue, x); }",
    "SEXP write_held(SEXP p, SEXP i, SEXP v) {",
    "  SEXP x = R_ExternalPtrProtected(p);",
    "  void *d = R_ExternalPtrAddr(p);",
    "  R_xlen_t k = (R_xlen_t) asReal(i) - 1;",
    "  switch (TYPEOF(x)) {",
    "  case REALSXP: ((double *) d)[k] = REAL(v)[0]; break;",
    "  case INTSXP: ((int *) d)[k] = INTEGER(v)[0]; break;",
    "  case LGLSXP: ((int *) d)[k] = LOGICAL(v)[0]; break;",
    "  case CPLXSXP: ((Rcomplex *) d)[k] = COMPLEX(v)[0]; break;",
    "  case RAWSXP: ((Rbyte *) d)[k] = RAW(v)[0]; break;",
    "  default: error(\"not an atomic vector\");",
    "  }",
    "  return R_NilValue;",
    "}",
    "static const SEXP *held_ro;",
    "static int held_strings;",
    "SEXP hold_ro(SEXP x) {",
    "  held_ro = (const SEXP *) DATAPTR_RO(x);",
    "  held_strings = TYPEOF(x) == STRSXP;",
    "  return R_NilValue;",
    "}",
    "SEXP read_held(SEXP i) {",
    "  SEXP e = held_ro[(R_xlen_t) asReal(i) - 1];",
    "  return held_strings ? ScalarString(e) : e;",
    "}",
    "SEXP ask_writable(SEXP x) { DATAPTR(x); return R_NilValue; }"
  ), file.path(dir, "reader.c"))
  old <- setwd(dir)
  on.exit(setwd(old))
  log <- suppressWarnings(system2(r, c("CMD", "SHLIB", "reader.c"), stdout = TRUE, stderr = TRUE))
  lib <- file.path(dir, paste0("reader", .Platform$dynlib.ext))
  if (!file.exists(lib)) stop("R CMD SHLIB failed:\n", paste(log, collapse = "\n"))
  dll <- dyn.load(lib)
  names <- c("read_by_pointer", "copy_by_pointer", "write_by_pointer", "get_region", "dup",
             "last_by_pointer", "last_or_null", "hold_pointer", "write_held", "hold_ro",
             "read_held", "ask_writable")
  stats::setNames(lapply(names, getNativeSymbolInfo, PACKAGE = dll), names)
}
