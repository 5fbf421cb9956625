# Measuring and reporting, shared by bench.R, everyday.R and workers.R (sourced).
suppressPackageStartupMessages(library(ostina, lib.loc = Sys.getenv("OSTINA_LIB")))

# A plain vector: as.double(1:1000) alone is one of R's compact sequences.
p <- as.double(1:1000) + 0
n <- 1e8
full <- 8 * n # bytes of one full double vector of length n

# ---- Measuring ----

# Seconds on the wall clock, to the microsecond (proc.time() gives
# milliseconds).
now <- function() as.numeric(Sys.time())

# R grows its vector heap's collection trigger as allocations come: until it
# has grown, an op that allocates much runs collections of its own, and the
# first timings of a fresh process pay for them. Allocating and freeing 4 GB
# grows it once for all. Timings only: see footprint() for memory.
grow_heap <- function() {
  w <- double(5e8)
  rm(w)
  invisible(gc())
}

# Median seconds of `reps` timed calls of each function in `fs`, taken in
# turn so that all see the same state of the machine, each after a gc() so
# that no call pays for the garbage of the one before. A fast function is
# called `inner` times per timing so the timer's own cost does not count.
timings <- function(fs, reps = 7, inner = rep(1, length(fs))) {
  one <- function(f, k) {
    gc()
    t0 <- now()
    for (i in seq_len(k)) f()
    (now() - t0) / k
  }
  t <- vapply(seq_len(reps), function(i) unlist(Map(one, fs, inner)), numeric(length(fs)))
  setNames(apply(matrix(t, nrow = length(fs)), 1, median), names(fs))
}
timed <- function(ours, base, reps = 7, inner = c(1, 1)) {
  timings(list(ours = ours, base = base), reps, inner)
}

# What an object holds now; "plain" for anything this package did not make.
state <- function(v) {
  info <- cyclo_info(v)
  if (is.null(info)) "plain" else info$state
}

# What a user holds while op(v) runs on v = make(), in bytes: the object
# itself (what cyclo_info() counts, or object.size() of a plain vector)
# plus the peak of R's vector heap above what was in use before, op's
# result included; and v's state afterwards, measured, not assumed.
# R updates the heap's "max used" only as a collection starts, and counts
# then all it has not yet freed: in a heap grown ahead of need, op runs
# without a collection and all its garbage counts (x[-1]'s 400 MB mask,
# 400 MB buffer and 400 MB index, freed long before its 800 MB result, as
# 2 GB). Run this in an R started with R_GC_MEM_GROW=0, whose heap grows no
# further than it must: every large allocation collects first, and the
# peak is what op holds at once (1.2 GB for x[-1]).
footprint <- function(make, op) {
  v <- make()
  info <- cyclo_info(v)
  held <- if (is.null(info)) as.double(utils::object.size(v)) else info$bytes
  before <- gc(reset = TRUE)["Vcells", "max used"]
  op(v)
  peak <- (gc()["Vcells", "max used"] - before) * 8
  list(held = held, peak = peak, state = state(v))
}

# The seconds of one call of op(v) on v = make().
once <- function(make, op) {
  v <- make()
  t0 <- now()
  op(v)
  now() - t0
}

# op() on fresh objects from make() against op() on the plain vector: one
# warm-up call on a short vector (it compiles op and finds its methods),
# one call of each (which also grows R's heap to the size op needs), then
# the median seconds of `reps` timings taken in turn, each after gc(). The
# fresh objects are made before the clock starts, so whatever op does to
# one (building its full vector) never carries over to the next run; an op
# faster than 20 ms is timed over several calls.
versus <- function(make, plain, op, reps = 7) {
  op(head(plain, 1000))
  first <- c(ours = once(make, op), base = once(function() plain, op))
  k <- vapply(first, function(s) if (s >= 0.02) 1 else min(1000, ceiling(0.02 / max(s, 1e-6))), 1)
  one <- function(objects) {
    force(objects)
    gc()
    t0 <- now()
    for (o in objects) op(o)
    (now() - t0) / length(objects)
  }
  t <- vapply(seq_len(reps), function(i) {
    c(one(replicate(k[["ours"]], make(), simplify = FALSE)), one(rep(list(plain), k[["base"]])))
  }, c(0, 0))
  c(ours = median(t[1, ]), base = median(t[2, ]))
}

# Bytes R allocated for large vectors while evaluating f(): R's memory
# profiler writes a line for each, its size first (and a "new page" line,
# left out here, for each page of small vectors).
allocated <- function(f) {
  file <- tempfile()
  on.exit(unlink(file))
  utils::Rprofmem(file)
  tryCatch(f(), finally = utils::Rprofmem(NULL))
  lines <- readLines(file)
  sum(as.numeric(regmatches(lines, regexpr("^[0-9]+(?= ?:)", lines, perl = TRUE))))
}

# Bytes of R's heap that one result of f() keeps, averaged over many results
# held at once: small objects never show up in the memory profile.
retained <- function(f, k = 1000) {
  used <- function() sum(gc()[, "used"] * c(56, 8))
  keep <- vector("list", k)
  before <- used()
  for (i in seq_len(k)) keep[[i]] <- f()
  (used() - before) / k
}

# ---- Formatting ----

