# Measuring and reporting, shared by bench.R and everyday.R (sourced).
suppressPackageStartupMessages(library(ostina, lib.loc = Sys.getenv("OSTINA_LIB")))
# Loaded now, or the first timing loads it and its memory counts as the op's.
loadNamespace("bench")

# A plain vector: as.double(1:1000) alone is one of R's compact sequences.
p <- as.double(1:1000) + 0
n <- 1e8
full <- 8 * n # bytes of one full double vector of length n

# ---- Measuring ----

# R grows its vector heap's collection trigger as allocations come: until it
# has grown, an op that allocates much runs collections of its own, and the
# first rows of a fresh process pay for them. Allocating and freeing 4 GB
# grows it once for all.
local({
  w <- double(5e8)
  rm(w)
  invisible(gc())
})

# Median seconds of `reps` timed calls of each function in `fs`, taken in
# turn so that all see the same state of the machine, each after a gc() so
# that no call pays for the garbage of the one before. A fast function is
# called `inner` times per timing so the timer's own cost does not count.
timings <- function(fs, reps = 7, inner = rep(1, length(fs))) {
  one <- function(f, k) {
    gc()
    t0 <- bench::hires_time()
    for (i in seq_len(k)) f()
    (bench::hires_time() - t0) / k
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

# One run of op(v) on v = make(): its seconds, the peak of R's vector heap
# above what was in use before (op's result included), and v's state
# afterwards, measured, not assumed.
probe <- function(make, op) {
  v <- make()
  before <- gc(reset = TRUE)["Vcells", "max used"]
  t0 <- bench::hires_time()
  op(v)
  t <- bench::hires_time() - t0
  list(seconds = t, peak = (gc()["Vcells", "max used"] - before) * 8, state = state(v))
}

# op() on fresh objects from make() against op() on the plain vector: one
# warm-up call on a short vector (it compiles op and finds its methods), a
# probe of each (which also grows R's heap to the size op needs), then the
# median seconds of `reps` timings taken in turn, each after gc(). The fresh
# objects are made before the clock starts, so whatever op does to one
# (building its full vector) never carries over to the next run; an op
# faster than 20 ms is timed over several calls.
versus <- function(make, plain, op, reps = 7) {
  op(head(plain, 1000))
  pr <- list(ours = probe(make, op), base = probe(function() plain, op))
  calls <- function(s) if (s >= 0.02) 1 else min(1000, ceiling(0.02 / max(s, 1e-6)))
  k <- vapply(pr, function(r) calls(r$seconds), 1)
  one <- function(objects) {
    force(objects)
    gc()
    t0 <- bench::hires_time()
    for (o in objects) op(o)
    (bench::hires_time() - t0) / length(objects)
  }
  t <- vapply(seq_len(reps), function(i) {
    c(one(replicate(k[["ours"]], make(), simplify = FALSE)), one(rep(list(plain), k[["base"]])))
  }, c(0, 0))
  list(time = c(ours = median(t[1, ]), base = median(t[2, ])),
       peak = c(ours = pr$ours$peak, base = pr$base$peak), state = pr$ours$state)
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

# ---- Formatting ----

secs <- function(t) sprintf("%.3g s", t)
bytes <- function(b) format(structure(b, class = "object_size"), units = "auto", standard = "SI")
power <- function(len) sprintf("10^%d", round(log10(len)))
