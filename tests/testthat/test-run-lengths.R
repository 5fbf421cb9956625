# rep(x, times = counts): one count per element, as rep() takes them.

# Counts for a parent of length n: zeros (leading, inner, trailing), ones,
# long runs, all zero, and a single non-empty run.
count_cases <- function(n) {
  list(zeros = c(0, rep_len(c(2, 0, 3), n - 2), 0)[seq_len(n)],
       ones = rep(1, n),
       long = rep_len(c(700, 1, 1300), n),
       none = rep(0, n),
       single = replace(rep(0, n), n, 5))
}

test_that("run lengths read as rep() by elements, regions and expansion", {
  for (type in names(parents)) {
    for (case in names(count_cases(4))) {
      for (kind in c("plain", "compact")) {
        p <- parents[[type]]
        counts <- count_cases(length(p))[[case]]
        if (kind == "compact") p <- with_compact_parents(cyclo(p))
        x <- with_compact_parents(cyclo(p, times = counts))
        want <- rep(parents[[type]], times = counts)
        info <- sprintf("%s %s parent, %s counts", kind, type, case)
        expect_identical(length(x), length(want), info = info)
        n <- length(want)
        at <- c(seq_len(n), rev(seq_len(n)), if (n) c(1, n, 1))
        got <- vector("list", length(at))
        for (k in seq_along(at)) got[k] <- list(x[[at[k]]])
        expect_identical(got, as.list(want)[at], info = info)
        expect_identical(capture.output(print(x)), capture.output(print(want)), info = info)
        if (type %in% c("double", "integer"))
          expect_identical(mean_of(x), mean_of(want), info = info)
        expect_true(is_compact(x), info = info)
        if (type %in% c("character", "list") && n) x[1] <- want[1]
        expect_true(identical(x, want), info = info)
      }
    }
  }
})

test_that("each and times together, names and factors follow rep()", {
  cases <- list(
    list(c(a = 1, b = 2), c(1, 0, 2, 3), 2),
    list(c(x = "p", y = "q", z = "r"), c(2, 0, 1), 1),
    list(factor(c("lo", "hi", "lo"), levels = c("lo", "hi")), c(3, 1, 0, 0, 2, 2), 2),
    list(as.Date("2026-01-01") + 0:1, c(2, 5), 1),
    list(list(1, "b"), c(1, 1, 2, 0), 2)
  )
  for (case in cases) {
    x <- cyclo(case[[1]], times = case[[2]], each = case[[3]])
    want <- rep(case[[1]], times = case[[2]], each = case[[3]])
    info <- paste(class(case[[1]])[1], deparse(case[[2]]))
    expect_identical(x[seq_along(want)], want, info = info)
    expect_identical(names(x), names(want), info = info)
    got <- attributes(x[seq_along(want)])
    expect_identical(got[sort(names(got))], attributes(want)[sort(names(got))], info = info)
    expect_true(is_compact(x), info = info)
  }
  # A single element with a single count is repeated as before.
  expect_identical(cyclo(7L, times = 3)[1:3], rep(7L, times = 3))
  r <- rle(c("a", "a", "b", "c", "c", "c"))
  expect_identical(cyclo(r$values, r$lengths)[1:6], inverse.rle(r))
})

test_that("sums, minima and maxima count only the kept elements", {
  cases <- list(
    list(c(1.5, NA, 3, -2), c(2, 0, 3, 1)),
    list(c(1.5, NA, 3, -2), c(2, 1, 3, 1)),
    list(c(NaN, 4, 1), c(1, 2, 0)),
    list(c(4L, NA, -1L), c(3, 0, 2)),
    list(c(4L, NA, -1L), c(3, 1, 2)),
    list(c(TRUE, NA, FALSE), c(2, 1, 4)),
    list(c(5, 6), c(0, 0))
  )
  for (case in cases) {
    x <- cyclo(case[[1]], times = case[[2]])
    want <- rep(case[[1]], times = case[[2]])
    for (narm in c(FALSE, TRUE)) {
      info <- paste(deparse(case), narm)
      expect_identical(sum(x, na.rm = narm), sum(want, na.rm = narm), info = info)
      if (!is.logical(want) && length(want)) {
        expect_identical(min(x, na.rm = narm), min(want, na.rm = narm), info = info)
        expect_identical(max(x, na.rm = narm), max(want, na.rm = narm), info = info)
      }
    }
    expect_true(is_compact(x), info = deparse(case))
  }
  expect_warning(expect_identical(min(cyclo(c(5, 6), c(0, 0))), Inf), "no non-missing")
})

