test_that("sum, min and max come from the parent, without building the object", {
  cases <- list(as.double(1:1000) / 7, c(-500:-1, 1:500), c(TRUE, FALSE, TRUE, TRUE))
  for (p in cases) {
    x <- cyclo(p, times = 1e5)
    used <- vector_bytes_used(got <- list(sum(x), min(x), max(x)))
    y <- rep(p, times = 1e5)
    info <- typeof(p)
    expect_equal(got, list(sum(y), min(y), max(y)), info = info)
    if (is.integer(p)) expect_identical(got, list(sum(y), min(y), max(y)), info = info)
    expect_true(is_compact(x), info = info)
    expect_lt(used, 1e6)
  }
  x <- cyclo(c(1, 2, 3), times = 2, each = 2)
  expect_identical(list(sum(x), min(x), max(x)), list(24, 1, 3))
})

test_that("NA and na.rm behave as in base R", {
  d <- cyclo(c(1, NA, 3), times = 4)
  expect_identical(sum(d), NA_real_)
  expect_identical(sum(d, na.rm = TRUE), 16)
  expect_identical(min(d, na.rm = TRUE), 1)
  expect_identical(max(d), NA_real_)
  l <- cyclo(c(TRUE, NA, TRUE), times = 3)
  expect_identical(sum(l), NA_integer_)
  expect_identical(sum(l, na.rm = TRUE), 6L)
  i <- cyclo(c(5L, NA), times = 2, each = 3)
  expect_identical(sum(i), NA_integer_)
  expect_identical(sum(i, na.rm = TRUE), 30L)
  expect_identical(max(i, na.rm = TRUE), 5L)
  expect_identical(sum(cyclo(numeric(0), times = 5)), 0)
  expect_identical(sum(cyclo(integer(0), times = 5)), 0L)
})

test_that("an integer sum beyond the integer range is a double, silently, as R's own", {
  expect_silent(s <- sum(cyclo(as.integer(2^30), times = 2)))
  expect_identical(s, sum(rep(as.integer(2^30), times = 2)))
  expect_identical(s, 2^31)
  expect_silent(s <- sum(cyclo(-as.integer(2^30), each = 2)))
  expect_identical(s, -2^31)
  # 2^31 - 1 is prime: the bounds are reached with one copy only
  expect_silent(s <- sum(cyclo(c(1073741824L, 1073741823L))))
  expect_identical(s, 2147483647L)
  expect_silent(s <- sum(cyclo(-c(1073741824L, 1073741823L))))
  expect_identical(s, -2147483647L)
  expect_silent(s <- sum(cyclo(1073741823L, times = 2)))
  expect_identical(s, 2147483646L)
  expect_silent(s <- sum(cyclo(c(1L, NA), times = 2^20)))
  expect_identical(s, NA_integer_)
})

test_that("after expansion the answers come from the full vector", {
  x <- cyclo(c(1, 2, 3), times = 2, each = 2)
  x[1] <- 100
  expect_identical(sum(x), 24 - 1 + 100)
  expect_identical(max(x), 100)
  i <- cyclo(c(1L, 2L), times = 3)
  i[6] <- -7L
  expect_identical(list(sum(i), min(i)), list(9L - 2L - 7L, -7L))
})

test_that("R's own warnings and errors pass through unchanged", {
  for (p in list(integer(0), numeric(0))) {
    x <- cyclo(p, times = 3)
    expect_identical(tryCatch(min(x), warning = conditionMessage),
                     tryCatch(min(p), warning = conditionMessage))
    expect_identical(suppressWarnings(max(x)), suppressWarnings(max(p)))
  }
  f <- cyclo(factor(c("a", "b")), times = 2)
  expect_error(sum(f), "not meaningful for factors")
})

test_that("a sum defined by the user is never called", {
  called <- FALSE
  assign("sum", function(...) {
    called <<- TRUE
    0
  }, envir = globalenv())
  on.exit(rm("sum", envir = globalenv()))
  expect_identical(base::sum(cyclo(c(1, 2), times = 3)), 9)
  expect_identical(base::sum(cyclo(c(1L, 2L), times = 3)), 9L)
  expect_false(called)
})

