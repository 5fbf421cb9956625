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

test_that("an integer sum beyond the integer range warns and returns a double", {
  msg <- "integer overflow in cyclo sum; returning double"
  expect_warning(s <- sum(cyclo(as.integer(2^30), times = 2)), msg, fixed = TRUE)
  expect_identical(s, 2^31)
  expect_warning(s <- sum(cyclo(-as.integer(2^30), each = 2)), msg, fixed = TRUE)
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
