# Sortedness and NA hints against the plain vector: R's sort(), order(),
# is.unsorted() and anyNA() take a hint's word, so a wrong one gives a wrong
# result, and a missing one only costs time.

hint_patterns <- list(
  incr = c(1, 2, 2, 5), decr = c(5, 3, 3, 1), unsorted = c(2, 1, 3), constant = c(4, 4, 4),
  na = c(1, NA, 3), na_last = c(1, 2, NA), nan = c(1, NaN, 2), zeros = c(0, -0, 0),
  inf = c(-Inf, 0, Inf), one = 7, one_na = NA_real_, one_nan = NaN,
  seq = 1:5, sorted_na = sort(c(3, NA, 1), na.last = TRUE), sorted = sort(c(3, 1, 2))
)
hint_patterns <- c(hint_patterns, lapply(hint_patterns[c("incr", "decr", "unsorted", "na", "one_na")],
                                         as.integer))
names(hint_patterns)[16:20] <- paste0(names(hint_patterns)[16:20], "_int")

# "runs" stands for counts with zeros among them.
hint_forms <- list(
  list(times = 1), list(times = 3), list(each = 3), list(times = 2, each = 2),
  list(length.out = 2), list(each = 2, length.out = 5), list(length.out = 8),
  list(times = "runs"), list(times = "runs", each = 2), list(times = 0)
)

test_that("hints never claim what the plain vector does not show", {
  for (name in names(hint_patterns)) {
    pat <- hint_patterns[[name]]
    for (form in hint_forms) {
      if (identical(form$times, "runs")) {
        form$times <- rep_len(c(2, 0, 1), length(pat) * (if (is.null(form$each)) 1 else form$each))
      }
      info <- sprintf("%s: %s", name, deparse1(form))
      # a fresh object for each question: identical() builds one
      x_of <- function() do.call(cyclo, c(list(pat), form))
      p <- do.call(rep, c(list(pat), form))
      expect_identical(anyNA(x_of()), anyNA(p), info = info)
      expect_identical(is.unsorted(x_of()), is.unsorted(p), info = info)
      for (decreasing in c(FALSE, TRUE)) {
        for (na.last in list(NA, TRUE, FALSE)) {
          how <- paste(info, decreasing, na.last)
          if (fast_sort(x_of(), decreasing, na.last)) {
            expect_identical(p, sort(p, decreasing = decreasing, na.last = na.last), info = how)
          }
          expect_identical(sort(x_of(), decreasing = decreasing, na.last = na.last),
                           sort(p, decreasing = decreasing, na.last = na.last), info = how)
          expect_identical(order(x_of(), decreasing = decreasing, na.last = na.last),
                           order(p, decreasing = decreasing, na.last = na.last), info = how)
        }
      }
    }
  }
})

test_that("a pattern in order, or constant, gives R's fast paths without building", {
  ids <- cumsum(rep(c(0.5, 1.5), 500)) # a plain sorted vector
  cases <- list(
    list(x = quote(cyclo(ids, each = 1e5)), decreasing = FALSE),
    list(x = quote(cyclo(c(1, 2, 2, 5), each = 3)), decreasing = FALSE),
    list(x = quote(cyclo(c(5L, 3L, 3L, 1L), each = 2)), decreasing = TRUE),
    list(x = quote(cyclo(c(4, 4), times = 3, each = 2)), decreasing = FALSE),
    list(x = quote(cyclo(-3L, times = 1e10)), decreasing = FALSE),
    list(x = quote(cyclo(c(1, 2, 5), each = 2, length.out = 5)), decreasing = FALSE),
    list(x = quote(cyclo(c(1, 2, 5), length.out = 1e9)), decreasing = NA),
    list(x = quote(cyclo(c(1, 3, 7), times = c(2, 0, 4))), decreasing = FALSE),
    list(x = quote(cyclo(c(9, 3, 7), times = c(1, 0, 1))), decreasing = NA),
    list(x = quote(cyclo(1:10, each = 3)), decreasing = FALSE),
    list(x = quote(cyclo(sort(c(3, 1, 2), decreasing = TRUE), each = 2)), decreasing = TRUE),
    list(x = quote(with_compact_parents(cyclo(cyclo(c(1, 2), each = 2), each = 3))),
         decreasing = FALSE),
    list(x = quote(cyclo(cyclo(c(1, 2), each = 2), each = 3)), decreasing = FALSE)
  )
  for (case in cases) {
    info <- deparse1(case$x)
    x <- eval(case$x)
    n <- length(x)
    if (is.na(case$decreasing)) {
      # unsure: the pattern is out of order, though what is shown is not
      expect_false(fast_sort(x, FALSE, TRUE), info = info)
      expect_false(fast_sort(x, TRUE, TRUE), info = info)
      next
    }
    # na.last = FALSE takes the fast path only when x claims no NA as well
    for (na.last in list(NA, TRUE, FALSE)) {
      expect_true(fast_sort(x, case$decreasing, na.last), info = info)
    }
    expect_false(anyNA(x), info = info)
    # the same when anyNA() asks first, as is.unsorted() does
    y <- eval(case$x)
    expect_false(anyNA(y), info = info)
    expect_true(fast_sort(y, case$decreasing, TRUE), info = info)
    expect_identical(is.unsorted(x), case$decreasing && x[[1]] != x[[n]], info = info)
    s <- sort(x, decreasing = case$decreasing)
    o <- order(x, decreasing = case$decreasing)
    expect_identical(length(o), n, info = info)
    expect_false(is.unsorted(o), info = info)
    expect_true(is_compact(x), info = info)
    at <- unique(c(1, 2, n %/% 2, n))
    expect_identical(s[at], x[at], info = info)
    if (n < 1000) expect_identical(s, sort(x[seq_len(n)], decreasing = case$decreasing))
  }
  # no NA among 3e12 elements, from the pattern: anyNA() reads none of them
  expect_false(anyNA(cyclo(c(2, 1, 3), times = 1e12)))
  expect_false(anyNA(cyclo(c(2L, 1L, 3L), times = 1e12)))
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

test_that("NA hints hold for every type with NA", {
  for (p in list(c(TRUE, FALSE), c(TRUE, NA), c("a", "b"), c("a", NA), c(1i, NA))) {
    for (form in list(list(times = 3), list(length.out = 1), list(times = c(1, 0)))) {
      expect_identical(anyNA(do.call(cyclo, c(list(p), form))), anyNA(do.call(rep, c(list(p), form))),
                       info = deparse1(list(p, form)))
    }
  }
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
