# Times ostina's compact vectors against base R on the same data, in one
# run, and prints each figure as a ratio.  Run through bench/run.sh, which
# installs the working tree into a private library first.
#
# Usage: R -f bench/bench.R --args <output.md>
suppressPackageStartupMessages(library(ostina, lib.loc = Sys.getenv("OSTINA_LIB")))

out <- commandArgs(trailingOnly = TRUE)[1]
# A plain vector: as.double(1:1000) alone is one of R's compact sequences.
p <- as.double(1:1000) + 0
n <- 1e8

# Median seconds of `reps` timed calls of ours() and of base(), taken in
# turn so that both see the same state of the machine, each after a gc() so
# that no call pays for the garbage of the one before. A fast function is
# called `inner` times per timing so the timer's own cost does not count.
timed <- function(ours, base, reps = 7, inner = c(1, 1)) {
  one <- function(f, k) {
    gc()
    t0 <- bench::hires_time()
    for (i in seq_len(k)) f()
    (bench::hires_time() - t0) / k
  }
  t <- vapply(seq_len(reps), function(i) c(one(ours, inner[1]), one(base, inner[2])), c(0, 0))
  c(ours = median(t[1, ]), base = median(t[2, ]))
}

# Bytes R allocated for large vectors while evaluating f() (R's memory
# profiling records every large vector it allocates).
allocated <- function(f) sum(bench::bench_memory(f())$mem_alloc)

# Bytes of R's heap that one result of f() keeps, averaged over many results
# held at once: small objects never show up in the memory profile.
retained <- function(f, k = 1000) {
  used <- function() sum(gc()[, "used"] * c(56, 8))
  keep <- vector("list", k)
  before <- used()
  for (i in seq_len(k)) keep[[i]] <- f()
  (used() - before) / k
}

rows <- list()
row <- function(operation, against, ours, base, ratio, target, met) {
  rows[[length(rows) + 1]] <<- data.frame(operation = operation, against = against,
                                          ostina = ours, base = base, ratio = ratio,
                                          target = target,
                                          met = if (is.na(met)) "-" else if (met) "yes" else "NO")
}
secs <- function(t) sprintf("%.3g s", t)
bytes <- function(b) format(structure(b, class = "object_size"), units = "auto", standard = "SI")

# A speed-up target (base / ours at least `target`).
faster <- function(operation, against, t, target) {
  r <- t[["base"]] / t[["ours"]]
  row(operation, against, secs(t[["ours"]]), secs(t[["base"]]), sprintf("%.0fx faster", r),
      sprintf(">= %gx faster", target), r >= target)
}
# A share of base R's time (ours / base at most `target`).
share <- function(operation, against, t, target) {
  r <- t[["ours"]] / t[["base"]]
  row(operation, against, secs(t[["ours"]]), secs(t[["base"]]), sprintf("%.2fx its time", r),
      sprintf("<= %gx", target), r <= target)
}

# Construction: time, and the memory an object holds beyond its parent.
faster("construction, times = 10^5", "rep(p, times = 1e5)",
       timed(function() cyclo(p, times = 1e5), function() rep(p, times = 1e5),
             inner = c(1000, 1)), 1000)
m_ours <- retained(function() cyclo(p, times = 1e5))
m_base <- allocated(function() rep(p, times = 1e5))
row("construction, memory", "rep(p, times = 1e5)", bytes(m_ours), bytes(m_base),
    sprintf("%.2g of it", m_ours / m_base), "<= 2 KB", m_ours <= 2048)

x <- cyclo(p, times = 1e5)
y <- rep(p, times = 1e5)

# Summaries answered from the parent.
for (fn in c("sum", "min", "max")) {
  f <- match.fun(fn)
  faster(paste0(fn, "()"), "the same on the rep() result",
         timed(function() f(x), function() f(y), inner = c(1000, 1)), 1000)
}

# Region reads.
share("mean(), each = 1", "mean() of the rep() result",
      timed(function() mean(x), function() mean(y)), 1.0)
x7 <- cyclo(p, times = 14286, each = 7)
y7 <- rep(p, times = 14286, each = 7)
share("mean(), each = 7", "mean() of the rep() result",
      timed(function() mean(x7), function() mean(y7)), 1.3)
rm(x7, y7)

# A nested parent: the outer object reads the inner one by regions.
xn <- cyclo(x, times = 1)
share("mean(), object over a compact x", "mean() of x itself",
      timed(function() mean(xn), function() mean(x)), 2)
m_nested <- allocated(function() mean(xn))
row("mean(), object over a compact x: memory", "x's length: 800 MB", bytes(m_nested),
    bytes(8 * n), sprintf("%.2g of it", m_nested / (8 * n)), "< 1 MB", m_nested < 1e6)
rm(xn)

# Expansion: a fresh object asked for its data pointer by an in-place
# assignment (it is bound to one name, so R does not copy it).
expand <- function(parent, times, each, value) function() {
  z <- cyclo(parent, times = times, each = each)
  z[1L] <- value
  invisible(NULL)
}
share("first data pointer, each = 1", "rep(p, times = 1e5)",
      timed(expand(p, 1e5, 1, 0), function() rep(p, times = 1e5)), 0.75)
# Both pay the page faults of a fresh 800 MB block; writing one once is the
# floor under either.
t <- timed(expand(p, 1e5, 1, 0), function() double(n))
row("first data pointer, each = 1", "a fresh 800 MB vector written once (double(1e8))",
    secs(t[["ours"]]), secs(t[["base"]]), sprintf("%.2fx its time", t[["ours"]] / t[["base"]]),
    "(the floor)", NA)
share("first data pointer, each = 10^5", "rep(p, each = 1e5)",
      timed(expand(p, 1, 1e5, 0), function() rep(p, each = 1e5)), 0.45)

# Random single elements: one Elt call each.
set.seed(1)
idx <- sample.int(n, 1e6)
share("10^6 random x[i] reads", "the same on the rep() result",
      timed(function() x[idx], function() y[idx]), 2)
rm(y)

# Integers: R's mean() reads them one Elt call at a time.
pint <- as.integer(p)
xi <- cyclo(pint, times = 1e5)
yi <- rep(pint, times = 1e5)
share("mean() of an integer object", "the same on the rep() result",
      timed(function() mean(xi), function() mean(yi), reps = 5), 22)
rm(xi, yi)

# Character expansion: the first assignment builds the full vector.
ps <- sprintf("s%04d", 1:1000)
share("expansion, 1,000 strings to 10^7", "rep(ps, times = 1e4)",
      timed(expand(ps, 1e4, 1, "a"), function() rep(ps, times = 1e4)), 1.2)

table <- do.call(rbind, rows)
md <- c(
  "# Benchmarks",
  "",
  sprintf("%s on %d cores (`parallel::detectCores()`), %s.", R.version.string,
          parallel::detectCores(), format(Sys.Date())),
  "Parent `p = as.double(1:1000)` repeated to 10^8 elements unless stated. Each time is",
  "the median of 7 runs (5 for the integer mean), ostina's and base R's taken in turn,",
  "each after `gc()`.",
  "",
  paste0("| ", paste(names(table), collapse = " | "), " |"),
  paste0("|", strrep("---|", ncol(table))),
  apply(table, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
writeLines(md)
if (!is.na(out)) writeLines(md, out)
