# The cost of R's accessors on an object whose data pointer was taken,
# against R's own compact sequence as.double(1:n) after its expansion and a
# plain vector, in one run: REAL(), REAL_RO(), XLENGTH() and REAL_ELT()
# called from C in a loop (built with R CMD SHLIB), and the R functions
# that call them once per element. Sourced by bench.R, which adds the rows
# to its element reads; alone (R -f bench/accessors.R, with OSTINA_LIB
# set) it prints them.
if (!exists("shlib", mode = "function")) {
  source(file.path(Sys.getenv("OSTINA_BENCH", "bench"), "common.R"))
}

# ns a call of accessor `which` on x: the best of `rounds` loops of k calls
# (REAL_ELT() reads positions 0, 1, ... in order, as R's loops do). The
# loop's own add and compare are counted too, on every side alike. The
# floor is an ALTREP class whose methods return what a static holds: what
# R's dispatch costs with no method's work at all.
accessor_lib <- function() {
  dll <- shlib("accessors", c(
    "#include <Rinternals.h>",
    "#include <R_ext/Altrep.h>",
    "#include <R_ext/Rdynload.h>",
    "#include <stdint.h>",
    "#include <time.h>",
    "static R_altrep_class_t floor_class;",
    "static double *floor_data;",
    "static R_xlen_t floor_len;",
    "static R_xlen_t floor_length(SEXP x) { return floor_len; }",
    "static void *floor_dataptr(SEXP x, Rboolean w) { return floor_data; }",
    "static const void *floor_or_null(SEXP x) { return floor_data; }",
    "static double floor_elt(SEXP x, R_xlen_t i) { return floor_data[i]; }",
    "SEXP floor_new(SEXP v) {",
    "  floor_data = REAL(v);",
    "  floor_len = XLENGTH(v);",
    "  return R_new_altrep(floor_class, v, R_NilValue);",
    "}",
    "void R_init_accessors(DllInfo *dll) {",
    "  floor_class = R_make_altreal_class(\"floor\", \"accessors\", dll);",
    "  R_set_altrep_Length_method(floor_class, floor_length);",
    "  R_set_altvec_Dataptr_method(floor_class, floor_dataptr);",
    "  R_set_altvec_Dataptr_or_null_method(floor_class, floor_or_null);",
    "  R_set_altreal_Elt_method(floor_class, floor_elt);",
    "}",
    "static double clock_ns(void) {",
    "  struct timespec t;",
    "  clock_gettime(CLOCK_MONOTONIC, &t);",
    "  return 1e9 * (double) t.tv_sec + (double) t.tv_nsec;",
    "}",
    "volatile uintptr_t accessor_sink;",
    "SEXP accessor_ns(SEXP x, SEXP which_, SEXP k_) {",
    "  int which = asInteger(which_);",
    "  R_xlen_t k = (R_xlen_t) asReal(k_), n = XLENGTH(x);",
    "  if (k > n) k = n;",
    "  uintptr_t acc = 0;",
    "  double sum = 0, t0 = clock_ns();",
    "  switch (which) {",
    "  case 0: for (R_xlen_t i = 0; i < k; i++) acc += (uintptr_t) REAL(x); break;",
    "  case 1: for (R_xlen_t i = 0; i < k; i++) acc += (uintptr_t) REAL_RO(x); break;",
    "  case 2: for (R_xlen_t i = 0; i < k; i++) acc += (uintptr_t) XLENGTH(x); break;",
    "  case 3: for (R_xlen_t i = 0; i < k; i++) sum += REAL_ELT(x, i); break;",
    "  }",
    "  double t = (clock_ns() - t0) / (double) k;",
    "  accessor_sink = acc + (uintptr_t) sum;",
    "  return ScalarReal(t);",
    "}",
    "SEXP take_pointer(SEXP x, SEXP writable) {",
    "  if (asLogical(writable)) REAL(x); else REAL_RO(x);",
    "  return R_NilValue;",
    "}"
  ))
  if (is.null(dll)) return(NULL)
  list(ns = getNativeSymbolInfo("accessor_ns", dll), take = getNativeSymbolInfo("take_pointer", dll),
       floor = getNativeSymbolInfo("floor_new", dll))
}

