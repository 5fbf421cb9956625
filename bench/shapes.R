# Views of every shape: what a compiled reader (REAL_RO() over every
# element, INTEGER_RO() or STRING_PTR_RO() for other types) leaves the
# process holding (Pss plus page tables), the object's state after, the
# time to make the view against rep(), and the scans through it against
# the same scan of the rep() result. Sourced by bench.R, which adds the
# rows; alone (R -f bench/shapes.R, with OSTINA_LIB set) it prints them.
if (!exists("shlib", mode = "function")) {
  source(file.path(Sys.getenv("OSTINA_BENCH", "bench"), "common.R"))
}

# C readers of any type's data pointer: first_any(x) asks for DATAPTR_RO(),
# scan_any(x) reads every element through REAL_RO(), INTEGER_RO() or
# STRING_PTR_RO(); trim as pointer_readers() gives it.
shape_readers <- function() {
  dll <- shlib("shapes", c(
    "#include <Rinternals.h>",
    "SEXP first_any(SEXP x) {",
    "  return R_MakeExternalPtr((void *) DATAPTR_RO(x), R_NilValue, R_NilValue);",
    "}",
    "SEXP scan_any(SEXP x) {",
    "  R_xlen_t n = XLENGTH(x);",
    "  double s = 0;",
    "  if (TYPEOF(x) == REALSXP) {",
    "    const double *p = REAL_RO(x);",
    "    for (R_xlen_t i = 0; i < n; i++) s += p[i];",
    "  } else if (TYPEOF(x) == INTSXP) {",
    "    const int *p = INTEGER_RO(x);",
    "    for (R_xlen_t i = 0; i < n; i++) s += p[i];",
    "  } else {",
    "    const SEXP *p = STRING_PTR_RO(x);",
    "    for (R_xlen_t i = 0; i < n; i++) s += (double) (size_t) p[i];",
    "  }",
    "  return ScalarReal(s);",
    "}"
  ))
  pr <- pointer_readers()
  if (is.null(dll) || is.null(pr)) return(NULL)
  list(first = getNativeSymbolInfo("first_any", dll), scan = getNativeSymbolInfo("scan_any", dll),
       trim = pr$trim)
}

# The shapes of the table: the object, its rep(), and the memory it may
# hold after a full scan (bytes, page tables not counted in the target but
# in the figure), 10^8 elements unless named.
set.seed(47)
run_len <- sample(1e4:1.9e5, 1000, TRUE)
run_val <- runif(1000)
rows_df <- data.frame(a = 1:1000, b = runif(1000))
shape_cases <- function() {
  g <- function(col, n3 = 100) {
    force(col)
    function(f) {
      if (identical(f, rep)) {
        k <- c(x = 1, y = 1000, z = 1e6)[[col]]
        v <- as.double(1:c(x = 1000, y = 1000, z = n3)[[col]])
        return(rep(rep(v, each = k), length.out = 1e6 * n3))
      }
      cyclo_grid(x = as.double(1:1000), y = as.double(1:1000), z = as.double(seq_len(n3)))[[col]]
    }
  }
  r <- function(col) {
    force(col)
    function(f) {
      if (identical(f, rep)) return(rep(rows_df[[col]], times = rep(1e5, 1000)))
      cyclo_rows(rows_df, times = rep(1e5, 1000))[[col]]
    }
  }
  list(
    list("cyclo(as.double(1:100), each = 1e6)", function(f) f(as.double(1:100), each = 1e6), 8e6),
    list("cyclo(as.double(1:10), each = 1e7)", function(f) f(as.double(1:10), each = 1e7), 1e6),
    list("10 runs of 1e7 (times = rep(1e7, 10))", function(f) f(as.double(1:10), times = rep(1e7, 10)), 1e6),
    list("1,000 runs of random lengths 10^4 to 1.9x10^5", function(f) f(run_val, times = run_len),
         0.1 * 8 * sum(run_len)),
    list("cyclo(as.double(1:10), each = 1e5, times = 100)",
         function(f) f(as.double(1:10), each = 1e5, times = 100), 8e6),
    list("cyclo_rows() of 1,000 rows x 1e5: integer a", r("a"), 40e6),
    list("cyclo_rows() of 1,000 rows x 1e5: double b", r("b"), 80e6),
    list("cyclo_grid() 1000 x 1000 x 100: x", g("x"), 1e6),
    list("cyclo_grid() 1000 x 1000 x 100: y", g("y"), 72e6),
    list("cyclo_grid() 1000 x 1000 x 100: z", g("z"), 8e6),
    list("character runs c(3e7, 4e7, 3e7)",
         function(f) f(c("low", "mid", "high"), times = c(3e7, 4e7, 3e7)), 1e6)
  )
}

