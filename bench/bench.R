# Times ostina's compact vectors against base R on the same data, in one
# run, and prints each figure as a ratio, in three tables: the targets,
# element reads, and everyday operations. Run through bench/run.sh, which
# installs the working tree into a private library first.
#
# Usage: R -f bench/bench.R --args <output.md>
suppressPackageStartupMessages(library(ostina, lib.loc = Sys.getenv("OSTINA_LIB")))

out <- commandArgs(trailingOnly = TRUE)[1]
started <- bench::hires_time()
# A plain vector: as.double(1:1000) alone is one of R's compact sequences.
p <- as.double(1:1000) + 0
n <- 1e8
full <- 8 * n # bytes of one full double vector of length n

# ---- Measuring ----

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

# What an object's own inspection line (the first: later ones describe its
# attributes, or the object R's wrapper holds) says about its storage.
state <- function(v) {
  line <- capture.output(.Internal(inspect(v)))[1]
  if (grepl(" cyclo<[a-z]+> \\[par ", line) || grepl("(compact)", line, fixed = TRUE)) {
    "compact"
  } else if (grepl(" cyclo<", line) || grepl("(expanded)", line, fixed = TRUE)) {
    "expanded"
  } else if (grepl("<deferred string conversion>", line, fixed = TRUE)) {
    "R's deferred string"
  } else {
    "plain"
  }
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
# probe of each, then the median seconds of `reps` timings taken in turn,
# each after gc(). The fresh objects are made before the clock starts, so
# whatever op does to one (building its full vector) never carries over to
# the next run; an op faster than 20 ms is timed over several calls.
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

# ---- Tables ----

# Rows of the table being built; take() hands it over and starts the next.
rows <- list()
add <- function(...) rows[[length(rows) + 1]] <<- data.frame(..., check.names = FALSE)
take <- function() {
  t <- do.call(rbind, rows)
  rows <<- list()
  t
}
markdown <- function(t) {
  c(paste0("| ", paste(names(t), collapse = " | "), " |"),
    paste0("|", strrep("---|", ncol(t))),
    apply(t, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}

row <- function(operation, against, ours, base, ratio, target, met) {
  add(operation = operation, against = against, ostina = ours, base = base, ratio = ratio,
      target = target, met = if (is.na(met)) "-" else if (met) "yes" else "NO")
}
secs <- function(t) sprintf("%.3g s", t)
bytes <- function(b) format(structure(b, class = "object_size"), units = "auto", standard = "SI")
power <- function(len) sprintf("10^%d", round(log10(len)))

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
# A coercion of a fresh object: bytes allocated, and the state of the result.
coercion <- function(operation, make, plain, f) {
  v <- make()
  m_ours <- allocated(function() f(v))
  m_base <- allocated(function() f(plain))
  s <- state(f(make()))
  row(operation, "the same on the rep() result", sprintf("%s; result %s", bytes(m_ours), s),
      bytes(m_base), if (m_base > 0) sprintf("%.2g of it", m_ours / m_base) else "-",
      "< 1 MB; result compact",
      m_ours < 1e6 && s == "compact")
}

# ---- Targets ----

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
    bytes(full), sprintf("%.2g of it", m_nested / full), "< 1 MB", m_nested < 1e6)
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

# Copies: a copy changed alone, x itself untouched. From here on each op
# runs on a fresh object.
copy_changed <- function(v) {
  w <- v
  w[1] <- 0
  w
}
fresh <- function() cyclo(p, times = 1e5)
r <- versus(fresh, y, copy_changed)
share("y <- x; y[1] <- 0", "the same on the rep() result", r$time, 1.0)
row("y <- x; y[1] <- 0: peak memory", "one full vector (800 MB)", bytes(r$peak[["ours"]]),
    bytes(r$peak[["base"]]), sprintf("%.2fx one full vector", r$peak[["ours"]] / full),
    "<= 1.1x", r$peak[["ours"]] <= 1.1 * full)
row("y <- x; y[1] <- 0: x afterwards", "-", r$state, "-", "-", "compact", r$state == "compact")

# Coercions.
pint <- as.integer(p)
yi <- rep(pint, times = 1e5)
coercion("as.integer(x)", fresh, y, as.integer)
coercion("as.double() of an integer object", function() cyclo(pint, times = 1e5), yi, as.double)
coercion("as.character(x)", fresh, y, as.character)

# Subsets.
share("x[1:5e7]", "the same on the rep() result", versus(fresh, y, function(v) v[1:5e7])$time, 0.5)
share("rev(x)", "the same on the rep() result", versus(fresh, y, rev)$time, 0.5)
set.seed(1)
idx <- sample.int(n, 1e6)
share("10^6 random x[i] reads", "the same on the rep() result",
      versus(fresh, y, function(v) v[idx])$time, 1.0)

# Integers: R's mean() reads them one Elt call at a time.
xi <- cyclo(pint, times = 1e5)
share("mean() of an integer object", "the same on the rep() result",
      timed(function() mean(xi), function() mean(yi), reps = 5), 22)
rm(xi)

# Character expansion: the first assignment builds the full vector.
ps <- sprintf("s%04d", 1:1000)
share("expansion, 1,000 strings to 10^7", "rep(ps, times = 1e4)",
      timed(expand(ps, 1e4, 1, "a"), function() rep(ps, times = 1e4)), 1.2)
# Run lengths: a parent of 1,000 with counts summing to 10^8.
set.seed(2)
counts <- as.vector(rmultinom(1, n, rep(1, 1000)))
faster("run lengths: construction", "rep(p, times = counts)",
       timed(function() cyclo(p, times = counts), function() rep(p, times = counts),
             inner = c(100, 1)), 1000)
m_ours <- retained(function() cyclo(p, times = counts), k = 200)
m_base <- allocated(function() rep(p, times = counts))
row("run lengths: construction, memory", "rep(p, times = counts)", bytes(m_ours), bytes(m_base),
    sprintf("%.2g of it", m_ours / m_base), "<= 32 KB", m_ours <= 32768)
xr <- cyclo(p, times = counts)
yr <- rep(p, times = counts)
for (fn in c("sum", "min", "max")) {
  f <- match.fun(fn)
  faster(paste0("run lengths: ", fn, "()"), "the same on the rep() result",
         timed(function() f(xr), function() f(yr), inner = c(1000, 1)), 1000)
}
share("run lengths: mean()", "mean() of the rep() result",
      timed(function() mean(xr), function() mean(yr)), 1.2)
share("run lengths: first data pointer", "rep(p, times = counts)",
      timed(function() {
        z <- cyclo(p, times = counts)
        z[1L] <- 0
        invisible(NULL)
      }, function() rep(p, times = counts)), 0.75)
share("run lengths: 10^6 random x[i]", "the same on the rep() result",
      timed(function() xr[idx], function() yr[idx]), 2)
share("run lengths: x[1:5e7]", "the same on the rep() result",
      timed(function() xr[1:5e7], function() yr[1:5e7]), 0.5)
rm(xr, yr)

targets <- take()

# ---- Element reads ----

# R reads these one Elt call per element. Each op is timed on the plain
# rep() result, on R's own compact sequence of the same length, and on an
# object over a plain parent and over R's compact sequence 1:1000, in turn.
reads <- function(operation, f, plain, sequence, label, parents, against_plain,
                  against_sequence) {
  objects <- lapply(parents, cyclo, times = 1e5)
  fs <- c(list(plain = function() f(plain), sequence = function() f(sequence)),
          lapply(objects, function(o) function() f(o)))
  t <- timings(fs, reps = 5)
  for (parent in names(parents)) {
    share(sprintf("%s, parent %s", operation, parent), "the plain vector (rep())",
          c(ours = t[[parent]], base = t[["plain"]]), against_plain)
    share(sprintf("%s, parent %s", operation, parent), sprintf("R's compact sequence %s", label),
          c(ours = t[[parent]], base = t[["sequence"]]), against_sequence)
  }
  # The timings hold only while none of them expanded what it read.
  setNames(c(state(sequence), vapply(objects, state, "")),
           c(label, sprintf("cyclo(%s, 1e5)", names(parents))))
}
states <- c(
  reads("mean() of an integer object", mean, yi, seq_len(n), "1:1e8",
        list(`as.integer(p)` = pint, `1:1000` = 1:1000), 8, 2),
  reads("is.na() of a double object", is.na, y, as.double(seq_len(n)), "as.double(1:1e8)",
        list(p = p, `as.double(1:1000)` = as.double(1:1000)), 5, 2.5))
element_reads <- take()
rm(yi)

# ---- Everyday operations ----

# Each op on fresh objects of one kind and on the plain rep() result: the
# median seconds of 5 timings, the peak memory of one run, and the object's
# state after it.
everyday <- function(parent, ops, times = 1, each = 1) {
  make <- function() cyclo(parent, times = times, each = each)
  plain <- rep(parent, times = times, each = each)
  for (name in names(ops)) {
    r <- versus(make, plain, ops[[name]], reps = 5)
    add(operation = name, n = power(length(plain)), ostina = secs(r$time[["ours"]]),
        base = secs(r$time[["base"]]), ratio = sprintf("%.2fx", r$time[["ours"]] / r$time[["base"]]),
        `peak, ostina` = bytes(r$peak[["ours"]]), `peak, base` = bytes(r$peak[["base"]]),
        `x afterwards` = r$state)
  }
}
rm(x, y)

other <- rep(p, times = 1e5) # a plain vector equal to x, for identical()
assign_into <- function(v) {
  v[1] <- 0
  v
}
everyday(p, times = 1e5, list(
  `x[1:5e7]` = function(v) v[1:5e7],
  `x[-1]` = function(v) v[-1],
  `rev(x)` = rev,
  `head(x)` = head,
  `str(x)` = function(v) capture.output(str(v)),
  `sum(x)` = sum,
  `mean(x)` = mean,
  `range(x)` = range,
  `is.na(x)` = is.na,
  `anyNA(x)` = anyNA,
  `x == 1` = function(v) v == 1,
  `x + 1` = function(v) v + 1,
  `cumsum(x)` = cumsum,
  `x %in% c(1, 2)` = function(v) v %in% c(1, 2),
  `as.character(x)` = as.character,
  `as.integer(x)` = as.integer,
  `data.frame(a = x)` = function(v) data.frame(a = v),
  `identical(x, y), y plain` = function(v) identical(v, other),
  `y <- x; y[1] <- 0` = copy_changed,
  `f(x), f assigns into its argument` = assign_into
))
rm(other)
everyday(p > 990, times = 1e5, list(`which(x), x logical` = which))
everyday(as.double(1:1000), each = 1e5, list(`sort(x), x sorted` = sort))
rds <- tempfile(fileext = ".rds")
everyday(p, times = 1e4, list(
  `unique(x)` = unique,
  `summary(x)` = summary,
  `saveRDS(x, file)` = function(v) saveRDS(v, rds)
))
unlink(rds)
everyday(pint, times = 1e4, list(`table(x), x integer` = table))
everyday(p, times = 1e3, list(`paste0("v", x)` = function(v) paste0("v", v)))
everyday_ops <- take()

minutes <- (bench::hires_time() - started) / 60
md <- c(
  "# Benchmarks",
  "",
  sprintf("%s on %d cores (`parallel::detectCores()`), %s; the run took %.1f minutes.",
          R.version.string, parallel::detectCores(), format(Sys.Date()), minutes),
  "Parent `p = as.double(1:1000) + 0` (a plain vector) repeated to 10^8 elements unless",
  "stated; `x` is the object, compared with the same operation on the plain `rep()` result.",
  "Each time is a median of runs, ostina's and base R's taken in turn, each after `gc()`.",
  "",
  "## Targets",
  "",
  "Medians of 7 runs (5 for the integer mean). From `y <- x; y[1] <- 0` on, each run",
  "takes a fresh object.",
  "",
  markdown(targets),
  "",
  "## Element reads",
  "",
  "R reads these one method call per element. Medians of 5 runs; each object",
  "against the plain vector and against R's own compact sequence of the same length.",
  sprintf("Storage after the timings: %s.",
          paste(sprintf("%s %s", names(states), states), collapse = ", ")),
  "",
  markdown(element_reads),
  "",
  "## Everyday operations",
  "",
  "Each operation on fresh objects (an op that builds the full vector builds it anew",
  "each run): medians of 5 runs; peak memory is the peak of R's vector heap during one",
  "run, the result included; \"x afterwards\" is the object's storage after that run,",
  "read from its inspection line. `n` is the length, smaller for the slowest operations.",
  "",
  markdown(everyday_ops))
writeLines(md)
if (!is.na(out)) writeLines(md, out)