accessor_names <- c("REAL()", "REAL_RO()", "XLENGTH()", "REAL_ELT()")

# The objects of 10^7 doubles, each after its pointer was taken, and the
# accessors that leave it in that state (REAL() turns a read-only view
# writable); `copies` of each, since a call's time moves by a fraction of
# a nanosecond with where the object lies in memory, for R's own sequence
# as much as for these. Each object's state is checked, not assumed.
accessor_objects <- function(lib, len = 1e7, copies = 3) {
  take <- function(v, writable) {
    .Call(lib$take, v, writable)
    v
  }
  q <- as.double(1:1000) + 0
  sequence <- function() {
    v <- take(as.double(seq_len(len)), FALSE)
    ins <- paste(capture.output(.Internal(inspect(v))), collapse = " ")
    # R's Inspect says "(compact)" before the expansion, "(expanded)" after.
    if (!grepl(sprintf("1 : %d (expanded)", len), ins, fixed = TRUE)) stop("no expanded sequence")
    v
  }
  built <- function() {
    op <- options(ostina.view = FALSE)
    on.exit(options(op))
    take(cyclo(q, times = len / 1000), FALSE)
  }
  kinds <- list(
    `R's compact sequence, expanded` = list(make = sequence, use = 1:4, state = NA),
    `plain vector` = list(make = function() rep(q, times = len / 1000), use = 1:4, state = "plain"),
    `floor: R's dispatch alone` = list(make = function() .Call(lib$floor, rep(q, times = len / 1000)),
                                       use = 1:4, state = NA),
    `cyclo, read-only view` = list(make = function() take(cyclo(q, times = len / 1000), FALSE),
                                   use = 2:4, state = "compact", view = TRUE),
    `cyclo, writable view` = list(make = function() take(cyclo(q, times = len / 1000), TRUE),
                                  use = 1:4, state = "compact", view = TRUE),
    `cyclo, built` = list(make = built, use = 1:4, state = "expanded"))
  objs <- lapply(setNames(names(kinds), names(kinds)), function(k) {
    o <- kinds[[k]]
    o$xs <- replicate(copies, o$make(), simplify = FALSE)
    for (x in o$xs) {
      if (is.na(o$state) || identical(state(x), o$state)) next
      # A system without views builds instead: those kinds are left out.
      if (isTRUE(o$view)) return(message(k, ": no view here (", state(x), "), left out"))
      stop(k, ": ", state(x))
    }
    o
  })
  Filter(Negate(is.null), objs)
}

# ns a call: a table, one row an accessor, one column a kind of object; the
# median over its copies of each one's best of `rounds`. Each round times
# one accessor on every object in turn before the next, so that all see
# the machine alike (its clock moves by tens of percent over seconds), in
# an order drawn anew each time (the one timed first may run faster).
accessor_table <- function(lib, objs, k = 1e7, rounds = 9) {
  copies <- length(objs[[1]]$xs)
  t <- array(NA_real_, c(rounds, length(accessor_names), length(objs), copies))
  for (r in seq_len(rounds)) {
    for (a in seq_along(accessor_names)) {
      for (i in seq_len(copies)) {
        for (o in sample(seq_along(objs))) {
          if (a %in% objs[[o]]$use) t[r, a, o, i] <- .Call(lib$ns, objs[[o]]$xs[[i]], a - 1L, k)
        }
      }
    }
  }
  best <- apply(apply(t, c(2, 3, 4), min), c(1, 2), median)
  dimnames(best) <- list(accessor_names, names(objs))
  best
}

