# Times ostina's compact vectors against base R on the same data, in one
# run, and prints each figure as a ratio, in three tables: the targets,
# element reads, and everyday operations (each in an R process of its own,
# from everyday.R). Writes the tables to bench/results.md and a picture of
# the everyday operations to bench/everyday.png. Run through bench/run.sh,
# which installs the working tree into a private library first.
#
# Usage: R -f bench/bench.R --args <output.md>
here <- Sys.getenv("OSTINA_BENCH", "bench") # this directory, from run.sh
source(file.path(here, "common.R"))
source(file.path(here, "picture.R"))

out <- commandArgs(trailingOnly = TRUE)[1]
started <- now()
cores <- parallel::detectCores()
threads <- .Call(ostina:::thread_limit)

# ---- Tables ----

# Rows of the table being built; take() hands it over and starts the next.
# Each row is printed as it is measured, with the time since the start.
rows <- list()
add <- function(...) {
  r <- data.frame(..., check.names = FALSE)
  rows[[length(rows) + 1]] <<- r
  message(sprintf("[%6.1f s] %s", now() - started,
                  paste(unlist(r[1, c(1, 3:min(5, ncol(r)))]), collapse = " | ")))
}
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

# A speed-up target (base / ours at least `target`).
faster <- function(operation, against, t, target) {
  r <- t[["base"]] / t[["ours"]]
  row(operation, against, secs(t[["ours"]]), secs(t[["base"]]), sprintf("%.0fx faster", r),
      sprintf(">= %gx faster", target), r >= target)
}
# A share of base R's time (ours / base at most `target`; NA: no target).
share <- function(operation, against, t, target = NA) {
  r <- t[["ours"]] / t[["base"]]
  ratio <- if (max(t) < 1e-3) "both under 1 ms" else sprintf("%.2fx its time", r)
  row(operation, against, secs(t[["ours"]]), secs(t[["base"]]), ratio,
      if (is.na(target)) "-" else sprintf("<= %gx", target), if (is.na(target)) NA else r <= target)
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
# An absolute target (seconds below `limit`), and whatever else must hold
# (`also`, said in `extra`); `base`, base R's seconds where it has some.
under <- function(operation, against, t, limit, extra = "", also = TRUE, base = NA) {
  row(operation, against, secs(t), if (is.na(base)) "-" else secs(base),
      if (is.na(base)) "-" else sprintf("%.0fx faster", base / t),
      sprintf("< %s%s", secs(limit), extra), t < limit && also)
}
with_threads <- function(k, code) {
  op <- options(ostina.threads = k)
  on.exit(options(op))
  code
}

# ---- Everyday operations ----

# Each row in R processes of its own (everyday.R): fresh objects against
# the plain rep() result, medians of 7 timings in one; in the other, the
# memory held during one run (the object and the operation's peak) and
# the object's state after it. Measured first, and where an operation is
# also a target its row there shows this same measurement.
source(file.path(here, "everyday.R"))
r_bin <- file.path(R.home("bin"), "R")
everyday_run <- function(i, what, env = character()) {
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  status <- system2(r_bin, c("--no-echo", "--no-save", "--no-restore", "-f",
                             shQuote(file.path(here, "everyday.R")), "--args", i, shQuote(file),
                             what), env = env)
  if (status != 0 || !file.exists(file)) stop("everyday row ", i, " failed (", what, ")")
  readRDS(file)
}
results <- lapply(seq_len(nrow(everyday_rows)), function(i) {
  r <- c(everyday_run(i, "time"), everyday_run(i, "memory", "R_GC_MEM_GROW=0")[c("ours", "base")])
  m <- everyday_measures(everyday_frame(list(r)))
  add(operation = r$operation, n = power(r$n), ostina = secs(r$time[["ours"]]),
      base = secs(r$time[["base"]]), ratio = ratio_label(m$ratio),
      `memory, ostina` = bytes(m$memory_ours), `memory, base` = bytes(m$memory_base),
      `x afterwards` = r$ours$state)
  r
})
everyday_ops <- take()
names(results) <- vapply(results, `[[`, "", "operation")

grow_heap()

# ---- Targets ----

# Construction: time, and the memory an object holds beyond its parent.
faster("construction, times = 10^5", "rep(p, times = 1e5)",
       timed(function() cyclo(p, times = 1e5), function() rep(p, times = 1e5),
             inner = c(1000, 1)), 1000)
m_ours <- retained(function() cyclo(p, times = 1e5))
m_base <- allocated(function() rep(p, times = 1e5))
row("construction, memory", "rep(p, times = 1e5)", bytes(m_ours), bytes(m_base),
    sprintf("%.2g of it", m_ours / m_base), "<= 2 KB", m_ours <= 2048)

# An element-wise function over the pattern of 10^12 elements, whose full
# vector (8 TB) could not be allocated: time, memory, and the result
# compact and right at the far end.
xm <- cyclo(1:1000, times = 1e9)
twice <- function(p) p * 2
t_map <- timings(list(ours = function() cyclo_map(xm, twice)), inner = 100)[["ours"]]
m_map <- allocated(function() cyclo_map(xm, twice))
mapped <- cyclo_map(xm, twice)
s_map <- state(mapped)
ok <- s_map == "compact" && state(xm) == "compact" &&
  identical(mapped[c(1, 1000, 1e12)], c(2, 2000, 2000))
row("cyclo_map(x, function(p) p * 2), x = cyclo(1:1000, times = 1e9)",
    "x * 2: 8 TB, cannot be allocated", sprintf("%s, %s; result %s", secs(t_map), bytes(m_map), s_map),
    "-", "-", "< 1 ms, < 1 MB, compact, right at the far end", t_map < 1e-3 && m_map < 1e6 && ok)
rm(xm, mapped)

# Data frames: cyclo_grid() against expand.grid(), cyclo_rows() against the
# rows at the repeated index. Memory is what the result holds: its columns
# (what cyclo_info() counts, or object.size() of a plain one) and its other
# attributes (the grid's labels); the row names are compact in both.
frame_bytes <- function(df) {
  a <- attributes(df)
  a$row.names <- NULL
  held <- function(v) {
    info <- cyclo_info(v)
    if (is.null(info)) as.double(utils::object.size(v)) else info$bytes
  }
  sum(vapply(df, held, 0)) + as.double(utils::object.size(a))
}
frame_states <- function(df) paste(unique(vapply(df, state, "")), collapse = ", ")
grid_args <- list(`10^7` = list(a = p, b = 1:100, c = 1:100),
                  `10^8` = list(a = p, b = 1:1000, c = 1:100))
for (size in names(grid_args)) {
  args <- grid_args[[size]]
  label <- sprintf("cyclo_grid(), %s rows (1,000 doubles x %s x 100 integers)", size,
                   format(length(args$b), big.mark = ","))
  ours <- function(...) do.call(cyclo_grid, c(args, list(...)))
  base <- function(...) do.call(expand.grid, c(args, list(...)))
  reps <- if (size == "10^8") 3 else 5
  faster(label, "expand.grid()", timed(ours, base, reps, inner = c(100, 1)), 1000)
  if (size == "10^7") {
    faster(paste0(label, ", KEEP.OUT.ATTRS = FALSE"), "the same in expand.grid()",
           timed(function() ours(KEEP.OUT.ATTRS = FALSE), function() base(KEEP.OUT.ATTRS = FALSE),
                 reps, inner = c(100, 1)), 1000)
  }
  g <- ours()
  e <- base()
  m_ours <- frame_bytes(g)
  m_base <- frame_bytes(e)
  row(paste0(label, ": memory held"), "expand.grid()", bytes(m_ours), bytes(m_base),
      sprintf("%.2g of it", m_ours / m_base), "<= 0.001x", m_ours <= 0.001 * m_base)
}
# The grid of 10^8 rows against expand.grid()'s: a column's sum, and rows
# read at random.
share("sum() of a cyclo_grid() column, 10^8 rows", "sum() of expand.grid()'s column",
      timed(function() sum(g$a), function() sum(e$a), inner = c(1000, 1)), 1)
set.seed(4)
some <- sample.int(nrow(e), 1e6)
share("10^6 random rows of a cyclo_grid(), g[i, ]", "the same on expand.grid()'s",
      timed(function() g[some, ], function() e[some, ], reps = 5), 1)
ok <- frame_states(g) == "compact" && identical(sum(g$a), sum(e$a)) &&
  identical(g[some[1:10], ], e[some[1:10], ])
row("cyclo_grid() columns after sum() and the row reads", "-", frame_states(g), "-", "-",
    "compact; the same results", ok)
rm(g, e, some)

# Frequency weights: 1,000 rows, each repeated by its count, 10^7 in all.
# The index expression makes 10^7 unique row names before they are dropped
# (some 20 s): it is timed once.
set.seed(3)
w <- as.vector(rmultinom(1, 1e7, rep(1, 1000)))
records <- data.frame(id = 1:1000, value = p, group = factor(rep(letters[1:10], 100)))
ours <- function() cyclo_rows(records, times = w)
t_ours <- timings(list(ours = ours), inner = 100)[["ours"]]
t0 <- now()
r_base <- records[rep(seq_len(nrow(records)), w), , drop = FALSE]
row.names(r_base) <- NULL
t_base <- now() - t0
against <- "x[rep(seq_len(nrow(x)), w), , drop = FALSE], row names dropped (one run)"
faster("cyclo_rows(x, times = w), 10^7 rows from 1,000", against,
       c(ours = t_ours, base = t_base), 1000)
r <- ours()
m_ours <- frame_bytes(r)
m_base <- frame_bytes(r_base)
row("cyclo_rows(x, times = w): memory held", against, bytes(m_ours), bytes(m_base),
    sprintf("%.2g of it", m_ours / m_base), "<= 0.001x", m_ours <= 0.001 * m_base)
rm(r, r_base, records, w)
# cyclo_map()'s check that f is element-wise calls f again, on the pattern
# rearranged: its cost against f(pattern) alone, over a pattern of 10^6 for
# a cheap f (memory-bound: the probe's copy costs about as much as f) and
# for a costlier one.
p6 <- as.double(1:1e6) + 0
x6 <- cyclo(p6, times = 10)
for (f in list(list("function(p) p * 2", function(p) p * 2, 3),
               list("function(p) round(sqrt(p), 2)", function(p) round(sqrt(p), 2), 2))) {
  g <- f[[2]]
  share(sprintf("cyclo_map(x, %s), pattern of 10^6, with its check", f[[1]]), "f(pattern) alone",
        timed(function() cyclo_map(x6, g), function() g(p6)), f[[3]])
}
rm(p6, x6)

# Per call, on small inputs: many calls each, the best of several rounds,
# against the base expression each stands for (the same result).
per_call <- function(f, calls = 2000, rounds = 7) {
  min(vapply(seq_len(rounds), function(r) {
    t0 <- now()
    for (i in seq_len(calls)) f()
    (now() - t0) / calls
  }, 0))
}
call_share <- function(operation, against, ours, base, target) {
  a <- per_call(ours)
  b <- per_call(base)
  us <- function(t) sprintf("%.1f us", t * 1e6)
  row(operation, against, us(a), us(b), sprintf("%.1fx its time", a / b), sprintf("<= %gx", target),
      a / b <= target && identical(ours(), base()))
}
xs <- cyclo(c(1, 4, 9), times = 2)
call_share("cyclo_map(x, sqrt) per call, x = cyclo(c(1, 4, 9), times = 2)",
           "sqrt(rep(c(1, 4, 9), times = 2))", function() cyclo_map(xs, sqrt),
           function() sqrt(rep(c(1, 4, 9), times = 2)), 10)
twice <- function(p) p * 2
call_share("cyclo_map(x, function(p) p * 2) per call, the same x",
           "f(rep(c(1, 4, 9), times = 2))", function() cyclo_map(xs, twice),
           function() twice(rep(c(1, 4, 9), times = 2)), 10)
call_share("cyclo_grid(a = 1:3, b = c(\"x\", \"y\")) per call", "expand.grid()",
           function() cyclo_grid(a = 1:3, b = c("x", "y")),
           function() expand.grid(a = 1:3, b = c("x", "y")), 2)
d3 <- data.frame(a = c(1.5, 2, NA), f = factor(c("u", "v", "u")))
call_share("cyclo_rows(x, times = 2) per call, 3 rows (a double and a factor)",
           "x[rep(seq_len(nrow(x)), times = 2), , drop = FALSE], row names dropped",
           function() cyclo_rows(d3, times = 2),
           function() {
             r <- d3[rep(seq_len(nrow(d3)), times = 2), , drop = FALSE]
             row.names(r) <- NULL
             r
           }, 2)
rm(xs, d3)

# Patterns of 1,021 and 1,031 elements at 10^9: a common period of
# 1,052,651, which fits the pairs' budget, where their full vectors would
# take 4 GB each.
xq <- cyclo(1:1021, length.out = 1e9)
yq <- cyclo(1:1031, length.out = 1e9)
t_q <- timings(list(ours = function() cyclo_map(xq, `-`, y = yq)), reps = 5)[["ours"]]
m_q <- footprint(function() xq, function(v) cyclo_map(v, `-`, y = yq))$peak
paired <- cyclo_map(xq, `-`, y = yq)
i <- c(1, 1052652, 1e9)
ok <- state(paired) == "compact" && state(xq) == "compact" && identical(paired[i], xq[i] - yq[i])
row("cyclo_map(x, `-`, y = y), 10^9 elements, patterns of 1,021 and 1,031",
    "x - y: 4 GB each", sprintf("%s, peak %s; result %s", secs(t_q), bytes(m_q), state(paired)),
    "-", "-", "< 1 s, compact, right at the far end", t_q < 1 && ok)
rm(xq, yq, paired)

# Two objects of 10^12 elements and other counts: f over their common
# period of 999,000, repeated; their full vectors (8 TB each) could not be
# allocated.
xp <- cyclo(1:1000, times = 1e9)
yp <- cyclo(as.double(1:999), length.out = 1e12)
t_pair <- timings(list(ours = function() cyclo_map(xp, `+`, y = yp)), reps = 5)[["ours"]]
m_pair <- footprint(function() xp, function(v) cyclo_map(v, `+`, y = yp))$peak
paired <- cyclo_map(xp, `+`, y = yp)
i <- c(1, 999001, 1e12)
ok <- state(paired) == "compact" && state(xp) == "compact" && state(yp) == "compact" &&
  identical(paired[i], xp[i] + yp[i])
row("cyclo_map(x, `+`, y = y), 10^12 elements, common period 999,000",
    "x + y: 8 TB each, cannot be allocated",
    sprintf("%s, peak %s; result %s", secs(t_pair), bytes(m_pair), state(paired)), "-", "-",
    "< 2 s, a few MB (< 10 MB), compact, right at the far end", t_pair < 2 && m_pair < 10e6 && ok)
rm(xp, yp, paired)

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
# assignment (it is bound to one name, so R does not copy it), on the
# default threads and on one, with views off: the full vector is built, as
# on a system without views and for an object whose period is too long.
expand <- function(parent, times, each, value) function() {
  op <- options(ostina.view = FALSE)
  on.exit(options(op))
  z <- cyclo(parent, times = times, each = each)
  z[1L] <- value
  invisible(NULL)
}
for (shape in list(list(label = "each = 1", times = 1e5, each = 1,
                        against = "rep(p, times = 1e5)", base = function() rep(p, times = 1e5),
                        one = 0.75),
                   list(label = "each = 10^5", times = 1, each = 1e5,
                        against = "rep(p, each = 1e5)", base = function() rep(p, each = 1e5),
                        one = 0.45))) {
  f <- expand(p, shape$times, shape$each, 0)
  t <- timings(list(default = f, single = function() with_threads(1, f()), base = shape$base))
  label <- paste("first data pointer, views off,", shape$label)
  share(sprintf("%s, %d threads (default)", label, threads), shape$against,
        c(ours = t[["default"]], base = t[["base"]]), 0.08)
  share(sprintf("%s, 1 thread", label), shape$against,
        c(ours = t[["single"]], base = t[["base"]]), shape$one)
  share(sprintf("%s, %d threads", label, threads), "the same on 1 thread",
        c(ours = t[["default"]], base = t[["single"]]), 0.5)
}
# The floor under any expansion: a fresh 800 MB block written by the same
# threads (the pattern of one value costs nothing to read).
t <- timings(list(ours = expand(p, 1e5, 1, 0), floor = expand(0, 1e8, 1, 0),
                  single = function() with_threads(1, expand(p, 1e5, 1, 0)()),
                  single_floor = function() with_threads(1, expand(0, 1e8, 1, 0)())))
share(sprintf("first data pointer, views off, each = 1, %d threads", threads),
      "the floor: a fresh 800 MB block written by the same threads",
      c(ours = t[["ours"]], base = t[["floor"]]))
share("first data pointer, views off, each = 1, 1 thread", "the floor: the same on 1 thread",
      c(ours = t[["single"]], base = t[["single_floor"]]))

# ---- Data pointers ----
# A data pointer is a view where one fits: one tile of whole periods mapped
# again and again (Linux). Memory is what the process holds (Pss plus page
# tables), before and after.
readers <- pointer_readers()
if (!is.na(process_mb()) && !is.null(readers)) {
  # The first pointer of 10^9 doubles from 1,000.
  t <- timings(list(ours = function() .Call(readers$first, cyclo(p, times = 1e6)),
                    base = function() invisible(rep(p, times = 1e6))), reps = 3)
  share("first data pointer of 10^9 doubles (times = 10^6)", "rep(p, times = 1e6)", t, 0.01)
  # Its memory after a full scan through it, when the tile's pages and all
  # the page tables are in (the tile's pages count only once mapped).
  z <- cyclo(p, times = 1e6)
  mb <- process_mb()
  invisible(.Call(readers$scan, z))
  grown <- process_mb() - mb
  row("first data pointer of 10^9 doubles, then a full scan: memory", "the plain vector (7.6 GB)",
      bytes(grown * 2^20), bytes(8e9), sprintf("%.2g%% of it", 100 * grown * 2^20 / 8e9),
      "<= 1%", grown * 2^20 <= 0.01 * 8e9)
  row("that object afterwards", "-", state(z), "-", "-", "compact", state(z) == "compact")
  rm(z)
  # A full scan through the pointer: a fresh object's first (its page
  # faults included), and again.
  share("C scan through REAL_RO() of a fresh object, 10^8", "the same scan of the rep() result",
        versus(function() cyclo(p, times = 1e5), y, function(v) .Call(readers$scan, v), reps = 5), 1.1)
  xv <- cyclo(p, times = 1e5)
  invisible(.Call(readers$scan, xv))
  share("C scan through REAL_RO(), again", "the same scan of the rep() result",
        timings(list(ours = function() .Call(readers$scan, xv), base = function() .Call(readers$scan, y)),
                reps = 5), 1.1)
  rm(xv)
  # What R's own operations hold afterwards: their result alone.
  ops <- list(`x == 5` = function(v) v == 5, `x + 1` = function(v) v + 1, `round(x)` = round,
              `cumsum(x)` = cumsum, `which(x == 5)` = function(v) which(v == 5),
              `identical(x, y), y plain` = function(v) identical(v, y),
              `serialize(x, NULL)` = function(v) serialize(v, NULL))
  for (op in names(ops)) {
    v <- cyclo(p, times = 1e5)
    # twice: what the finalizers of the rows before let go is freed by the
    # second. The C heap's free pages go back to the system before and
    # after: a result that reused them would seem to cost nothing, and an
    # operation's freed buffers would seem held.
    gc()
    gc()
    invisible(.Call(readers$trim))
    mb <- process_mb()
    r <- ops[[op]](v)
    gc()
    invisible(.Call(readers$trim))
    grown <- process_mb() - mb
    result <- as.double(object.size(r)) / 2^20
    row(paste0(op, ": memory held after, 10^8"), "its result", bytes(grown * 2^20),
        bytes(result * 2^20), sprintf("%.3gx it + %.1f MB", grown / max(result, 1e-9), grown - result),
        "<= 1.05x it + 2 MB; x not built",
        grown <= 1.05 * result + 2 && state(v) != "expanded")
    rm(v, r)
  }
  # 50 objects of 160 MB, each with a view at once.
  gc()
  mb <- process_mb()
  maps <- .Call(ostina:::view_maps)
  xs <- lapply(1:50, function(k) cyclo(p + k, times = 2e4))
  for (v in xs) invisible(.Call(readers$first, v))
  grown <- process_mb() - mb
  tiles <- sum(vapply(xs, function(v) cyclo_info(v)$bytes, 0)) / 2^20 # mapped or not
  maps <- .Call(ostina:::view_maps) - maps
  views <- sum(vapply(xs, state, "") == "compact")
  row("50 objects of 160 MB, each with a view", "-",
      sprintf("%s held (Pss), %s by cyclo_info(); %d views; %d mappings", bytes(grown * 2^20),
              bytes(tiles * 2^20), views, as.integer(maps)), "-", "-",
      "< 512 MB; 50 views", max(grown, tiles) < 512 && views == 50)
  rm(xs, v)

  # Views of every shape (shapes.R): run lengths, long each, the columns of
  # cyclo_grid() and cyclo_rows(), each measured alone.
  shapes_in_bench <- TRUE
  source(file.path(here, "shapes.R"))
  sr <- shape_readers()
  if (!is.null(sr)) {
    for (r in shape_table(sr)) {
      row(sprintf("%s: memory held after a C scan, 10^8", r$shape), "-",
          sprintf("%s (%s, tile %s, %s mappings)", bytes(r$held * 2^20), r$plan,
                  bytes(r$tile), format(r$maps)), "-", r$state,
          sprintf("<= %s + page tables; compact", bytes(r$target)),
          r$held * 2^20 <= r$target + 2^21 && r$state == "compact")
      row(sprintf("%s: making its view", r$shape), "rep()", "-", "-",
          sprintf("%.3fx its time", r$make), "<= 0.1x", r$make <= 0.1)
      row(sprintf("%s: first and second C scans", r$shape), "the same scan of the rep() result",
          "-", "-", sprintf("%.2fx, %.2fx", r$first, r$second), "<= 1.6x, <= 1.1x",
          r$first <= 1.6 && r$second <= 1.1)
    }
  }
  for (r in assignment_table()) {
    row(sprintf("%s: memory held after", r$what), "-", bytes(r$held * 2^20), "-",
        sprintf("%s, %s", r$state, secs(r$secs)), "<= 1 MB; not built",
        r$held <= 1 && r$state != "expanded")
  }

  # ---- Written pages ----
  # R asks for a writable pointer where it only reads; the object stays
  # compact while the kernel says no page of its view was written, and
  # one written in places is its pattern plus those pages. The pattern is
  # R's compact sequence as.double(1:1000), which serializes in a few bytes.
  q <- as.double(1:1000)
  qy <- rep(q, times = 1e5)
  written <- function() cyclo(q, times = 1e5)
  reads <- list(`x == 5` = function(v) v == 5, `sort(x)` = sort, `order(x)` = order,
                `cumsum(x)` = cumsum, `c(x)` = c, `range(x)` = range, `var(x)` = var,
                `x[x > 5]` = function(v) v[v > 5], `which(x == 5)` = function(v) which(v == 5),
                `serialize(x, NULL)` = function(v) serialize(v, NULL),
                `saveRDS(x, f)` = function(v) saveRDS(v, tempfile()))
  states <- vapply(reads, function(f) {
    v <- written()
    invisible(f(v))
    state(v)
  }, "")
  row("after each read that asks for a writable pointer: state, 10^8", "-",
      paste(sprintf("%s %s", names(states), states), collapse = "; "), "-", "-", "compact",
      all(states == "compact"))
  xw <- written()
  invisible(xw == 5)
  t <- timings(list(ours = function() sum(xw), base = function() sum(qy)), inner = c(10, 1))
  share("then sum(x), 10^8", "sum() of the rep() result", t, 0.1)
  row("then sum(x): identical", "sum() of the rep() result", format(sum(xw), digits = 17),
      format(sum(qy), digits = 17), "-", "identical", identical(sum(xw), sum(qy)))
  plain_bytes <- cyclo_info(written())$bytes # the record and the pattern
  tile <- cyclo_info(xw)$bytes - plain_bytes # its view's tile
  page <- as.numeric(system("getconf PAGESIZE", intern = TRUE))
  gc()
  mb <- process_mb()
  yw <- xw
  yw[1] <- 0
  grown <- process_mb() - mb
  row("then y <- x; y[1] <- 0: memory held by y, 10^8", "-",
      sprintf("%s by cyclo_info(), %s of Pss; %s", bytes(cyclo_info(yw)$bytes), bytes(grown * 2^20),
              state(yw)), "-", sprintf("tile %s", bytes(tile)), "<= 2 tiles + 1 page",
      cyclo_info(yw)$bytes - plain_bytes <= 2 * tile + page && grown * 2^20 <= 2 * tile + page + 2^20)
  n_ser <- length(with_compact(serialize(xw, NULL)))
  row("then compact serialize(), 10^8", "-", bytes(n_ser), bytes(8e8), "-", "<= 2 kB", n_ser <= 2048)
  rm(yw)
  # 100 scattered writes.
  set.seed(39)
  at <- sample(length(qy), 100)
  xw[at] <- -1
  qw <- qy
  qw[at] <- -1
  pages <- cyclo_info(xw)$pages_written
  for (f in c("sum", "min", "max")) {
    fun <- get(f)
    t <- timings(list(ours = function() fun(xw), base = function() fun(qw)), inner = c(10, 1))
    share(sprintf("after 100 scattered writes (%g pages): %s(x), 10^8", pages, f),
          sprintf("%s() of the plain vector", f), t, 0.1)
    row(sprintf("after 100 scattered writes: %s(x) identical", f), "the plain vector's",
        format(fun(xw), digits = 17), format(fun(qw), digits = 17), "-", "identical",
        identical(fun(xw), fun(qw)))
  }
  gc()
  yw <- xw
  yw[2] <- 0
  held <- cyclo_info(yw)$bytes - plain_bytes
  row("after 100 scattered writes: a copy, y[2] <- 0, 10^8", "-",
      sprintf("%s (%g pages written)", bytes(held), cyclo_info(yw)$pages_written), "-",
      sprintf("tile %s + 101 pages: %s", bytes(tile), bytes(tile + 101 * page)), "<= tile + 101 pages",
      held <= tile + 101 * page)
  n_ser <- length(with_compact(serialize(xw, NULL)))
  row("after 100 scattered writes: compact serialize(), 10^8", "-", bytes(n_ser), "-",
      sprintf("101 pages + 2 kB: %s", bytes(101 * page + 2048)), "<= 101 pages + 2 kB",
      n_ser <= 101 * page + 2048)
  back <- unserialize(with_compact(serialize(xw, NULL)))
  row("  read back", "-", sprintf("%s, %g pages written", state(back), cyclo_info(back)$pages_written),
      "-", "-", "identical", identical(back, qw))
  # cyclo_info() of a written view costs what the check of its pages costs.
  t <- timings(list(ours = function() cyclo_info(xw), base = function() sum(xw)), inner = c(10, 10))
  share("after 100 scattered writes: cyclo_info(x), 10^8", "sum(x), which checks the pages too", t, 1.1)
  rm(xw, yw, back, qy, qw)
  # options(ostina.verbose) is read only where an object builds: x == 5
  # through a view tells nothing and costs what it costs unset.
  told <- 0
  verbose <- function() {
    op <- options(ostina.verbose = "message")
    on.exit(options(op))
    invisible(written() == 5)
  }
  t <- withCallingHandlers(
    timings(list(ours = verbose, base = function() invisible(written() == 5))),
    message = function(m) {
      told <<- told + 1
      invokeRestart("muffleMessage")
    })
  share("x == 5, x fresh, options(ostina.verbose = \"message\"), 10^8", "the same with the option unset",
        t, 1.02)
  row("  the messages it gave", "-", sprintf("%d", told), "-", "-", "none", told == 0)
  # A read-only pointer of 10^9 doubles: what it adds to the commit charge.
  committed <- function() {
    line <- grep("^Committed_AS:", readLines("/proc/meminfo"), value = TRUE)
    as.numeric(gsub("[^0-9]", "", line)) * 1024
  }
  gc()
  c0 <- committed()
  z <- cyclo(p, times = 1e6)
  invisible(.Call(readers$first, z))
  grown <- committed() - c0
  row("a read-only pointer of 10^9 doubles: growth of Committed_AS", "-", bytes(grown), "8 GB before",
      "-", "<= 64 MB", grown <= 64 * 2^20)
  rm(z)
  # One object alive at a time, each handed a data pointer: dead views are
  # collected before the mapping budget runs out.
  gc()
  maps <- .Call(ostina:::view_maps)
  pp <- rep(c(1, 2, 3, 4), times = 2^18)
  t0 <- now()
  built <- 0
  for (i in 1:3000) {
    v <- cyclo(c(1, 2, 3, 4), times = 2^18)
    identical(v, pp)
    built <- built + (state(v) != "compact")
  }
  row("3,000 objects of 2^20 doubles, one alive at a time, each identical() to a plain one", "-",
      sprintf("%d built; %d mappings live after; %s", built,
              as.integer(.Call(ostina:::view_maps) - maps), secs(now() - t0)), "-", "-",
      "none built", built == 0)
  sh <- function() {
    line <- grep("^RssShmem:", readLines("/proc/self/status"), value = TRUE)
    as.numeric(gsub("[^0-9]", "", line)) * 1024
  }
  gc()
  s0 <- sh()
  tiles <- vapply(1:60, function(i) {
    v <- cyclo(p + i, times = 1e6)
    invisible(.Call(readers$first, v))
    cyclo_info(v)$bytes
  }, 0)
  row("60 objects of 10^9 doubles, one alive at a time, each given a pointer", "-",
      sprintf("tiles %s to %s; shared memory %s more", bytes(min(tiles)), bytes(max(tiles)),
              bytes(sh() - s0)), "-", "-", "tiles level", max(tiles) < 2 * min(tiles))
  rm(v, pp)
}

# From here on each op runs on a fresh object; these four are the rows of
# the everyday table.
fresh <- function() cyclo(p, times = 1e5)
share("x + 1, x fresh", "y + 1, y the rep() result", results[["x + 1"]]$time, 1.1)

# Copies: a copy changed alone, x itself untouched.
r <- results[["y <- x; y[1] <- 0"]]
share("y <- x; y[1] <- 0", "the same on the rep() result", r$time, 1.0)
row("y <- x; y[1] <- 0: peak memory", "one full vector (800 MB)", bytes(r$ours$peak),
    bytes(r$base$peak), sprintf("%.2fx one full vector", r$ours$peak / full),
    "<= 1.1x", r$ours$peak <= 1.1 * full)
row("y <- x; y[1] <- 0: x afterwards", "-", r$ours$state, "-", "-", "compact",
    r$ours$state == "compact")

# Coercions.
pint <- as.integer(p)
yi <- rep(pint, times = 1e5)
coercion("as.integer(x)", fresh, y, as.integer)
coercion("as.double() of an integer object", function() cyclo(pint, times = 1e5), yi, as.double)
coercion("as.character(x)", fresh, y, as.character)

# Subsets.
share("x[1:5e7]", "the same on the rep() result", results[["x[1:5e7]"]]$time, 0.5)
share("rev(x)", "the same on the rep() result", results[["rev(x)"]]$time, 0.5)
set.seed(1)
idx <- sample.int(n, 1e6)
share("10^6 random x[i] reads", "the same on the rep() result",
      versus(fresh, y, function(v) v[idx]), 1.0)

# Windows and strides of 10^8 doubles, which are compact objects. R converts
# the subscript before the object is asked (a:b and seq_len() built,
# x[-1]'s index of 10^8 made), as it does for the plain vector: each row is
# followed by that work alone, the same subset of a probe whose subset
# method answers at once, and what is left of the object's time.
probe <- subscript_probe()
xw <- fresh()
set.seed(5)
ends <- replicate(5, {
  repeat if (abs(diff(ab <- sample.int(n, 2))) >= 1e6) break
  ab
}, simplify = FALSE)
lens <- sample.int(n - 1e6, 5) + 1e6
by7 <- seq(1, n, by = 7)
window_row <- function(operation, op, args, target) {
  over <- function(v) function() for (a in args) op(v, a)
  fs <- list(ours = over(xw), base = over(y))
  if (!is.null(probe)) fs$floor <- over(probe(n))
  t <- timings(fs) / length(args)
  compact <- all(vapply(args, function(a) state(op(xw, a)) == "compact", TRUE))
  r <- t[["ours"]] / t[["base"]]
  row(operation, "the same on the rep() result",
      sprintf("%s; %s", secs(t[["ours"]]), if (compact) "compact" else "NOT compact"),
      secs(t[["base"]]), sprintf("%.3gx its time", r), sprintf("compact; <= %gx", target),
      compact && r <= target)
  if (is.null(probe)) return(invisible())
  row(paste0(operation, ": R's conversion of the subscript alone (a probe)"),
      "the same on the rep() result", secs(t[["floor"]]), secs(t[["base"]]),
      sprintf("%.3gx its time; the object's own share %.2gx", t[["floor"]] / t[["base"]],
              max(t[["ours"]] - t[["floor"]], 0) / t[["base"]]), "-", NA)
}
window_row("x[a:b], 5 random a and b (up or down, length >= 10^6)",
           function(v, ab) v[ab[1]:ab[2]], ends, 0.001)
window_row("head(x, k), 5 random k >= 10^6", function(v, k) head(v, k), lens, 0.001)
window_row("tail(x, k), the same k", function(v, k) tail(v, k), lens, 0.001)
window_row("x[-1]", function(v, k) v[-1], list(NULL), 0.001)
window_row("x[i], i = seq(1, n, by = 7) made before", function(v, k) v[by7], list(NULL), 0.01)
rm(xw, by7)

# mclapply() over 12 windows of a compact 10^9-double vector, each summed
# by R in a child, in R processes of their own (workers.R): the peak of the
# parent and its children, with the windows made in the parent and handed
# over, and made by each child.
workers_run <- function(mode) {
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  status <- system2(r_bin, c("--no-echo", "--no-save", "--no-restore", "-f",
                             shQuote(file.path(here, "workers.R")), "--args", shQuote(file), mode))
  if (status != 0 || !file.exists(file)) stop("workers row failed (", mode, ")")
  readRDS(file)
}
mib <- function(b) sprintf("%.0f MiB", b / 2^20)
for (mode in c("here", "children")) {
  w <- workers_run(mode)
  here_made <- mode == "here"
  operation <- if (here_made) {
    "mclapply() over 12 windows x[a:b] of a compact 10^9-double vector, made in the parent, each summed by R in a child"
  } else {
    "the same, each child making its window"
  }
  measured <- if (is.na(w$peak)) "no /proc here" else {
    sprintf("peak %s (parent %s, children %s)%s", mib(w$peak), mib(w$parent), mib(w$children),
            if (here_made) if (isTRUE(w$compact)) "; windows compact" else "; windows NOT compact"
            else "")
  }
  row(operation, "the parent's peak resident set and the children's own pages", measured, "-",
      "-", if (here_made) "<= 256 MiB; windows compact; sums right" else "-",
      if (here_made && !is.na(w$peak)) w$peak <= 256 * 2^20 && isTRUE(w$compact) && w$right
      else NA)
}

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

# Serialization, with options(ostina.serialize = "compact").
compact_serialization <- function(code) {
  op <- options(ostina.serialize = "compact")
  on.exit(options(op))
  code
}
xs <- fresh()
s <- compact_serialization(serialize(xs, NULL))
row("length(serialize(x, NULL))", "the same without the option", bytes(length(s)),
    bytes(length(serialize(y, NULL))), sprintf("%.2g of it", length(s) / (full + 100)),
    "<= 16 KB", length(s) <= 16384)
back <- unserialize(s)
ok <- state(back) == "compact" && identical(back[c(1, 2, n)], y[c(1, 2, n)]) &&
  identical(sum(back), sum(y))
row("unserialize() of that stream", "-", state(back), "-", "-",
    "compact, right at both ends, sum() right", ok)
# Without the option R writes an atomic object element by element, after
# building it; the object stays built.
xw <- fresh()
share("serialize(x, NULL) without the option, x fresh", "serialize() of the rep() result",
      timed(function() serialize(xw <<- fresh(), NULL), function() serialize(y, NULL), reps = 3))
row("x after that serialize()", "-", state(xw), "-", "-", "-", NA)
rm(xw)
# Workers load the package from the library it was installed into.
libs <- c(Sys.getenv("OSTINA_LIB"), .libPaths())
cl <- tryCatch(parallel::makePSOCKcluster(2), error = function(e) NULL)
if (is.null(cl)) {
  row("clusterExport() of x to 2 PSOCK workers", "-", "no cluster here", "-", "-", "-", NA)
} else {
  parallel::clusterCall(cl, function(paths) invisible(.libPaths(paths)), libs)
  exported <- new.env()
  export <- function() {
    exported$x <- fresh()
    parallel::clusterExport(cl, "x", envir = exported)
  }
  t <- timings(list(ours = function() compact_serialization(export()), base = export), reps = 3)
  share("clusterExport() of x to 2 PSOCK workers", "the same without the option", t, 0.05)
  compact_serialization(export())
  row("x on the master after the export", "-", state(exported$x), "-", "-", "compact",
      state(exported$x) == "compact")
  parallel::stopCluster(cl)
}
# future sizes a global before it sends it; without the option that builds
# it, and before future 1.34 a compact one counts at its full length: the
# limit is lifted for both.
future_plan <- if (requireNamespace("future", quietly = TRUE)) {
  tryCatch(future::plan(future::multisession, workers = 2, rscript_libs = libs),
           error = function(e) NULL)
}
if (is.null(future_plan)) {
  row("x to 2 future multisession workers", "-", "no future plan here", "-", "-", "-", NA)
} else {
  op <- options(future.globals.maxSize = Inf)
  sent <- new.env()
  send <- function() {
    sent$x <- fresh()
    fs <- lapply(1:2, function(i) future::future(length(x), globals = list(x = sent$x)))
    invisible(lapply(fs, future::value))
  }
  t <- timings(list(ours = function() compact_serialization(send()), base = send), reps = 3)
  share("x to 2 future multisession workers", "the same without the option", t, 0.1)
  compact_serialization(send())
  row("x on the master after the futures", "-", state(sent$x), "-", "-", "compact",
      state(sent$x) == "compact")
  options(op)
  future::plan(future::sequential)
}
far <- cyclo(c(2.5, -1, 4), each = 2^40, length.out = 2^41)
back <- compact_serialization(unserialize(serialize(far, NULL)))
ok <- state(back) == "compact" && identical(back[c(1, 2^40 + 1, 2^41)], c(2.5, -1, -1))
row("round trip of an object of 2^41 elements", "-", state(back), "-", "-",
    "compact, right at the far end", ok)
rm(xs, s, back, far)

# NA and sortedness hints worked out from a plain pattern, once, at the first
# question; afterwards the object's word is kept. anyNA() of an object
# without the hint would read every element.
for (k in c(1e9, 1e12)) {
  first <- timings(list(function() anyNA(cyclo(c(1, 2, 3), times = k))), inner = 100)[[1]]
  under(sprintf("construction and first anyNA(), times = %s", power(k)),
        "without the hint: every element read", first, 1e-3)
  xa <- cyclo(c(1, 2, 3), times = k)
  na <- anyNA(xa)
  later <- timings(list(function() anyNA(xa)), inner = 1000)[[1]]
  under(sprintf("later anyNA(), times = %s", power(k)), "-", later, 1e-3, "; FALSE",
        identical(na, FALSE))
}
rm(xa)
set.seed(1)
ids <- sort(runif(1000)) + 0 # a plain sorted vector: + 0 drops sort()'s mark
yid <- rep(ids, each = 1e5)
for (fn in c("sort", "order", "is.unsorted")) {
  f <- match.fun(fn)
  xid <- cyclo(ids, each = 1e5)
  t <- timed(function() f(xid), function() f(yid), reps = 3, inner = c(1000, 1))
  st <- state(xid)
  same <- identical(f(cyclo(ids, each = 1e5)), f(yid))
  under(sprintf("%s() of cyclo(ids, each = 1e5), sorted ids", fn), "the same on the rep() result",
        t[["ours"]], 1e-3, "; compact; identical()", st == "compact" && same,
        base = t[["base"]])
}
rm(xid, yid, ids)

targets <- take()

# ---- Per call ----

# One call of cyclo() on a small input against rep() (percall.R): code that
# repeats short vectors in a loop pays this on every call.
percall_in_bench <- TRUE
source(file.path(here, "percall.R"))
for (r in split(percall_table(), seq_along(percall_cases))) {
  ratio <- r$ours / r$base
  us <- function(t) sprintf("%.2f us", t * 1e6)
  row(sprintf("cyclo(%s)", r$case), "rep() of the same", us(r$ours), us(r$base),
      sprintf("%.2fx its time", ratio), sprintf("<= %gx", r$target), ratio <= r$target)
}
per_call <- take()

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
  # The timings hold only while none of the objects expanded what it read.
  setNames(vapply(objects, state, ""), sprintf("cyclo(%s, 1e5)", names(parents)))
}
states <- c(
  reads("mean() of an integer object", mean, yi, seq_len(n), "1:1e8",
        list(`as.integer(p)` = pint, `1:1000` = 1:1000), 8, 1.5),
  reads("is.na() of a double object", is.na, y, as.double(seq_len(n)), "as.double(1:1e8)",
        list(p = p, `as.double(1:1000)` = as.double(1:1000)), 4, 2))