# One row a shape: each measured on a fresh object after a collection, so
# that no other view holds the mappings.
shape_table <- function(rd) {
  out <- list()
  for (case in shape_cases()) {
    gc()
    gc()
    invisible(.Call(rd$trim))
    plain <- case[[2]](rep)
    t_rep <- timings(list(ours = function() invisible(case[[2]](rep))), reps = 3)[["ours"]]
    scan_plain <- timings(list(ours = function() .Call(rd$scan, plain)), reps = 3)[["ours"]]
    rm(plain)
    gc()
    invisible(.Call(rd$trim))
    mb <- process_mb()
    x <- case[[2]](cyclo)
    t0 <- now()
    invisible(.Call(rd$first, x))
    t_make <- now() - t0
    t0 <- now()
    invisible(.Call(rd$scan, x))
    t_first <- now() - t0
    grown <- process_mb() - mb
    t_second <- timings(list(ours = function() .Call(rd$scan, x)), reps = 3)[["ours"]]
    info <- cyclo_info(x)
    out[[length(out) + 1]] <- list(
      shape = case[[1]], state = state(x), plan = if (is.null(info$view)) "-" else info$view,
      tile = if (is.null(info$tile_bytes)) NA else info$tile_bytes, maps = if (is.null(info$mappings)) NA else info$mappings,
      held = grown, target = case[[3]], make = t_make / t_rep, first = t_first / scan_plain,
      second = t_second / scan_plain)
    rm(x)
  }
  out
}

# An element assignment into a character or list object of 10^8, which
# writes its page of the view: the memory it leaves held, its time, and the
# object's state.
assignment_cases <- list(
  list('s[2] <- "z", 10^8 strings', function() cyclo(c("a", "b", "c"), length.out = 1e8),
       quote(x[2] <- "z")),
  list('s[2] <- "z", character runs c(3e7, 4e7, 3e7)',
       function() cyclo(c("low", "mid", "high"), times = c(3e7, 4e7, 3e7)), quote(x[2] <- "z")),
  list("l[[4]] <- 99, a list of 10^8", function() cyclo(list(1, "b", NULL), length.out = 1e8),
       quote(x[[4]] <- 99))
)

assignment_table <- function() {
  lapply(assignment_cases, function(case) {
    gc()
    gc()
    mb <- process_mb()
    x <- case[[2]]()
    t0 <- now()
    eval(case[[3]]) # in place: x is referenced here alone
    t <- now() - t0
    list(what = case[[1]], held = process_mb() - mb, secs = t, state = state(x))
  })
}

if (!exists("shapes_in_bench")) {
  rd <- shape_readers()
  if (is.null(rd) || is.na(process_mb())) stop("needs R's C compiler and /proc")
  for (r in shape_table(rd)) {
    cat(sprintf("%-50s %-8s %-9s tile %7.2f MB, %6s maps; held %7.1f MB (<= %g MB); make %.3fx rep; scans %.2fx, %.2fx plain\n",
                r$shape, r$state, r$plan, r$tile / 1e6, format(r$maps), r$held * 2^20 / 1e6, r$target / 1e6, r$make,
                r$first, r$second))
  }
  for (r in assignment_table()) {
    cat(sprintf("%-50s %-8s held %.2f MB, %.3f s\n", r$what, r$state, r$held, r$secs))
  }
}
