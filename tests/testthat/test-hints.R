test_that("a sorted parent repeated in place stays sorted for R's fast paths", {
  x <- cyclo(1:10, each = 3)
  expect_true(fast_sort(x))
  # sort() hands back x itself: read it by elements to keep it compact
  expect_identical(sort(x)[1:30], rep(1:10, each = 3))
  expect_identical(order(x), seq_len(30))
  expect_false(is.unsorted(x))
  expect_true(is_compact(x))

  expect_false(fast_sort(cyclo(1:10, times = 2, each = 3)))
  expect_false(fast_sort(cyclo(c(1, 2, 3))))
  expect_identical(sort(cyclo(c(3L, 1L, 2L), times = 2)), c(1L, 1L, 2L, 2L, 3L, 3L))
})

test_that("a single repeated value is sorted, unless it is NA", {
  for (p in list(7L, 2.5, "s")) {
    x <- cyclo(p, times = 4, each = 3)
    if (!is.character(p)) expect_true(fast_sort(x))
    expect_identical(sort(x), rep(p, 12))
  }
  for (p in list(NA_integer_, NA_real_, NaN, NA_character_)) {
    x <- cyclo(p, times = 4)
    expect_identical(sort(x), sort(rep(p, 4)))
    expect_identical(is.unsorted(x), is.unsorted(rep(p, 4)))
  }
})

test_that("NA hints pass through from the parent", {
  # anyNA() takes the hint's word when it is 1
  expect_false(anyNA(cyclo(1:10, times = 3)))
  expect_false(anyNA(cyclo(as.double(1:10), times = 3)))
  expect_true(anyNA(cyclo(c(1L, NA), times = 3)))
  expect_true(anyNA(cyclo(c("a", NA), times = 3)))
  expect_false(anyNA(cyclo(c("a", "b"), times = 3)))
})

test_that("expanded objects claim nothing", {
  x <- cyclo(1:10, each = 3)
  x[1] <- 1L
  expect_false(fast_sort(x))
  expect_identical(sort(x), rep(1:10, each = 3))
})

test_that("inspection prints one line for the object", {
  x <- cyclo(c(1, 2, 3), times = 2, each = 2)
  line <- grep("cyclo<", capture.output(.Internal(inspect(x))), value = TRUE)
  expect_length(line, 1)
  expect_match(line, " cyclo<double> \\[par 0x[0-9a-f]+ pattern_len: 3 each: 2 times: 2\\]$")
  y <- cyclo(c(1, 2, 3), times = 2, each = 2)
  y[1] <- 0
  expect_match(capture.output(.Internal(inspect(y)))[1], "^@.*\\]  cyclo<double> \\[expanded\\]$")
  for (type in names(parents)) {
    out <- capture.output(.Internal(inspect(cyclo(parents[[type]], times = 2^31 - 1))))
    expect_match(out[1], sprintf(" cyclo<%s> \\[par .* times: 2147483647\\]$", type),
                 info = type)
  }
})

test_that("saved objects reload as ordinary vectors of every type", {
  for (type in names(parents)) {
    p <- setNames(parents[[type]], letters[seq_along(parents[[type]])])
    x <- cyclo(p, times = 2, each = 2)
    y <- rep(p, times = 2, each = 2)
    file <- tempfile(fileext = ".rds")
    saveRDS(x, file)
    back <- readRDS(file)
    unlink(file)
    expect_identical(back, y, info = type)
    expect_null(cyclo_info(back), info = type)
    expect_identical(unserialize(serialize(x, NULL)), y, info = type)
  }
  f <- factor(c("u", "v"))
  expect_identical(unserialize(serialize(cyclo(f, times = 3), NULL)), rep(f, 3))
  s <- cyclo(c("a", "b"), times = 3)
  invisible(serialize(s, NULL))
  expect_true(is_compact(s))
})