# An expanded object is read through Elt for as long as it lives: its
# elements must cost no more than a compact object's. c() asks it for its
# length and its data pointer once per element. With views on, an
# assignment would write a page of a view instead of building.
xe <- fresh()
op <- options(ostina.view = FALSE)
xe[1] <- 1
options(op)
stopifnot(identical(state(xe), "expanded"))
t <- timings(list(compact = function() is.na(x), expanded = function() is.na(xe),
                  c_expanded = function() c(xe), c_plain = function() c(y)), reps = 5)
share("is.na() of an expanded double object", "is.na() of the compact object",
      c(ours = t[["expanded"]], base = t[["compact"]]), 1)
share("c() of an expanded double object", "c() of the plain vector",
      c(ours = t[["c_expanded"]], base = t[["c_plain"]]), 2.5)
# R's accessors called from C on objects of 10^7 whose pointer was taken
# (accessors.R), against R's compact sequence as.double(1:1e7) after its
# expansion, and the R functions that call them once per element; the
# floor is a class whose methods only return a stored pointer: R's
# dispatch alone.
accessors_in_bench <- TRUE
source(file.path(here, "accessors.R"))
acc_lib <- accessor_lib()
if (!is.null(acc_lib)) {
  acc <- accessor_objects(acc_lib)
  ns <- accessor_table(acc_lib, acc)
  rt <- accessor_r_table(acc[names(acc) != "cyclo, read-only view"])
  rm(acc)
  against <- "R's compact sequence as.double(1:1e7), expanded"
  for (a in rownames(ns)) {
    for (o in setdiff(colnames(ns), seq_col)) {
      if (is.na(ns[a, o])) next
      r <- ns[a, o] / ns[a, seq_col]
      ours <- startsWith(o, "cyclo")
      row(sprintf("%s from C, %s, 10^7", a, o), against, sprintf("%.2f ns", ns[a, o]),
          sprintf("%.2f ns", ns[a, seq_col]), sprintf("%.2fx its time", r),
          if (ours) "<= 1.2x" else "-", if (ours) r <= 1.2 else NA)
    }
  }
  for (i in seq_len(nrow(rt))) {
    ser <- rt$op[i] == "serialize(x, NULL)"
    base <- if (ser) "plain vector" else seq_col
    for (o in c("floor: R's dispatch alone", grep("^cyclo", names(rt), value = TRUE))) {
      share(sprintf("%s, %s, 10^7", rt$op[i], o), if (ser) "the plain vector" else against,
            c(ours = rt[[o]][i], base = rt[[base]][i]),
            if (startsWith(o, "cyclo")) if (ser) 1.2 else 1.1 else NA)
    }
  }
}
element_reads <- take()
rm(yi, xe, x, y)