# R functions that read once per element (c(), range(), is.na(): REAL()
# and XLENGTH(), or REAL_ELT(), each element) or through one pointer
# (cumsum()), and serialize(), which asks REAL() for every element:
# seconds, the best of `rounds`, every object in turn in each round (in
# an order drawn anew), each call after gc() (a median would carry the
# noise of the allocations).
accessor_r_ops <- list(
  `c(x)` = c, `range(x)` = range, `is.na(x)` = is.na, `cumsum(x)` = cumsum,
  `serialize(x, NULL)` = function(v) serialize(v, NULL))

accessor_r_table <- function(objs, rounds = 15) {
  do.call(rbind, lapply(names(accessor_r_ops), function(op) {
    f <- accessor_r_ops[[op]]
    t <- vapply(seq_len(rounds), function(r) {
      one <- vapply(objs, function(o) 0, 0)
      for (o in sample(names(objs))) {
        gc()
        t0 <- now()
        f(objs[[o]]$xs[[1]])
        one[[o]] <- now() - t0
      }
      one
    }, numeric(length(objs)))
    data.frame(op = op, t(apply(t, 1, min)), check.names = FALSE)
  }))
}

# Both tables as text, with the targets: each call at most 1.2x R's
# compact sequence; c(), range(), is.na() and cumsum() at most 1.1x it;
# serialize() at most 1.2x the plain vector (R writes the sequence in a
# few bytes).
seq_col <- "R's compact sequence, expanded"
accessor_lines <- function(ns, rt) {
  ours <- grep("^cyclo", colnames(ns), value = TRUE)
  others <- setdiff(colnames(ns), ours)
  head <- c("R seq", "plain", "floor")
  out <- sprintf("%-11s %s | %s", "call", paste(sprintf("%8s", head), collapse = ""),
                 paste(sprintf("%25s", ours), collapse = ""))
  for (a in rownames(ns)) {
    r <- ns[a, ours] / ns[a, seq_col]
    cells <- ifelse(is.na(r), "-", sprintf("%.2f ns %.2fx %s", ns[a, ours], r,
                                           ifelse(r <= 1.2, "ok", "NO")))
    out <- c(out, sprintf("%-11s %s | %s", a, paste(sprintf("%5.2f ns", ns[a, others]), collapse = ""),
                          paste(sprintf("%25s", cells), collapse = "")))
  }
  out <- c(out, "target: each call <= 1.2x R's compact sequence", "")
  for (i in seq_len(nrow(rt))) {
    op <- rt$op[i]
    ser <- op == "serialize(x, NULL)"
    base <- if (ser) "plain vector" else seq_col
    limit <- if (ser) 1.2 else 1.1
    cols <- grep("^cyclo", names(rt), value = TRUE)
    r <- unlist(rt[i, cols]) / rt[[base]][i]
    ms <- function(col) sprintf("%.1f ms", 1e3 * rt[[col]][i])
    out <- c(out, sprintf("%-19s R seq %s, plain %s, floor %s; %s (against %s, target <= %gx)", op,
                          ms(seq_col), ms("plain vector"), ms("floor: R's dispatch alone"),
                          paste(sprintf("%s %s %.2fx %s", cols, vapply(cols, ms, ""), r,
                                        ifelse(r <= limit, "ok", "NO")), collapse = "; "),
                          if (ser) "plain" else "R seq", limit))
  }
  out
}

accessor_report <- function(lib = accessor_lib()) {
  if (is.null(lib)) return(invisible(message("no C compiler: accessors not timed")))
  objs <- accessor_objects(lib)
  ns <- accessor_table(lib, objs)
  # The read-only view turns writable at c()'s first REAL(): the R rows
  # take the other objects.
  rt <- accessor_r_table(objs[names(objs) != "cyclo, read-only view"])
  writeLines(accessor_lines(ns, rt))
  invisible(list(ns = ns, r = rt))
}

if (sys.nframe() == 0L && !exists("accessors_in_bench")) accessor_report()
