# Everyday operations on a fresh object against the same on the plain
# rep() result. bench.R runs each row in R processes of its own, one for
# its memory and one for its times,
#   R_GC_MEM_GROW=0 R -f bench/everyday.R --args <row> <result.rds> memory
#   R -f bench/everyday.R --args <row> <result.rds> time
# so that no row's cost depends on the rows before it (the size R's heap
# has grown to, the garbage and memory they leave), and the memory is
# measured in a heap that grows no further than it must (see footprint()).
source(file.path(Sys.getenv("OSTINA_BENCH", "bench"), "common.R"))

copy_changed <- function(v) {
  w <- v
  w[1] <- 0
  w
}
assign_into <- function(v) {
  v[1] <- 0
  v
}

# Groups of rows over one kind of object: its pattern and counts, and the
# operations. An operation may name what it needs besides (`needs`).
everyday_groups <- list(
  list(parent = function() p, times = 1e5, ops = list(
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
  ), needs = list(`identical(x, y), y plain` = function() other <<- rep(p, times = 1e5))),
  list(parent = function() p > 990, times = 1e5, ops = list(`which(x), x logical` = which)),
  list(parent = function() as.double(1:1000), each = 1e5,
       ops = list(`sort(x), x sorted` = sort)),
  list(parent = function() p, times = 1e4, ops = list(
    `unique(x)` = unique,
    `summary(x)` = summary,
    `saveRDS(x, file)` = function(v) saveRDS(v, rds)
  )),
  list(parent = function() as.integer(p), times = 1e4, ops = list(`table(x), x integer` = table)),
  list(parent = function() p, times = 1e3, ops = list(`paste0("v", x)` = function(v) paste0("v", v)))
)

# One row a group and operation.
everyday_rows <- do.call(rbind, lapply(seq_along(everyday_groups), function(g) {
  data.frame(group = g, operation = names(everyday_groups[[g]]$ops))
}))

# Run as a script with a row number: measure that row alone.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) == 3) {
  row <- everyday_rows[as.integer(args[1]), ]
  g <- everyday_groups[[row$group]]
  times <- if (is.null(g$times)) 1 else g$times
  each <- if (is.null(g$each)) 1 else g$each
  parent <- g$parent()
  make <- function() cyclo(parent, times = times, each = each)
  plain <- rep(parent, times = times, each = each)
  rds <- tempfile(fileext = ".rds")
  if (!is.null(g$needs[[row$operation]])) g$needs[[row$operation]]()
  op <- g$ops[[row$operation]]
  r <- if (args[3] == "memory") {
    op(head(plain, 1000)) # compiles op and finds its methods, which then cost nothing
    list(ours = footprint(make, op), base = footprint(function() plain, op))
  } else {
    grow_heap()
    list(time = versus(make, plain, op, reps = 7))
  }
  unlink(rds)
  saveRDS(c(list(operation = row$operation, n = length(plain)), r), args[2])
}