picture <- file.path(dirname(if (is.na(out)) file.path(here, "results.md") else out),
                     "everyday.png")
if (png_works()) {
  everyday_picture(everyday_measures(everyday_frame(results)), picture,
                            title = sprintf("Everyday operations on 10^8 doubles or fewer: ostina against rep() (%d cores)", cores))
  message("picture: ", picture)
} else {
  message("no picture: png() does not work in this R (built without graphics)")
}

minutes <- (now() - started) / 60
md <- c(
  "# Benchmarks",
  "",
  sprintf("%s on %d cores (`parallel::detectCores()`), %d threads by default for large fills; %s;",
          R.version.string, cores, threads, format(Sys.Date())),
  sprintf("the run took %.1f minutes.", minutes),
  "Parent `p = as.double(1:1000) + 0` (a plain vector) repeated to 10^8 elements unless",
  "stated; `x` is the object, compared with the same operation on the plain `rep()` result.",
  "Each time is a median of runs, ostina's and base R's taken in turn, each after `gc()`.",
  "",
  "## Targets",
  "",
  "Medians of 7 runs (5 for the integer mean, `cyclo_grid()` at 10^7 and the row reads, 3 for",
  "`cyclo_grid()` at 10^8, serialization, the cluster and future; one of the index expression).",
  "From `x + 1` on, each run takes a fresh object; `x + 1`, `y <- x; y[1] <- 0`,",
  "`x[1:5e7]` and `rev(x)` are the rows of the everyday table, measured in R processes of their",
  "own. The expansion rows give the default thread count and one thread.",
  "",
  markdown(targets),
  "",
  "## Per call",
  "",
  "One call on a small input, in a loop of 20,000 calls; the best of 15 rounds, cyclo()'s and",
  "rep()'s in turn, the empty loop's time taken off. Targets: at most 3x rep()'s time for an x",
  "with no class and plain counts; at most rep()'s own time for a class whose rep() method the",
  "package reproduces (rep() runs that method in R).",
  "",
  markdown(per_call),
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
  "Each operation in R processes of its own, on fresh objects (an op that builds the full",
  "vector builds it anew each run): medians of 7 runs, and \"both under 10 ms\" in place of a",
  "ratio where both sides take less (there a ratio of two small times would mislead).",
  "Memory is what a user holds while the operation runs: the object (what `cyclo_info()`",
  "counts, or the plain vector's full length) plus the peak",
  "of R's vector heap during one run, the result included, in an R started with",
  "`R_GC_MEM_GROW=0`, whose heap grows no further than it must, so that garbage R would",
  "collect is not counted as held. \"x afterwards\" is the object's state after that run, from",
  "`cyclo_info()`. `n` is the length, smaller for the slowest operations.",
  "",
  "![Everyday operations](everyday.png)",
  "",
  markdown(everyday_ops))
writeLines(md)
if (!is.na(out)) writeLines(md, out)
