# cyclo(x, each, length.out) against rep(x, each = each, length.out =
# length.out): a cut last period, in every part of the library.

# For a period of p elements and runs of `each`: none, one, less than a
# period, exactly one, more (whole periods), and a length that ends inside a
# run of the third period.
cut_lengths <- function(p, each) c(0, 1, p - 1, p, 3 * p, 2 * p + each + 1)

test_that("every type, each and length reads as rep(), before and after expansion", {
  for (type in names(parents)) {
    p <- setNames(parents[[type]], paste0("n", seq_along(parents[[type]])))
    for (each in c(1, 2, 5)) {
      for (n in cut_lengths(length(p) * each, each)) {
        info <- sprintf("%s, each %g, length.out %g", type, each, n)
        x <- cyclo(p, each = each, length.out = n)
        y <- rep(p, each = each, length.out = n)
        expect_identical(typeof(x), typeof(y), info = info)
        expect_identical(length(x), length(y), info = info)
        expect_identical(x[seq_len(n)], y, info = info)
        expect_identical(x[rev(seq_len(n))], rev(y), info = info)
        expect_identical(names(x), names(y), info = info)
        expect_identical(capture.output(print(x)), capture.output(print(y)), info = info)
        expect_true(is_compact(x), info = info)
        for (i in seq_len(n)) expect_identical(x[[i]], y[[i]], info = info)
        if (n > 0) {
          # in place, on an object bound to one name: Dataptr or Set_elt
          # builds its full vector
          z <- cyclo(p, each = each, length.out = n)
          z[1] <- y[1]
          expect_true(is_expanded(z), info = info)
          expect_identical(z[seq_len(n)], y, info = info)
          expect_identical(names(z), names(y), info = info)
        }
      }
    }
  }
})

test_that("a fractional length is cut as rep() cuts it, and times is ignored", {
  p <- c(a = 1L, b = 2L, c = 3L)
  for (n in c(0.2, 1.999, 7.5, 12.9999)) {
    x <- cyclo(p, each = 2, length.out = n)
    y <- rep(p, each = 2, length.out = n)
    expect_identical(length(x), length(y), info = n)
    expect_identical(x[seq_along(y)], y, info = n)
  }
  expect_identical(length(cyclo(p, length.out = 2^31 - 0.5)), .Machine$integer.max)
  expect_identical(cyclo(p, times = 3, length.out = 4)[1:4], rep(p, times = 3, length.out = 4))
  # rep() does not read times either when length.out is given
  expect_identical(cyclo(p, times = -1, length.out = 4)[1:4], rep(p, times = -1, length.out = 4))
  for (v in list(NA, NA_integer_, NA_real_, NaN)) {
    expect_identical(cyclo(p, times = 2, each = 2, length.out = v)[1:12],
                     rep(p, times = 2, each = 2, length.out = v), info = deparse(v))
  }
})

test_that("an empty parent gives rep()'s NAs (NULL in a list, 00 in raw)", {
  for (type in names(parents)) {
    for (p in list(parents[[type]][0], setNames(parents[[type]][0], character(0)))) {
      for (n in c(0, 1, 4)) {
        info <- sprintf("%s, names %s, length.out %g", type, !is.null(names(p)), n)
        x <- cyclo(p, each = 2, length.out = n)
        y <- rep(p, each = 2, length.out = n)
        expect_identical(length(x), length(y), info = info)
        expect_identical(x[seq_len(n)], y, info = info)
        expect_identical(names(x), names(y), info = info)
      }
    }
  }
  f <- cyclo(factor(character(0), levels = "a"), length.out = 3)
  expect_identical(f[1:3], rep(factor(character(0), levels = "a"), length.out = 3))
  expect_identical(sum(cyclo(integer(0), length.out = 3)), NA_integer_)
  expect_identical(sum(cyclo(integer(0), length.out = 3), na.rm = TRUE), 0L)
})

