test_that("counts rep() refuses are refused in the order each, type, times", {
  for (v in list(-1, -3L)) {
    expect_error(cyclo(1:3, times = v), "make_cyclo: 'times' must be a positive integer",
                 fixed = TRUE)
    expect_error(cyclo(1:3, each = v), "make_cyclo: 'each' must be a positive integer",
                 fixed = TRUE)
    expect_error(cyclo(1:3, times = v, each = v), "'each' must be", fixed = TRUE)
    expect_error(cyclo(sum, times = 2, each = v), "'each' must be", fixed = TRUE)
  }
  for (v in list(NA, NA_integer_, integer(0))) {
    expect_error(cyclo(1:3, times = v), "make_cyclo: 'times' must be a positive integer",
                 fixed = TRUE)
  }
  cases <- list(list(function(x) x, "closure"), list(sum, "builtin"),
                list(globalenv(), "environment"),
                list(expression(1), "expression"), list(quote(a), "symbol"))
  for (case in cases) {
    expect_error(cyclo(case[[1]], 2), sprintf("make_cyclo: unsupported type '%s'", case[[2]]),
                 fixed = TRUE)
    # rep() names the type before it reads times
    expect_error(cyclo(case[[1]], times = -1), "unsupported type", fixed = TRUE)
  }
})

test_that("a result longer than R's longest vector is refused, without wrapping", {
  msg <- "make_cyclo: result would exceed the maximum vector length"
  expect_identical(length(cyclo(1, times = 2^26, each = 2^26)), 2^52)
  expect_error(cyclo(1, times = 2^26 + 1, each = 2^26), msg, fixed = TRUE)
  expect_error(cyclo(1:2, times = 2^26, each = 2^26), msg, fixed = TRUE)
  big <- .Machine$integer.max
  expect_error(cyclo(1:4, times = big, each = big), msg, fixed = TRUE)
  expect_identical(length(cyclo(integer(0), times = big, each = big)), 0L)
})

test_that("counts are coerced by R's rules; the routine uses their first element", {
  expect_identical(cyclo(1:2, times = 2.7)[1:5], c(1L, 2L, 1L, 2L, NA))
  expect_identical(length(.Call(ostina:::make_cyclo, 1:2, c(2L, 5L), 1L)), 4L)
  expect_identical(length(cyclo(1:2, times = "3", each = TRUE)), 6L)
  expect_warning(expect_error(cyclo(1, times = "x"), "'times' must be"), "NAs introduced")
  # the routine's counts are integers; cyclo() takes larger ones
  expect_warning(expect_error(.Call(ostina:::make_cyclo, 1, 1L, 2^31), "'each' must be"),
                 "NAs introduced")
  expect_identical(length(cyclo(1, each = 2^31)), 2^31)
})

test_that("cyclo_real accepts only doubles, checked before times", {
  msg <- "make_rep_real: parent must be a numeric (double) vector"
  expect_error(cyclo_real(1:3, times = 2), msg, fixed = TRUE)
  expect_error(cyclo_real(1:3, times = -1), msg, fixed = TRUE)
  expect_error(cyclo_real(c(1, 2), times = -1), "'times' must be", fixed = TRUE)
  expect_identical(cyclo_real(c(a = 1, b = 2), times = 0), rep(c(a = 1, b = 2), 0))
  x <- cyclo_real(c(1.5, 2.5), times = 3)
  expect_identical(x[seq_along(x)], c(1.5, 2.5, 1.5, 2.5, 1.5, 2.5))
  d <- cyclo_real(as.Date("2026-01-01") + 0:1, times = 2)
  expect_identical(class(d), "Date")
})

test_that(".Call routines check their argument counts and nothing else is callable", {
  expect_error(.Call(ostina:::make_cyclo, 1, 2), "Incorrect number of arguments")
  expect_error(.Call(ostina:::make_rep_real, 1, 2, 3), "Incorrect number of arguments")
  expect_error(.Call("R_init_ostina", PACKAGE = "ostina"))
})

test_that("names repeat as the parent's names do", {
  x <- cyclo(c(a = 1, b = 2), times = 2)
  expect_identical(names(x)[1:4], c("a", "b", "a", "b"))
  y <- cyclo(c(a = 1L, b = 2L), times = 2, each = 3)
  expect_identical(names(y)[seq_along(y)], names(rep(c(a = 1L, b = 2L), 2, each = 3)))
  expect_identical(y[["b"]], 2L)
})

test_that("factor, date and matrix parents keep their attributes", {
  f <- factor(c("lo", "hi", "lo"), levels = c("lo", "hi"))
  x <- cyclo(f, times = 2, each = 2)
  expect_identical(class(x), "factor")
  expect_identical(levels(x), c("lo", "hi"))
  expect_identical(as.integer(x[seq_along(x)]), as.integer(rep(f, 2, each = 2)))

  d <- as.Date("2026-03-01") + 0:2
  dx <- cyclo(d, times = 2)
  expect_identical(class(dx), "Date")
  expect_identical(unclass(dx[1:6]), unclass(rep(d, 2)))

  # rep() drops a matrix's dim and dimnames; the routine carries them, and
  # R refuses a dim that does not fit
  m <- matrix(1:6, 2, dimnames = list(c("r", "s"), c("a", "b", "c")))
  expect_identical(cyclo(m, times = 2), rep(m, times = 2))
  mx <- .Call(ostina:::make_cyclo, m, 1L, 1L)
  expect_identical(dim(mx), c(2L, 3L))
  expect_identical(dimnames(mx), dimnames(m))
  expect_identical(mx[2, 3], 6L)
  expect_error(.Call(ostina:::make_cyclo, m, 2L, 1L),
               "dims \\[product 6\\] do not match the length of object \\[12\\]")
  z <- .Call(ostina:::make_cyclo, matrix(integer(0), 0, 3), 4L, 2L)
  expect_identical(dim(z), c(0L, 3L))
  expect_identical(length(z), 0L)
})

test_that("the routine carries six attributes and names; cyclo() what rep() keeps", {
  p <- structure(c(1, 2), names = c("u", "v"), comment = "kept", foo = "dropped")
  x <- .Call(ostina:::make_cyclo, p, 1L, 1L)
  expect_identical(comment(x), "kept")
  expect_null(attr(x, "foo"))
  expect_identical(cyclo(p), rep(p))
  t <- ts(1:4, start = 2000)
  tx <- .Call(ostina:::make_cyclo, t, 1L, 1L)
  expect_identical(tsp(tx), tsp(t))
  expect_identical(class(tx), "ts")
  expect_identical(cyclo(t), rep(t))
  # the time zone is put back by cyclo() itself, not carried
  ct <- as.POSIXct("2026-01-01 12:00", tz = "UTC")
  cx <- .Call(ostina:::make_cyclo, ct, 2L, 1L)
  expect_identical(class(cx), class(ct))
  expect_null(attr(cx, "tzone"))
})

test_that("an S4 object that extends a vector type stays an S4 object", {
  setClass("cycloTestNum", contains = "numeric", where = globalenv())
  on.exit(removeClass("cycloTestNum", where = globalenv()))
  n <- new("cycloTestNum", c(1, 2))
  x <- cyclo(n, times = 2)
  expect_true(isS4(x))
  expect_true(is(x, "cycloTestNum"))
  expect_identical(x@.Data[1:4], c(1, 2, 1, 2))
  expect_identical(capture.output(print(x)), capture.output(print(rep(n, 2))))
})
