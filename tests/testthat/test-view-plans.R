# Views of every shape whose pages repeat: a tile of whole periods mapped
# again and again, or blocks of one value mapped along its runs with the
# pages on which runs end kept literal. Read through a data pointer, as
# compiled code reads, against rep().

P <- 4096 / 8 # doubles a page
elt_bytes <- c(double = 8, integer = 4, logical = 4, complex = 16, raw = 1, character = 8, list = 8)

# Run lengths that end on the first and last element of a page, runs of a
# page and a page +- 1, short runs between long ones, a zero count, and
# values whose bits matter.
edge_lengths <- c(100 * P, 1, P - 1, 100 * P + 1, 100 * P - 1, P, 200 * P, 0, P + 1, 3, 150 * P)
edge_values <- c(NA, NaN, -0, 1.5, -Inf, 2, 3, 4, 5, 6, 7)

plans <- list(
  run_edges = list(function(f) f(edge_values, times = edge_lengths), "runs"),
  long_each = list(function(f) f(c(-0, NA, NaN, 1.5), each = 1e5 + 3, times = 2), "runs"),
  each_cut = list(function(f) f(c(1, 2, 3), each = 70001, length.out = 3e5 + 11), "runs"),
  one_value = list(function(f) f(7, each = 3e5), "runs"),
  # runs of half a page in a period of 50 pages: pages repeat with the period
  long_period = list(function(f) f(as.double(1:100), each = 256, times = 10), "periodic"),
  integer = list(function(f) f(c(NA, 1L, -3L), times = c(2e5, 1e5 + 1, 3e5)), "runs"),
  logical = list(function(f) f(c(TRUE, NA, FALSE), each = 1.5e5 + 1), "runs"),
  complex = list(function(f) f(c(1i, NA, -0 + 2i), each = 4e4 + 5), "runs"),
  raw = list(function(f) f(as.raw(c(1, 255, 0)), times = c(1e6, 1, 1.5e6)), "runs"),
  character = list(function(f) f(c("low", NA, "high"), times = c(1.5e5, 1e5 + 9, 2e5)), "runs"),
  list = list(function(f) f(list(1, NULL, "b"), each = 1e5 + 1), "runs")
)

test_that("every plan reads as rep() through a data pointer, compact after", {
  r <- view_routines()
  for (case in names(plans)) {
    x <- plans[[case]][[1]](cyclo)
    want <- plans[[case]][[1]](rep)
    expect_bits(.Call(r$copy_by_pointer, x, 0L), want, info = case)
    info <- cyclo_info(x)
    expect_identical(info$state, "compact", info = case)
    expect_identical(info$view, plans[[case]][[2]], info = case)
    # the tile is a small share of the vector
    expect_lte(info$tile_bytes, 0.125 * length(want) * elt_bytes[[typeof(x)]], label = case)
    expect_bits(x[seq_along(x)], want, info = case)
  }
})

test_that("a window of a run-length object has a view of its own", {
  r <- view_routines()
  x <- cyclo(edge_values, times = edge_lengths)
  want <- rep(edge_values, times = edge_lengths)
  i <- (50 * P + 7):(length(want) - 20 * P - 3)
  w <- x[i]
  expect_bits(.Call(r$copy_by_pointer, w, 0L), want[i])
  expect_identical(cyclo_info(w)$state, "compact")
  expect_identical(cyclo_info(w)$view, "runs")
})

test_that("writes into a block page and a literal page are the object's alone", {
  r <- view_routines()
  x <- cyclo(edge_values, times = edge_lengths)
  want <- rep(edge_values, times = edge_lengths)
  other <- cyclo(edge_values, times = edge_lengths)
  invisible(.Call(r$copy_by_pointer, other, 0L)) # a view over a tile of its own
  block <- 10 * P + 5 # inside the first run: its value's block
  # the page on which the first run ends, the second is and the third begins
  literal <- 100 * P + 1
  for (at in c(block, literal)) {
    .Call(r$write_by_pointer, x, at, 99)
    want[at] <- 99
  }
  expect_identical(cyclo_info(x)$state, "view")
  expect_identical(.Call(r$copy_by_pointer, x, 0L), want)
  # the same block serves the other pages of the run, and the other object
  expect_identical(x[block + P], NA_real_)
  expect_bits(.Call(r$copy_by_pointer, other, 0L), rep(edge_values, times = edge_lengths))
  expect_identical(sum(x), sum(want))
  expect_identical(range(x, na.rm = TRUE), range(want, na.rm = TRUE))
  y <- x
  y[1] <- 0
  expect_identical(x[1], NA_real_)
  back <- with_compact_serialization(unserialize(serialize(x, NULL)))
  expect_identical(back, want)
  expect_identical(cyclo_info(back)$state, "view")
})

test_that("forked children read a view of runs", {
  skip_on_os("windows")
  r <- view_routines()
  x <- cyclo(edge_values, times = edge_lengths)
  want <- rep(edge_values, times = edge_lengths)
  invisible(.Call(r$copy_by_pointer, x, 0L))
  got <- parallel::mclapply(1:2, function(i) .Call(r$copy_by_pointer, x, 0L), mc.cores = 2)
  for (g in got) expect_bits(g, want)
})

test_that("where the mappings left are few, blocks grow; dead views are given back", {
  skip_on_cran()
  skip_if(nzchar(Sys.getenv("OSTINA_VALGRIND")), "large mappings under valgrind")
  r <- view_routines()
  maps <- function() .Call(ostina:::view_maps)
  limit <- tryCatch(as.numeric(readLines("/proc/sys/vm/max_map_count")), error = function(e) 65530)
  gc()
  # runs of 5 * 10^6 doubles: more pages than a quarter of the limit maps
  make <- function() cyclo(as.double(1:4), each = 5e6)
  a <- make()
  b <- make()
  invisible(.Call(r$last_by_pointer, a))
  invisible(.Call(r$last_by_pointer, b))
  left <- limit / 2 - maps()
  c3 <- make()
  expect_identical(.Call(r$copy_by_pointer, c3, 0L), rep(as.double(1:4), each = 5e6))
  info <- cyclo_info(c3)
  if (identical(info$state, "compact")) {
    expect_lte(info$mappings, left)
    expect_gte(info$tile_bytes, cyclo_info(a)$tile_bytes)
  } else {
    expect_identical(info$state, "expanded")
  }
  rm(a, b, c3)
  # made and dropped one after another, each still gets a view
  for (k in 1:6) {
    x <- make()
    expect_identical(.Call(r$last_by_pointer, x), 4, info = k)
    expect_identical(cyclo_info(x)$state, "compact", info = k)
    rm(x)
  }
  gc()
  expect_lte(maps(), limit / 2)
})

test_that("more than 2^31 elements: a view of runs, read at its ends", {
  skip_on_cran()
  skip_if(nzchar(Sys.getenv("OSTINA_VALGRIND")), "large mappings under valgrind")
  skip_if(.Machine$sizeof.pointer < 8)
  r <- view_routines()
  x <- cyclo(c(1, 2), each = 2^31 - 5)
  # DATAPTR_OR_NULL builds nothing: NULL would mean no view was made
  expect_identical(.Call(r$last_or_null, x), 2)
  expect_identical(cyclo_info(x)$state, "compact")
  expect_identical(cyclo_info(x)$view, "runs")
  expect_identical(x[c(1, 2^31 - 5, 2^31 - 4, 2^32 - 10)], c(1, 1, 2, 2))
})
