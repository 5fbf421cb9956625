# Windows (consecutive positions, up or down), strides and negative
# subscripts against base R: each case is an expression evaluated with x
# bound to the compact object and with x bound to rep()'s result. Whether
# the result is compact is checked first: identical() asks for a data
# pointer.

gcd <- function(a, b) if (b == 0) a else gcd(b, a %% b)

# Shapes: whole periods, runs of 3 (most windows begin inside one), cut to
# a length that ends inside a run, and runs long enough that a window
# shorter than a period is still kept compact.
window_shapes <- list(
  whole = list(times = 5),
  runs = list(times = 4, each = 3),
  cut = list(each = 2, length.out = 31),
  long_runs = list(times = 2, each = 1500)
)

# Cases for an object of length n and period `period`: the expression,
# and whether its result is compact. A stride is compact where its period,
# the object's over gcd(period, step), is shorter than it.
window_cases <- function(n, period) {
  stride <- function(from, by) {
    len <- length(seq(from, if (by > 0) n else 1, by = by))
    period / gcd(period, abs(by)) < len
  }
  cases <- list(
    list(quote(x[2:(period + 2)]), TRUE),
    list(quote(x[(period + 3):2]), TRUE),
    list(quote(x[seq_len(n)]), TRUE),
    list(quote(x[0:(period + 1)]), TRUE),
    list(quote(head(x, period + 1)), TRUE),
    list(quote(head(x, -2)), TRUE),
    list(quote(tail(x, period + 2)), TRUE),
    list(quote(tail(x, -1)), TRUE),
    list(quote(rev(x)), TRUE),
    list(quote(rev(x[-1])), TRUE),
    list(quote(x[-1]), TRUE),
    list(quote(x[-(1:2)]), TRUE),
    # an inner stretch of whole periods removed: the window from the start
    list(quote(x[-(2:(period + 1))]), TRUE),
    list(quote(x[-(period + 1:period)]), TRUE),
    list(quote(x[as.double(-(3:(period + 2)))]), TRUE),
    list(quote(x[-n]), TRUE),
    list(quote(x[-((n - 2):n)]), TRUE),
    # plain subscripts, which are read before they are trusted
    list(quote(x[(2:(period + 2)) + 0L]), TRUE),
    list(quote(x[as.double((period + 3):2)]), TRUE),
    list(quote(x[seq(1, n, by = period)]), TRUE),
    list(quote(x[seq(n, 1, by = -period)]), TRUE),
    list(quote(x[seq(2, n, by = 2)]), stride(2, 2)),
    list(quote(x[seq(n - 1, 1, by = -3)]), stride(n - 1, -3)),
    list(quote(x[seq(1, n, by = period + 1)]), stride(1, period + 1)),
    # filled: shorter than a period, past the end, with an NA, turning
    # back, one position, none, an inner stretch removed
    list(quote(x[2:3]), FALSE),
    list(quote(x[(n - 2):(n + 2)]), FALSE),
    list(quote(x[c(2:(period + 2), NA)]), FALSE),
    list(quote(x[c(1:period, period:1)]), FALSE),
    list(quote(x[3:3]), FALSE),
    list(quote(x[integer(0)]), FALSE),
    list(quote(x[-(2:3)]), FALSE),
    list(quote(x[-(2:(period + 2))]), FALSE),
    list(quote(x[c(1, 3:n)]), FALSE)
  )
  if (period < 4500) return(cases)
  # windows shorter than a period, kept compact from 4,096 positions and 8
  # for each pattern element they show
  c(cases, list(list(quote(x[5:4200]), TRUE), list(quote(x[4200:5]), TRUE),
                list(quote(x[1:4096]), TRUE), list(quote(x[5:104]), FALSE)))
}

test_that("windows, strides and negative subscripts are rep()'s, compact where they walk", {
  for (type in names(parents)) {
    base <- parents[[type]]
    for (p in list(base, setNames(base, paste0(letters[seq_along(base)], "_")))) {
      for (shape in names(window_shapes)) {
        args <- window_shapes[[shape]]
        x <- do.call(cyclo, c(list(p), args))
        want <- do.call(rep, c(list(p), args))
        period <- length(p) * (if (is.null(args$each)) 1 else args$each)
        n <- length(want)
        for (case in window_cases(n, period)) {
          info <- sprintf("%s, named %s, %s: %s", type, !is.null(names(p)), shape,
                          deparse1(case[[1]]))
          got <- eval(case[[1]], list(x = x, n = n, period = period))
          expect_identical(is_compact(got), case[[2]], info = info)
          if (case[[2]] && !is.null(names(p))) expect_true(is_compact(names(got)), info = info)
          expect_identical(got, eval(case[[1]], list(x = want, n = n, period = period)),
                           info = info)
        }
        expect_true(is_compact(x), info = type)
      }
    }
  }
})

