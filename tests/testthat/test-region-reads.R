# Region reads and expansion copy by runs; these compare them with rep()
# position by position. R reads regions in batches of 512 from the start, so
# arbitrary starts are driven through an object whose parent is itself
# compact: the outer object asks the inner one for region(start %% L, ...),
# and for an odd inner length L every residue occurs as a start.

# Distinct values whose printed width does not depend on which of them a
# batch of 512 holds (R formats a region-read vector batch by batch).
run_parents <- list(
  double = c(1, NA, -3),
  integer = c(3L, NA, -1L),
  logical = c(TRUE, NA, FALSE),
  complex = c(1 + 2i, NA, -1i)
)

printed <- function(x) capture.output(print(x))

# Runs of 1 to 17 cover every chunk count the run fill picks for 4-, 8- and
# 16-byte elements; all lengths 3 * each * times are odd.
odd_shapes <- list(c(times = 3, each = 1), c(times = 1, each = 3), c(times = 1, each = 5),
                   c(times = 1, each = 7), c(times = 1, each = 9), c(times = 1, each = 11),
                   c(times = 1, each = 13), c(times = 1, each = 17))

test_that("regions starting at every position of a compact parent read as rep()", {
  with_compact_parents({
    for (type in names(run_parents)) {
      for (s in odd_shapes) {
        p <- run_parents[[type]]
        inner <- cyclo(p, times = s[["times"]], each = s[["each"]])
        outer <- cyclo(inner, times = 512)
        want <- rep(rep(p, times = s[["times"]], each = s[["each"]]), times = 512)
        info <- sprintf("%s, times %g, each %g", type, s[["times"]], s[["each"]])
        expect_identical(printed(outer), printed(want), info = info)
        expect_true(is_compact(inner), info = info)
      }
    }
  })
})

test_that("a region longer than 512 read from any start ends mid-run correctly", {
  with_compact_parents({
    # Inner length 3 * 171 = 513: regions (j, 512) start and end anywhere.
    p <- c(1, 2, 4)
    inner <- cyclo(p, each = 171)
    outer <- cyclo(inner, times = 512)
    want <- rep(rep(p, each = 171), times = 512)
    # Small powers of two sum exactly: any misplaced element changes the mean.
    expect_identical(mean(outer), mean(want))
    expect_true(is_compact(inner))
  })
})

test_that("an outer object with runs reads a compact parent as rep()", {
  with_compact_parents({
    # The outer runs ask the inner object for regions of values, one per run,
    # at starts that even inner lengths alone would not reach.
    for (type in names(run_parents)) {
      for (s in list(c(times = 1, each = 2), c(times = 2, each = 4), c(times = 1, each = 8),
                     c(times = 3, each = 6), c(times = 1, each = 16))) {
        for (outer_each in c(2, 3, 7)) {
          p <- run_parents[[type]]
          inner <- cyclo(p, times = s[["times"]], each = s[["each"]])
          outer <- cyclo(inner, times = 40, each = outer_each)
          want <- rep(rep(p, times = s[["times"]], each = s[["each"]]),
                      times = 40, each = outer_each)
          info <- sprintf("%s, times %g, each %g, outer each %g", type, s[["times"]], s[["each"]],
                          outer_each)
          expect_identical(printed(outer), printed(want), info = info)
          expect_true(identical(outer, want), info = info)
          expect_true(is_expanded(outer), info = info)
          expect_true(is_compact(inner), info = info)
        }
      }
    }
  })
})

test_that("expansion gives rep() for every type, each and times", {
  # without views, so that a long each builds too
  op <- options(ostina.view = FALSE)
  on.exit(options(op))
  for (type in names(parents)) {
    for (plen in c(1, 3)) {
      for (each in c(1, 2, 3, 5, 8, 9, 17, 65, 4096, 9001)) {
        for (times in c(1, 3)) {
          p <- parents[[type]][seq_len(plen)]
          x <- cyclo(p, times = times, each = each)
          want <- rep(p, times = times, each = each)
          info <- sprintf("%s, length %g, times %g, each %g", type, plen, times, each)
          # character and list objects expand on assignment, the others on
          # identical()'s pointer request
          if (type %in% c("character", "list")) x[length(want)] <- want[length(want)]
          expect_true(identical(x, want), info = info)
        }
      }
    }
    expect_true(is_expanded(x), info = type)
  }
})

test_that("expanding an object over a compact parent leaves the parent compact", {
  with_compact_parents({
    for (type in names(parents)) {
      for (s in list(c(times = 2, each = 1), c(times = 1, each = 5), c(times = 3, each = 2))) {
        p <- parents[[type]]
        inner <- cyclo(p, times = 7, each = 3)
        outer <- cyclo(inner, times = s[["times"]], each = s[["each"]])
        want <- rep(rep(p, times = 7, each = 3), times = s[["times"]], each = s[["each"]])
        info <- sprintf("%s, times %g, each %g", type, s[["times"]], s[["each"]])
        if (type %in% c("character", "list")) outer[1] <- want[1]
        expect_true(identical(outer, want), info = info)
        expect_true(is_expanded(outer), info = info)
        expect_true(is_compact(inner), info = info)
      }
    }
  })
})

test_that("an object over one of R's compact sequences leaves the sequence compact", {
  s <- 1:100000
  x <- cyclo(s, times = 3, each = 2)
  expect_identical(mean(x), mean(rep(1:100000, times = 3, each = 2)))
  expect_true(identical(x, rep(1:100000, times = 3, each = 2)))
  expect_match(capture.output(.Internal(inspect(s)))[1], "compact")
})

test_that("print() and mean() of an object over a huge compact parent build neither", {
  for (n in c(1e8, .Machine$integer.max)) {
    inner <- cyclo(1:3, n)
    outer <- cyclo(inner, 1)
    # print() shows the first 99999 elements: those of a vector that long.
    # It needs some 30 MB of its own; the inner vector would need 1.2 GB.
    used <- vector_bytes_used(out <- printed(outer))
    expect_identical(head(out, -1), printed(rep(1:3, 33333)), info = n)
    expect_lt(used, 1e8)
    expect_true(is_compact(inner), info = n)
    expect_true(is_compact(outer), info = n)

    real_inner <- cyclo(as.double(1:3), n)
    real_outer <- cyclo(real_inner, 1)
    used <- vector_bytes_used(out <- printed(real_outer))
    expect_identical(head(out, -1), printed(as.double(rep(1:3, 33333))), info = n)
    expect_lt(used, 1e8)
    expect_true(is_compact(real_inner), info = n)
  }
  # mean() reads every element: the double object over the 1e8 parent only,
  # and the integer one (read one Elt call at a time) over a shorter parent.
  real_outer <- cyclo(cyclo(as.double(1:3), 1e8), 1)
  used <- vector_bytes_used(m <- mean(real_outer))
  expect_identical(m, 2)
  expect_lt(used, 1e6)
  int_outer <- cyclo(cyclo(1:3, 1e6), 1)
  used <- vector_bytes_used(m <- mean(int_outer))
  expect_identical(m, 2)
  expect_lt(used, 1e6)
})