test_that("carried attributes come along, and a dim must fit the length", {
  f <- factor(c("lo", "hi", "lo"), levels = c("lo", "hi"))
  d <- as.Date("2026-03-01") + 0:2
  dt <- as.difftime(c(1.5, 90), units = "mins")
  for (p in list(f, d, dt)) {
    x <- cyclo(p, each = 2, length.out = 5)
    y <- rep(p, each = 2, length.out = 5)
    expect_identical(class(x), class(y), info = class(p)[1])
    expect_identical(format(x), format(y), info = class(p)[1])
  }
  # rep() drops a dim; the routine carries it, where it fits
  m <- matrix(1:6, 2)
  expect_identical(cyclo(m, length.out = 4), rep(m, length.out = 4))
  expect_identical(dim(.Call(ostina:::make_cyclo_len, m, 1L, 6)), c(2L, 3L))
  expect_error(.Call(ostina:::make_cyclo_len, m, 1L, 4),
               "dims [product 6] do not match the length of object [4]", fixed = TRUE)
})

# The value and the warnings of expr, to compare with base R's.
outcome <- function(expr) {
  warnings <- character()
  value <- withCallingHandlers(expr, warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = warnings)
}

test_that("sum, min, max and mean of cut periods match base R, NA and na.rm included", {
  # Binary fractions sum exactly, so the double sums compare exactly too.
  sum_parents <- list(c(3L, NA, -1L, 7L), c(1.5, NA, -3, 2.25), c(Inf, 2, NA, -0.5))
  for (p in sum_parents) {
    for (each in c(1, 3)) {
      for (n in 0:(2 * length(p) * each + 1)) {
        x <- cyclo(p, each = each, length.out = n)
        y <- rep(p, each = each, length.out = n)
        for (narm in c(FALSE, TRUE)) {
          info <- sprintf("%s, each %g, length.out %g, na.rm %s", deparse(p), each, n, narm)
          for (f in list(sum, min, max)) {
            expect_identical(outcome(f(x, na.rm = narm)), outcome(f(y, na.rm = narm)),
                             info = info)
          }
          expect_identical(mean_of(x, na.rm = narm), mean_of(y, na.rm = narm), info = info)
        }
        expect_true(is_compact(x), info = info)
      }
    }
  }
})

test_that("an integer sum of a cut period is R's own, a double past the integer range", {
  big <- c(1073741824L, 1073741823L, 5L)
  imax <- .Machine$integer.max
  cases <- list(
    # a prefix of the parent, at the top of the integer range and past it
    list(big, each = 1, n = 2, narm = FALSE),
    # R's own sum of a stretch past the range is a double, and passes
    list(big, each = 1, n = 3, narm = FALSE),
    list(big, each = 2, n = 3, narm = FALSE),
    # runs: -2^31 is out of range; one element of a run is not
    list(-big, each = 2, n = 2, narm = FALSE),
    list(-big, each = 2, n = 1, narm = FALSE),
    # whole periods and a prefix: 2 + (2^31 - 3), then 3 + (2^31 - 3)
    list(c(2147483645L, -2147483644L), each = 1, n = 5, narm = FALSE),
    list(c(2147483645L, -2147483644L), each = 1, n = 7, narm = FALSE),
    # the part not covered is not summed: its overflow or NA does not count
    list(c(-5L, imax, imax), each = 1, n = 2, narm = FALSE),
    list(c(5L, NA), each = 3, n = 3, narm = FALSE),
    # an NA covered, with and without na.rm
    list(c(NA, 1073741824L), each = 2, n = 4, narm = FALSE),
    list(c(NA, 1073741824L), each = 2, n = 4, narm = TRUE),
    # a period with an NA, then a prefix whose own sum is past the range
    list(c(imax, 1L, NA), each = 1, n = 5, narm = FALSE),
    list(c(imax, 1L, NA), each = 1, n = 5, narm = TRUE)
  )
  for (case in cases) {
    info <- deparse(case)
    got <- outcome(sum(cyclo(case[[1]], each = case$each, length.out = case$n), na.rm = case$narm))
    want <- outcome(sum(rep(case[[1]], each = case$each, length.out = case$n), na.rm = case$narm))
    expect_identical(got, want, info = info)
  }
})

