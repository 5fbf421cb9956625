test_that("every type reads as rep() through elements, subsets and regions", {
  for (type in names(parents)) {
    for (n in counts) {
      p <- parents[[type]]
      x <- cyclo(p, times = n[["times"]], each = n[["each"]])
      y <- rep(p, times = n[["times"]], each = n[["each"]])
      info <- sprintf("%s, times %g, each %g", type, n[["times"]], n[["each"]])
      expect_identical(typeof(x), typeof(y), info = info)
      expect_identical(length(x), length(y), info = info)
      for (i in seq_along(y)) expect_identical(x[[i]], y[[i]], info = info)
      expect_identical(x[seq_along(y)], y, info = info)
      expect_identical(x[rev(seq_along(y))], rev(y), info = info)
      # print() of a plain vector reads through regions
      expect_identical(capture.output(print(x)), capture.output(print(y)), info = info)
    }
  }
})

test_that("a zero-length parent gives a zero-length object of its type", {
  for (type in names(parents)) {
    p <- parents[[type]][0]
    x <- cyclo(p, times = 3, each = 2)
    expect_identical(length(x), 0L, info = type)
    expect_identical(typeof(x), typeof(p), info = type)
    expect_identical(capture.output(print(x)), capture.output(print(p)), info = type)
  }
})

test_that("mean() reads regions that start and end inside runs", {
  p <- c(0.5, 2, 7, -1, 3)
  for (each in c(1, 2, 7, 511, 513, 4097)) {
    for (times in c(1, 3, 700)) {
      x <- cyclo(p, times = times, each = each)
      expect_equal(mean(x), mean(rep(p, times = times, each = each)),
                   info = sprintf("times %g, each %g", times, each))
    }
  }
})

test_that("a list object hands out the parent's own element objects", {
  address <- function(v) sub(" .*", "", capture.output(.Internal(inspect(v)))[1])
  p <- list(c(1, 2), "b")
  x <- cyclo(p, times = 2)
  expect_identical(address(x[[3]]), address(p[[1]]))
  expect_identical(address(x[[4]]), address(p[[2]]))
})

test_that("an object longer than 2^31 reads at its end without its length in memory", {
  used <- vector_bytes_used({
    x <- cyclo(c(10L, 20L, 30L), times = 2^30)
    n <- length(x)
    last <- x[c(n - 2, n - 1, n)]
    last_elt <- x[[n]]
  })
  expect_identical(n, 3 * 2^30)
  expect_identical(last, c(10L, 20L, 30L))
  expect_identical(last_elt, 30L)
  expect_lt(used, 1e6)
})
