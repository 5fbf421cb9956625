# The cost of one call of cyclo() against rep() on small inputs, as code
# that repeats short vectors in a loop pays it. Each case is timed as a
# loop of many calls, the loop's own cost taken off, the best of several
# rounds, cyclo()'s and rep()'s rounds in turn, in one run; each result is
# checked identical() to rep()'s, and compact. Sourced by bench.R, which
# adds the rows to its targets; alone (R -f bench/percall.R, with
# OSTINA_LIB set) it prints them.
if (!exists("now", mode = "function")) {
  suppressPackageStartupMessages(library(ostina, lib.loc = Sys.getenv("OSTINA_LIB")))
  now <- function() as.numeric(Sys.time())
}

# x with no class and plain counts: at most 3x rep()'s time; a class whose
# rep() method the package reproduces: at most rep()'s own time, which runs
# that method in R.
percall_cases <- list(
  list("1:3, times = 2", quote(f(1:3, times = 2)), 3),
  list("1:3, each = 2", quote(f(1:3, each = 2)), 3),
  list("1:3, times = 2, each = 2", quote(f(1:3, times = 2, each = 2)), 3),
  list("letters, length.out = 50", quote(f(letters, length.out = 50)), 3),
  list("1:3, run lengths c(2, 3, 4)", quote(f(1:3, c(2, 3, 4))), 3),
  list("c(a = 1, b = 2, c = 3), times = 2", quote(f(c(a = 1, b = 2, c = 3), times = 2)), 3),
  list("TRUE, 10", quote(f(TRUE, 10)), 3),
  list("a factor of 3, times = 2", quote(f(fac, times = 2)), 1),
  list("a Date of 3, times = 2", quote(f(day, times = 2)), 1),
  list("a POSIXct of 3, times = 2", quote(f(ct, times = 2)), 1),
  list("a difftime of 3, times = 2", quote(f(dt, times = 2)), 1)
)
percall_data <- list2env(list(
  fac = factor(c("lo", "hi", "lo")), day = as.Date("2026-03-01") + 0:2,
  ct = as.POSIXct("2026-01-01 12:00", tz = "UTC") + c(0, 60, 3600),
  dt = as.difftime(c(1.5, 90, 3), units = "mins")
))

# A compiled loop of k evaluations of expr with f bound to fun.
percall_loop <- function(expr, fun) {
  body <- substitute({
    for (i in seq_len(k)) e
    NULL
  }, list(e = expr))
  g <- as.function(c(alist(k = ), list(body)), envir = list2env(list(f = fun),
                                                                parent = percall_data))
  compiler::cmpfun(g)
}

# Seconds a call: the best of `rounds` loops of `k` calls, the empty loop's
# time taken off; the loops of all functions in turn.
percall_times <- function(loops, k = 2e4, rounds = 15) {
  empty <- percall_loop(quote(NULL), NULL)
  loops <- c(list(empty = empty), loops)
  t <- vapply(seq_len(rounds), function(r) {
    vapply(loops, function(g) {
      t0 <- now()
      g(k)
      (now() - t0) / k
    }, 0)
  }, numeric(length(loops)))
  best <- apply(t, 1, min)
  pmax(best[-1] - best[["empty"]], 0)
}

percall_table <- function() {
  do.call(rbind, lapply(percall_cases, function(case) {
    expr <- case[[2]]
    ours <- eval(expr, list2env(list(f = cyclo), parent = percall_data))
    want <- eval(expr, list2env(list(f = rep), parent = percall_data))
    # (identical() builds the object: look first)
    if (!identical(cyclo_info(ours)$state, "compact")) stop("not compact: ", case[[1]])
    if (!identical(ours, want)) stop("cyclo() differs from rep() for ", case[[1]])
    t <- percall_times(list(ours = percall_loop(expr, cyclo), base = percall_loop(expr, rep)))
    data.frame(case = case[[1]], ours = t[["ours"]], base = t[["base"]], target = case[[3]])
  }))
}

if (sys.nframe() == 0L && !exists("percall_in_bench")) {
  t <- percall_table()
  cat(sprintf("%-36s %9s %9s %7s %s\n", "case", "cyclo", "rep", "ratio", "target"))
  cat(sprintf("%-36s %7.2f us %7.2f us %6.2fx <= %gx %s\n", t$case, t$ours * 1e6, t$base * 1e6,
              t$ours / t$base, t$target, ifelse(t$ours / t$base <= t$target, "yes", "NO")),
      sep = "")
}