test_that("a sorted parent is sorted for R's fast paths while at most one period is covered", {
  p <- 1:10
  for (each in c(1, 3)) {
    for (n in c(0, 1, 7, 10 * each)) {
      x <- cyclo(p, each = each, length.out = n)
      info <- sprintf("each %g, length.out %g", each, n)
      expect_true(fast_sort(x), info = info)
      expect_identical(sort(x)[seq_len(n)], rep(p, each = each, length.out = n), info = info)
      expect_true(is_compact(x), info = info)
      expect_identical(order(x), seq_len(n), info = info)
    }
    x <- cyclo(p, each = each, length.out = 10 * each + 1)
    expect_false(fast_sort(x))
    expect_identical(sort(x), sort(rep(p, each = each, length.out = 10 * each + 1)))
  }
  expect_false(fast_sort(cyclo(c(1, 3, 2), length.out = 2)))
  # a single value is sorted however far it is recycled, unless it is NA
  expect_true(fast_sort(cyclo(7L, each = 2, length.out = 1e6 + 1)))
  expect_false(fast_sort(cyclo(integer(0), length.out = 3)))
  expect_identical(sort(cyclo(NA_real_, length.out = 3)), numeric(0))
})

test_that("NA hints pass through from the parent", {
  expect_false(anyNA(cyclo(1:10, each = 2, length.out = 25)))
  expect_false(anyNA(cyclo(as.double(1:10), length.out = 3)))
  expect_true(anyNA(cyclo(c(1L, NA), length.out = 25)))
  expect_false(anyNA(cyclo(c(1L, NA), length.out = 1)))
  expect_true(anyNA(cyclo(numeric(0), length.out = 1)))
})

test_that("an object longer than 2^31 is built and read at its end with under 1 MB", {
  p <- c(a = 10L, b = 20L, c = 30L)
  used <- vector_bytes_used({
    x <- cyclo(p, each = 5, length.out = 2^31 + 7)
    n <- length(x)
    last <- x[n - 11:0]
    last_names <- names(x)[n - 11:0]
    s <- outcome(sum(x))
    m <- c(min(x), max(x))
  })
  expect_identical(n, 2^31 + 7)
  # position i reads parent element ((i - 1) %/% 5) %% 3 + 1
  from <- ((n - 11:0 - 1) %/% 5) %% 3 + 1
  expect_identical(last, p[from])
  expect_identical(last_names, names(p)[from])
  periods <- n %/% 15
  rest <- rep(p, each = 5, length.out = n - periods * 15)
  expect_identical(s, list(value = periods * 5 * 60 + sum(rest), warnings = character()))
  expect_identical(m, c(10L, 30L))
  expect_true(is_compact(x))
  expect_lt(used, 1e6)
})

test_that("lengths up to 2^52 are served, whatever the parent's length times each", {
  msg <- "make_cyclo_len: result would exceed the maximum vector length"
  expect_identical(length(cyclo(1, length.out = 2^52)), 2^52)
  expect_identical(length(cyclo(1:3, each = 7, length.out = 2^52 + 0.5)), 2^52)
  expect_error(cyclo(1, length.out = 2^52 + 1), msg, fixed = TRUE)
  expect_error(cyclo(1:3, length.out = 1e300), msg, fixed = TRUE)
  expect_error(cyclo(integer(0), length.out = 2^53), msg, fixed = TRUE)
  # A compact parent of 2^33 elements, each about 2^31 times: one period
  # would be some 2^64 long, past any 64-bit count.
  with_compact_parents({
    big <- 1:2^33
    x <- cyclo(big, each = .Machine$integer.max, length.out = 2^52)
    n <- length(x)
    at <- c(1, 2, n - 1, n)
    from <- (at - 1) %/% .Machine$integer.max + 1
    expect_identical(x[at], from)
    expect_identical(c(min(x), max(x)), range(from))
    # an object over x reads it by regions
    expect_identical(capture.output(print(cyclo(x, length.out = 3))),
                     capture.output(print(c(1, 1, 1))))
  })
})