# What f(x) gives: its value and warnings, or its error.
outcome <- function(f, x) {
  warnings <- character()
  value <- withCallingHandlers(
    tryCatch(f(x), error = function(e) structure(conditionMessage(e), class = "failed")),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

test_that("summaries of an object that lost its class read its pattern's values alone", {
  patterns <- list(
    factor = factor(c("b", "a", "b"), levels = c("b", "a")),
    Date = as.Date("2020-01-01") + c(0, 1, 3),
    # near 1970: as integers, sums stay in the integer range
    POSIXct = as.POSIXct(c(10, 11, 15), tz = "UTC"),
    roman = utils::as.roman(c(1, 5, 10)),
    difftime = as.difftime(c(1, 2, 4), units = "hours")
  )
  shapes <- list(list(times = 2), list(times = 2, each = 3), list(length.out = 5),
                 list(each = 2, length.out = 3), list(times = c(2, 0, 3)))
  drops <- list(
    unclass = unclass,
    class_null = function(x) `class<-`(x, NULL),
    attributes_null = function(x) `attributes<-`(x, NULL),
    mode_numeric = function(x) `mode<-`(x, "numeric"),
    as.integer = as.integer, as.double = as.double, as.numeric = as.numeric
  )
  summaries <- list(sum = sum, min = min, max = max)
  for (p in names(patterns)) for (k in seq_along(shapes)) for (d in names(drops)) {
    info <- paste(p, k, d)
    x <- do.call(cyclo, c(list(patterns[[p]]), shapes[[k]]))
    y <- do.call(rep, c(list(patterns[[p]]), shapes[[k]]))
    dx <- outcome(drops[[d]], x)
    dy <- outcome(drops[[d]], y)
    if (inherits(dy$value, "failed")) { # mode<- of a factor
      expect_identical(dx, dy, info = info)
      next
    }
    expect_true(is_compact(dx$value), info = info)
    got <- lapply(summaries, outcome, x = dx$value)
    expect_true(is_compact(dx$value), info = info)
    expect_identical(got, lapply(summaries, outcome, x = dy$value), info = info)
    expect_identical(dx, dy, info = info)
  }
})

test_that("summaries of the classed object itself still go through its class's method", {
  d <- as.Date("2020-01-01") + c(3, 0, 1)
  o <- factor(c("lo", "hi", "lo"), levels = c("lo", "hi"), ordered = TRUE)
  x <- cyclo(d, times = 2)
  expect_identical(list(min(x), max(x)), list(min(rep(d, 2)), max(rep(d, 2))))
  expect_true(is_compact(x))
  expect_identical(range(cyclo(o, each = 2)), range(rep(o, each = 2)))
  expect_error(sum(cyclo(d, 2)), "sum not defined for \"Date\" objects", fixed = TRUE)
})

test_that("summaries of an expanded object that lost its class read its values alone", {
  f <- factor(c("b", "a"))
  x <- unclass(cyclo(f, times = 3))
  y <- unclass(rep(f, times = 3))
  x[2] <- 5L
  y[2] <- 5L
  expect_true(is_expanded(x))
  expect_identical(list(sum(x), min(x), max(x)), list(sum(y), min(y), max(y)))
})

test_that("a double sum is never further from the exact sum than the plain vector's", {
  skip_if_not(.Machine$sizeof.longdouble > 8, "long double is no wider than double")
  skip_if(nzchar(Sys.getenv("OSTINA_VALGRIND")), "valgrind adds long doubles as doubles")
  # Patterns of decimals k / 10^d: the exact total of the decimals is the
  # integer total of the k, read at the same scale.
  cases <- list(
    list(k = c(1, 2, 3), d = 1, shape = list(times = 1e6)),
    list(k = c(1, 2), d = 1, shape = list(times = 10)),
    list(k = c(1, 2), d = 1, shape = list(times = 1e6)),
    list(k = c(7, 1, 2), d = 1, shape = list(times = 3, each = 7)),
    list(k = c(11, -3, 22), d = 1, shape = list(each = 5, length.out = 1e5 + 2)),
    list(k = c(1, 2, 97), d = 2, shape = list(times = 12345)),
    list(k = c(1, 3, 6), d = 1, shape = list(times = c(1e5, 3, 2e5))),
    list(k = c(123456789, 1, 7), d = 3, shape = list(times = 1e5, each = 3)),
    list(k = c(3, 3, 3, 1), d = 1, shape = list(length.out = 999999)),
    # a compact pattern of this package, read through its own sum
    list(k = c(1, 2), d = 1, inner = 10, shape = list(times = 1e5)),
    list(k = c(1, 2, 3), d = 1, inner = 1e5, shape = list(each = 2, length.out = 5e5 + 3))
  )
  for (cs in cases) {
    info <- paste(deparse(cs), collapse = "")
    inner <- if (is.null(cs$inner)) 1 else cs$inner
    exact <- sum(do.call(rep, c(list(rep(cs$k, inner)), cs$shape))) / 10^cs$d
    p <- cs$k / 10^cs$d
    pattern <- if (is.null(cs$inner)) p else cyclo(p, inner)
    x <- with_compact_parents(do.call(cyclo, c(list(pattern), cs$shape)))
    got <- sum(x)
    expect_true(is_compact(x), info = info)
    plain <- sum(do.call(rep, c(list(rep(p, inner)), cs$shape)))
    expect_lte(abs(got - exact), abs(plain - exact), label = info)
  }
  # a compact pattern of R's, whole (its own sum) and in part (by regions)
  for (shape in list(list(times = 3), list(each = 2, length.out = 150001))) {
    x <- with_compact_parents(do.call(cyclo, c(list(as.double(1:1e5)), shape)))
    expect_identical(sum(x), sum(do.call(rep, c(list(as.double(1:1e5)), shape))))
  }
  # the compact pattern's own sum stays in long double: rounded first, it
  # would be 0.30000000000000004, and the total 300000.00000000006
  expect_identical(sum(with_compact_parents(cyclo(cyclo(c(0.1, 0.2), 1), 1e6))), 3e5)
  # the example of ?cyclo
  expect_identical(sum(cyclo(c(0.1, 0.2, 0.3), 1e6)), 6e5)
})

# NaNs of other payloads: a negative one with every bit set, a positive
# one, and R's own NaN.
nan_ff <- readBin(as.raw(rep(0xff, 8)), "double")
nan_7f <- readBin(as.raw(c(rep(0xff, 7), 0x7f)), "double")

test_that("a sum over NA and NaNs of other payloads is R's, NA or NaN as R gives it", {
  skip_if(nzchar(Sys.getenv("OSTINA_VALGRIND")), "valgrind adds long doubles as doubles")
  patterns <- list(
    na_ff = c(NA, nan_ff, 1:1022), ff_na = c(nan_ff, 1, NA), na_nan = c(NA, 2, NaN),
    nan_na = c(NaN, NA), na_7f = c(3, NA, nan_7f), ff_7f = c(nan_7f, nan_ff),
    inf = c(Inf, 1, -Inf), inf_na = c(-Inf, NA, Inf), inf_ff = c(Inf, -Inf, nan_ff),
    neg_nan = c(-NaN, 5, NA), na = c(1, NA)
  )
  shapes <- list(list(times = 300), list(times = 3, each = 4), list(each = 2, length.out = 7),
                 list(length.out = 2), list(times = 1))
  for (p in names(patterns)) for (k in seq_along(shapes)) {
    info <- paste(p, k)
    args <- c(list(as.double(patterns[[p]])), shapes[[k]])
    x <- do.call(cyclo, args)
    y <- do.call(rep, args)
    for (narm in c(FALSE, TRUE))
      expect_bits(sum(x, na.rm = narm), sum(y, na.rm = narm), info = info)
    expect_bits(mean(x), mean(y), info = info)
    expect_true(is_compact(x), info = info)
  }
  # run lengths, and a compact pattern of this package
  p <- c(2, nan_ff, NA, 4)
  expect_bits(sum(cyclo(p, times = c(3, 1, 2, 0))), sum(rep(p, times = c(3, 1, 2, 0))))
  expect_bits(sum(cyclo(p, times = c(3, 0, 2, 1))), sum(rep(p, times = c(3, 0, 2, 1))))
  x <- with_compact_parents(cyclo(cyclo(rev(p), 2), 5))
  expect_bits(sum(x), sum(rep(rev(p), 10)))
})

test_that("min and max of zeros of both signs give R's first zero", {
  patterns <- list(c(0, -0, 1), c(-0, 0, 1), c(1, -0, 0), c(-1, 0, -0), c(0, -0), c(-0, 0))
  shapes <- list(list(times = 1e5), list(times = 2, each = 3), list(times = c(2, 1, 3)),
                 list(times = c(0, 2, 1)), list(length.out = 2))
  for (p in patterns) for (shape in shapes) {
    if (length(shape$times) > 1 && length(shape$times) != length(p)) next
    info <- paste(deparse(p), deparse(shape))
    x <- do.call(cyclo, c(list(p), shape))
    y <- do.call(rep, c(list(p), shape))
    expect_bits(list(min(x), max(x)), list(min(y), max(y)), info = info)
  }
})
