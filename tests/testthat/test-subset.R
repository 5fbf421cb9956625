# x[i] against rep()[i]: every type, a few shapes, every kind of subscript
# R converts before the object sees it. A long shape gives runs long enough
# for the run-wise fill, up and down.
named <- lapply(parents, function(p) setNames(p, paste0(letters[seq_along(p)], "_")))
shapes <- list(c(times = 1, each = 1), c(times = 3, each = 2), c(times = 12, each = 5))

subscripts <- function(n, period) {
  list(first = 1L, last = n, all = seq_len(n), reversed = n:1,
       na = c(2L, NA, 1L), na_real = c(NA_real_, 2), zero = c(0L, 2L, 0L),
       beyond = c(n + 1L, 1L, n + 7L), doubles = c(1.9, n + 0.5, 2.2, n),
       repeated = c(2L, 2L, 2L, 1L), negative = -1L, negatives = -(1:2),
       logical = c(TRUE, FALSE), logical_na = c(NA, TRUE, FALSE),
       logical_long = rep(TRUE, n + 3), empty = integer(0), empty_real = numeric(0),
       run_up = 2:min(n, 40), run_down = min(n, 40):2,
       mixed = c(seq_len(min(n, 20)), NA, 3L, 5:1, n + 1L, min(n, 20):1),
       period = seq_len(period), later_periods = seq_len(min(n, 2 * period)) + period,
       periods_down = period:1, past_end = (n - 2L):(n + 2L))
}

test_that("x[i] is rep()[i] for every type, shape and kind of subscript", {
  for (type in names(named)) {
    for (p in list(named[[type]], unname(named[[type]]))) {
      for (shape in shapes) {
        x <- cyclo(p, times = shape[["times"]], each = shape[["each"]])
        want <- rep(p, times = shape[["times"]], each = shape[["each"]])
        n <- length(want)
        for (kind in names(subs <- subscripts(n, length(p) * shape[["each"]]))) {
          i <- subs[[kind]]
          info <- sprintf("%s, named %s, times %d each %d, %s", type, !is.null(names(p)),
                          shape[["times"]], shape[["each"]], kind)
          expect_identical(x[i], want[i], info = info)
        }
        expect_true(is_compact(x), info = type)
      }
    }
  }
})

test_that("x[i] reads run lengths, cut objects and compact patterns as rep()[i] does", {
  for (type in names(named)) {
    p <- named[[type]]
    counts <- c(3, 0, 25, 1)[seq_along(p)]
    x <- cyclo(p, times = counts)
    want <- rep(p, times = counts)
    for (i in subscripts(length(want), length(want))) expect_identical(x[i], want[i], info = type)
    for (len in c(5, 50)) {
      x <- cyclo(p, each = 2, length.out = len)
      want <- rep(p, each = 2, length.out = len)
      for (i in subscripts(len, 2L * length(p))) expect_identical(x[i], want[i], info = type)
    }
  }
  with_compact_parents({
    x <- cyclo(cyclo(c(a = 1L, b = 2L, c = 3L), times = 2), times = 4, each = 3)
    want <- rep(rep(c(a = 1L, b = 2L, c = 3L), times = 2), times = 4, each = 3)
    for (i in subscripts(length(want), 18L)) expect_identical(x[i], want[i])
    expect_identical(x[cyclo(c(5L, 1L, 60L), times = 3)], want[rep(c(5L, 1L, 60L), 3)])
  })
})

test_that("a subscript walking a period or more of consecutive positions gives a compact object", {
  p <- c(a = 1.5, b = NA, c = -3)
  x <- cyclo(p, times = 4, each = 2)
  want <- rep(p, times = 4, each = 2)
  cases <- list(rev = rev(x), head = head(x, 12), middle = x[7:18], down = x[18:7],
                all = x[seq_along(x)], one_value = cyclo(7L, times = 5)[2:4],
                in_run = x[2:13], cut = x[1:11], in_run_down = x[13:2])
  wants <- list(rev = rev(want), head = head(want, 12), middle = want[7:18], down = want[18:7],
                all = want, one_value = rep(7L, 3), in_run = want[2:13], cut = want[1:11],
                in_run_down = want[13:2])
  for (what in names(cases)) {
    got <- cases[[what]]
    expect_identical(got[seq_along(got)], wants[[what]], info = what)
    expect_identical(names(got), names(wants[[what]]), info = what)
    expect_true(is_compact(got), info = what)
    if (!is.null(names(got))) expect_true(is_compact(names(got)), info = what)
  }
  # a short window, and positions that turn back, are filled
  for (i in list(2:4, c(1:6, 6:1))) {
    expect_identical(x[i], want[i])
    expect_false(is_compact(x[i]))
  }
})

test_that("double subscripts beyond 2^31 reach the right elements", {
  p <- c(2.5, -1, 7, 0)
  x <- cyclo(p, times = 1e9, each = 2) # 8e9 elements
  n <- length(x)
  i <- c(2^31 + 3, 2^32, n, n + 1, 5e9 + 0.5, NA, 1)
  pos <- i[!is.na(i) & i <= n]
  want <- rep(NA_real_, length(i))
  want[!is.na(i) & i <= n] <- p[((floor(pos) - 1) %/% 2) %% 4 + 1]
  expect_identical(x[i], want)
  expect_true(is_compact(x))
})

test_that("subsets allocate only their result", {
  x <- cyclo(as.double(1:100), times = 1e4) # 8 MB in full
  i <- sample.int(length(x), 1000)
  expect_lt(vector_bytes_used(x[i]), 1e5)
  # R builds the subscript of rev(x) (4 MB) but no result of 8 MB
  expect_lt(vector_bytes_used(rev(x)), 5e6)
  expect_lt(vector_bytes_used(x[1:5e5]), 3e6)
  expect_true(is_compact(x))
})

test_that("a long stretch of long runs gives compact run lengths", {
  for (type in names(named)) {
    p <- named[[type]]
    counts <- c(3000, 0, 5000, 2500)[seq_along(p)]
    x <- cyclo(p, times = counts)
    want <- rep(p, times = counts)
    n <- length(want)
    for (i in list(seq_len(n), 2:5000, 2999:min(n, 8100), (n - 4095):n, 3001:7096)) {
      got <- x[i]
      info <- sprintf("%s, %g:%g", type, i[1], i[length(i)])
      expect_identical(got[seq_along(got)], want[i], info = info)
      expect_identical(names(got), names(want[i]), info = info)
      expect_true(is_compact(got), info = info)
    }
    # short, or not consecutive: filled
    for (i in list(2:4000, c(1:3000, 3000:1))) {
      expect_identical(x[i], want[i], info = type)
      expect_false(is_compact(x[i]), info = type)
    }
  }
})