test_that("integer sums past the integer range are doubles, silently, as R's own", {
  big <- .Machine$integer.max
  expect_identical(expect_silent(sum(cyclo(c(big, 0L), c(1, 5)))), big)
  expect_identical(expect_silent(sum(cyclo(c(-big, 1L), c(1, 0)))), -big)
  expect_silent(s <- sum(cyclo(as.integer(c(2^30, 1)), c(2, 0))))
  expect_identical(s, sum(rep(as.integer(c(2^30, 1)), c(2, 0))))
  expect_silent(s <- sum(cyclo(c(-2L, 3L), c(2^31, 1))))
  expect_identical(s, -2^32 + 3)
})

test_that("a sorted parent stays sorted, and the NA hint follows the parent", {
  x <- cyclo(1:5, times = c(2, 0, 1, 3, 1))
  expect_true(.Internal(sorted_fpass(x, FALSE, TRUE)))
  expect_identical(sort(x), x)
  expect_identical(order(x), seq_along(x))
  expect_false(.Internal(sorted_fpass(cyclo(c(3L, 1L), c(1, 1)), FALSE, TRUE)))
  expect_false(anyNA(cyclo(1:5, times = c(2, 0, 1, 3, 1))))
})

test_that("a result longer than 2^31 is read at its end without its length in memory", {
  used <- vector_bytes_used({
    x <- cyclo(c(10L, 20L, 30L), times = c(2^31, 0, 2^31 + 2))
    n <- length(x)
    last <- x[c(2^31, 2^31 + 1, n)]
    s <- suppressWarnings(sum(x))
  })
  expect_identical(n, 2^32 + 2)
  expect_identical(last, c(10L, 30L, 30L))
  expect_identical(s, 10 * 2^31 + 30 * (2^31 + 2))
  expect_lt(used, 1e6)
  huge <- cyclo(as.raw(1:3), times = c(1e12, 2e12, 1))
  expect_identical(length(huge), 3e12 + 1)
  expect_identical(huge[[3e12 + 1]], as.raw(3))
  expect_match(cyclo_state(huge), "pattern_len: 3 runs: 3 length: 3000000000001", fixed = TRUE)
})

test_that("refused counts name 'times', in rep()'s cases", {
  length_msg <- "make_cyclo_runs: 'times' must hold one count for each element of rep(x, each = each)"
  count_msg <- "make_cyclo_runs: 'times' must hold counts >= 0, not NA or infinite"
  cases <- list(
    list(quote(cyclo(1:3, times = c(1, 2))), length_msg),
    list(quote(cyclo(1:3, times = c(1, 2, 3), each = 2)), length_msg),
    list(quote(cyclo(1:3, times = c(1, NA, 2))), count_msg),
    list(quote(cyclo(1:3, times = c(1, -1, 2))), count_msg),
    list(quote(cyclo(1:3, times = c(1, Inf, 2))), count_msg),
    list(quote(cyclo(1:3, times = c(1, NaN, 2))), count_msg),
    list(quote(cyclo(c(1, 2), times = c(2^52, 1))),
         "make_cyclo_runs: result would exceed the maximum vector length"),
    # each = 0 takes no count at all, so it is the number of counts that is wrong
    list(quote(cyclo(1:2, times = c(1, 2), each = 0)), length_msg),
    list(quote(cyclo(sum, times = c(1, 2))), "make_cyclo_runs: unsupported type 'builtin'")
  )
  for (case in cases) {
    expect_refused(case[[1]], case[[2]])
    # base R refuses the same counts
    if (grepl("'times'", case[[2]])) {
      base_call <- case[[1]]
      base_call[[1]] <- quote(rep)
      expect_error(eval(base_call), "invalid 'times' argument", info = deparse(case[[1]]))
    }
  }
  # Fractions are cut as rep() cuts them; a count above -1 is cut to 0.
  expect_identical(cyclo(1:3, times = c(1.9, -0.5, 2.2))[1:3], rep(1:3, times = c(1.9, -0.5, 2.2)))
  # Counts of the wrong number for a long x are refused as rep() refuses
  # them, allocating nothing of x's length (1:1e8 is R's compact sequence).
  used <- vector_bytes_used(try(cyclo(1:1e8, times = 1:3), silent = TRUE))
  expect_lt(used, 1e6)
  expect_refused(quote(cyclo(1:1e8, times = 1:3)), length_msg)
})

test_that("long runs are written as rep() writes them", {
  # Runs of 4096 and more are written by copying a block over itself.
  for (type in c("double", "integer", "complex", "raw")) {
    p <- parents[[type]]
    counts <- rep_len(c(4096, 1, 9001, 5000), length(p))
    x <- cyclo(p, times = counts)
    want <- rep(p, times = counts)
    at <- c(1, 4096, 4097, 4098, 13098, 13099, length(want))
    expect_identical(x[at], want[at], info = type)
    if (type %in% c("double", "integer")) expect_identical(mean_of(x), mean_of(want), info = type)
    expect_true(identical(x, want), info = type)
  }
})