test_that("length.out is read as rep() reads it", {
  len_msg <- "make_cyclo_len: 'length.out' must be one finite number >= 0"
  # refused, as rep() refuses them
  for (v in list(-1, -2L, "-1", as.raw(2))) {
    err <- tryCatch(cyclo(1:3, length.out = v), error = identity)
    expect_s3_class(err, "error")
    expect_identical(conditionMessage(err), len_msg, info = deparse(v))
  }
  # the rest as rep(): cut, infinite or NA as not given, the first of
  # several (with rep()'s warning), an empty or non-vector value as not
  # given, a string as a number (NA, with R's warning, when it is not one)
  for (v in list(-0.5, -Inf, Inf, TRUE, 2i, c(2, 3), integer(0), NULL, list(2), sum, quote(n),
                 "3", "2.5", NA_character_, c("2", "3"), "x")) {
    got <- outcome(cyclo(1:3, times = 2, length.out = v))
    want <- outcome(rep(1:3, times = 2, length.out = v))
    expect_identical(got$value, want$value, info = deparse(v))
    expect_identical(got$warnings, want$warnings, info = deparse(v))
  }
  # Given to the routine directly, NA is no length either.
  for (v in list(NA, NA_integer_, NaN)) {
    expect_error(.Call(ostina:::make_cyclo_len, 1:3, 1L, v), len_msg, fixed = TRUE)
  }
  expect_error(cyclo(1:3, each = 0, length.out = 2),
               "make_cyclo_len: 'each' must be a positive integer", fixed = TRUE)
  expect_error(cyclo(sum, each = -1, length.out = 2), "'each' must be", fixed = TRUE)
  expect_error(cyclo(sum, length.out = -1), len_msg, fixed = TRUE)
  expect_error(cyclo(sum, length.out = 2), "make_cyclo_len: unsupported type 'builtin'",
               fixed = TRUE)
  expect_error(.Call(ostina:::make_cyclo_len, 1:3, 1L), "Incorrect number of arguments")
  # the user's call is named
  expect_identical(conditionCall(tryCatch(cyclo(1, length.out = -1), error = identity)),
                   quote(cyclo(1, length.out = -1)))
})

test_that("cut objects serve as parents, read by regions from any start", {
  with_compact_parents({
    for (type in c("double", "integer", "logical", "complex")) {
      p <- parents[[type]][1:3]
      for (each in c(1, 2, 5)) {
        # odd inner lengths: the outer object asks for regions at every start
        for (n in c(1, 7, 3 * each + 2)) {
          inner <- cyclo(p, each = each, length.out = n)
          outer <- cyclo(inner, times = 512)
          want <- rep(rep(p, each = each, length.out = n), times = 512)
          info <- sprintf("%s, each %g, length.out %g", type, each, n)
          expect_identical(capture.output(print(outer)), capture.output(print(want)), info = info)
          cut_outer <- cyclo(inner, each = 3, length.out = 2 * 3 * n + 4)
          expect_identical(cut_outer[seq_along(cut_outer)],
                           rep(rep(p, each = each, length.out = n), each = 3,
                               length.out = 2 * 3 * n + 4), info = info)
          expect_true(is_compact(inner), info = info)
        }
      }
    }
  })
})

test_that("the inspection line adds the length after the counts", {
  x <- cyclo(c(1, 2, 3), each = 2, length.out = 10)
  line <- grep("cyclo<", capture.output(.Internal(inspect(x))), value = TRUE)
  expect_match(line,
               " cyclo<double> \\[par 0x[0-9a-f]+ pattern_len: 3 each: 2 times: 2 length: 10\\]$")
  named <- capture.output(.Internal(inspect(names(cyclo(c(a = 1L), length.out = 2^40)))))
  expect_match(named[1], "cyclo<character> .* times: 1099511627776 length: 1099511627776\\]$")
  expect_match(cyclo_state(cyclo(1:3, length.out = 0)), "times: 0 length: 0\\]$")
  y <- cyclo(c(1, 2, 3), times = 2)
  expect_match(cyclo_state(y), "times: 2\\]$")
})

test_that("saved cut objects reload as ordinary vectors of every type", {
  for (type in names(parents)) {
    p <- setNames(parents[[type]], letters[seq_along(parents[[type]])])
    x <- cyclo(p, each = 2, length.out = 11)
    y <- rep(p, each = 2, length.out = 11)
    back <- unserialize(serialize(x, NULL))
    expect_identical(back, y, info = type)
    expect_null(cyclo_info(back), info = type)
  }
})