test_that("an inner stretch removed is compact only where it is whole periods", {
  for (p in list(as.double(1:10), as.double(1:1000))) {
    x <- cyclo(p, times = 1e6 / length(p))
    want <- rep(p, times = 1e6 / length(p))
    k <- length(p)
    cases <- list(list(quote(x[-(2:3)]), FALSE), list(quote(x[-(500000:500010)]), FALSE),
                  list(quote(x[-(500000 + seq_len(3 * k))]), TRUE),
                  list(quote(x[-(2:(k + 1))]), TRUE))
    for (case in cases) {
      info <- paste(k, deparse1(case[[1]]))
      got <- eval(case[[1]], list(x = x, k = k))
      expect_identical(is_compact(got), case[[2]], info = info)
      expect_identical(got, eval(case[[1]], list(x = want, k = k)), info = info)
    }
  }
  # run lengths repeat no period: built
  r <- cyclo(c(1, 2), times = c(5e5, 5e5))
  got <- r[-(3:4)]
  expect_false(is_compact(got))
  expect_identical(got, rep(c(1, 2), times = c(5e5, 5e5))[-(3:4)])
})

test_that("windows and strides of classed patterns keep the class as base R does", {
  patterns <- list(factor = factor(c("lo", "hi", "lo"), levels = c("lo", "hi")),
                   Date = as.Date("2026-01-01") + c(0, 31, NA),
                   POSIXct = as.POSIXct("2026-01-01", tz = "Asia/Tokyo") + c(0, 3600, 60),
                   difftime = as.difftime(c(1, 2.5, NA), units = "hours"))
  cases <- alist(x[2:12], x[12:2], head(x, 7), tail(x, 8), x[-1], rev(x), x[seq(1, 18, by = 3)])
  for (cl in names(patterns)) {
    x <- cyclo(patterns[[cl]], times = 3, each = 2)
    want <- rep(patterns[[cl]], times = 3, each = 2)
    for (case in cases) {
      info <- paste(cl, deparse1(case))
      got <- eval(case, list(x = x))
      expect_true(is_compact(got), info = info)
      expect_identical(got, eval(case, list(x = want)), info = info)
    }
  }
})

test_that("cyclo_map() of a window of a compact factor is compact", {
  f <- factor(c("lo", "hi", "mid"), levels = c("lo", "mid", "hi"))
  for (each in c(1, 4)) {
    x <- cyclo(f, times = 1e4, each = each)
    want <- rep(f, times = 1e4, each = each)
    for (case in alist(head(x, 2e4 + 2), x[-1], tail(x, 2e4 + 1), x[(length(x) - 1):3])) {
      info <- paste(each, deparse1(case))
      v <- eval(case, list(x = x))
      expect_true(is_compact(v), info = info)
      got <- cyclo_map(v, as.character)
      expect_true(is_compact(got), info = info)
      expect_identical(got, as.character(eval(case, list(x = want))), info = info)
    }
  }
})

test_that("windows of run lengths are compact up and down where their runs are long", {
  for (type in names(parents)) {
    p <- setNames(parents[[type]], paste0(letters[seq_along(parents[[type]])], "_"))
    long <- c(3000, 0, 5000, 2500)[seq_along(p)]
    x <- cyclo(p, times = long)
    want <- rep(p, times = long)
    cases <- list(list(quote(x[7000:2]), TRUE), list(quote(rev(x)), TRUE),
                  list(quote(tail(x, 5000)), TRUE), list(quote(x[-1]), TRUE),
                  list(quote(head(x, 4096)), TRUE), list(quote(x[4000:2]), FALSE),
                  list(quote(x[seq(1, 8000, by = 2)]), FALSE))
    for (case in cases) {
      info <- paste(type, deparse1(case[[1]]))
      got <- eval(case[[1]], list(x = x))
      expect_identical(is_compact(got), case[[2]], info = info)
      if (case[[2]]) expect_true(is_compact(names(got)), info = info)
      expect_identical(got, eval(case[[1]], list(x = want)), info = info)
    }
    # runs of 3 give more runs than a window can keep for less
    many <- rep_len(p, 8000)
    x <- cyclo(many, times = rep(3, 8000))
    want <- rep(many, times = rep(3, 8000))
    expect_false(is_compact(x[-1]), info = type)
    expect_identical(x[-1], want[-1], info = type)
  }
})

test_that("a compact window allocates nothing of its length", {
  x <- cyclo(as.double(1:1000), times = 1e4) # 80 MB in full
  # R builds the 20 MB of 2:(5e6 + 1) and of seq_len(5e6), and tail()'s
  # subscript, before the object is asked; a result would be 40 MB
  expect_lt(vector_bytes_used(x[2:(5e6 + 1)]), 2.1e7)
  expect_lt(vector_bytes_used(head(x, 5e6)), 2.1e7)
  expect_lt(vector_bytes_used(tail(x, 5e6)), 2.1e7)
  i <- seq.int(3L, 1e7L, by = 7L)
  expect_lt(vector_bytes_used(x[i]), 1e5)
  expect_true(is_compact(x))
})