# The everyday results (everyday.R's, one list a row) as the columns that
# everyday_measures() (picture.R) reads.
everyday_frame <- function(results) {
  col <- function(f) vapply(results, f, 0)
  data.frame(operation = vapply(results, `[[`, "", "operation"),
             time_ours = col(function(r) r$time[["ours"]]),
             time_base = col(function(r) r$time[["base"]]),
             held_ours = col(function(r) r$ours$held), held_base = col(function(r) r$base$held),
             peak_ours = col(function(r) r$ours$peak), peak_base = col(function(r) r$base$peak))
}

secs <- function(t) sprintf("%.3g s", t)
bytes <- function(b) format(structure(b, class = "object_size"), units = "auto", standard = "SI")
power <- function(len) sprintf("10^%d", round(log10(len)))

# code with options(ostina.serialize = "compact").
with_compact <- function(code) {
  op <- options(ostina.serialize = "compact")
  on.exit(options(op))
  code
}

# ---- Data pointers ----

# The kB a line of a file of /proc gives for key ("Pss", "VmHWM"); NA
# where the system does not say.
proc_kb <- function(file, key) {
  lines <- tryCatch(readLines(file), error = function(e) character())
  line <- grep(paste0("^", key, ":"), lines, value = TRUE)
  if (length(line) == 1) as.numeric(gsub("[^0-9]", "", line)) else NA
}

# What the process holds, in MB: its proportional set size plus its page
# tables (RSS counts a page once for every mapping of it, and a view maps
# one tile many times); NA where the system does not say.
process_mb <- function() {
  (proc_kb("/proc/self/smaps_rollup", "Pss") + proc_kb("/proc/self/status", "VmPTE")) / 1024
}

# C readers of a double vector's data pointer, as other packages' compiled
# code reads one, built with R CMD SHLIB: first_by_pointer(x) asks for
# REAL_RO() and reads one element; scan_by_pointer(x) adds every element
# through it. trim_heap() hands the C heap's free pages back to the system
# (glibc), so that a result cannot land in memory a measure before it
# counted already. NULL where R's C compiler is not there.
pointer_readers <- function() {
  dll <- shlib("readers", c(
    "#include <Rinternals.h>",
    "#ifdef __GLIBC__",
    "#include <malloc.h>",
    "#endif",
    "SEXP trim_heap(void) {",
    "#ifdef __GLIBC__",
    "  malloc_trim(0);",
    "#endif",
    "  return R_NilValue;",
    "}",
    "SEXP first_by_pointer(SEXP x) { return ScalarReal(REAL_RO(x)[0]); }",
    "SEXP scan_by_pointer(SEXP x) {",
    "  const double *p = REAL_RO(x);",
    "  double s = 0;",
    "  for (R_xlen_t i = 0, n = XLENGTH(x); i < n; i++) s += p[i];",
    "  return ScalarReal(s);",
    "}"
  ))
  if (is.null(dll)) return(NULL)
  list(first = getNativeSymbolInfo("first_by_pointer", dll),
       scan = getNativeSymbolInfo("scan_by_pointer", dll),
       trim = getNativeSymbolInfo("trim_heap", dll))
}

# The library built from C source `lines` with R CMD SHLIB as `name` and
# loaded; NULL where R's C compiler is not there.
shlib <- function(name, lines) {
  dir <- tempfile(name)
  dir.create(dir)
  writeLines(lines, file.path(dir, paste0(name, ".c")))
  old <- setwd(dir)
  on.exit(setwd(old))
  suppressWarnings(system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", paste0(name, ".c")),
                           stdout = FALSE, stderr = FALSE))
  lib <- file.path(dir, paste0(name, .Platform$dynlib.ext))
  if (file.exists(lib)) dyn.load(lib)
}

# An ALTREP double vector of length n whose subset method answers at once
# with an empty vector, built with R CMD SHLIB: probe(n)[i] times what R
# does before it asks a vector for x[i] (converting the subscript: a:b
# built, x[-1]'s index made). NULL where R's C compiler is not there.
subscript_probe <- function() {
  dll <- shlib("probe", c(
    "#include <Rinternals.h>",
    "#include <R_ext/Altrep.h>",
    "#include <R_ext/Rdynload.h>",
    "static R_altrep_class_t probe_class;",
    "static R_xlen_t probe_length(SEXP x) { return (R_xlen_t) REAL_ELT(R_altrep_data1(x), 0); }",
    "static void *probe_dataptr(SEXP x, Rboolean w) { error(\"a probe has no data\"); }",
    "static SEXP probe_subset(SEXP x, SEXP i, SEXP call) { return allocVector(REALSXP, 0); }",
    "SEXP probe_new(SEXP n) { return R_new_altrep(probe_class, n, R_NilValue); }",
    "void R_init_probe(DllInfo *dll) {",
    "  probe_class = R_make_altreal_class(\"probe\", \"probe\", dll);",
    "  R_set_altrep_Length_method(probe_class, probe_length);",
    "  R_set_altvec_Dataptr_method(probe_class, probe_dataptr);",
    "  R_set_altvec_Extract_subset_method(probe_class, probe_subset);",
    "}"
  ))
  if (is.null(dll)) return(NULL)
  maker <- getNativeSymbolInfo("probe_new", dll)
  function(n) .Call(maker, as.double(n))
}
