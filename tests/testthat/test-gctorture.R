# Under gctorture every allocation collects garbage, so an object the library
# forgot to protect is freed at once and its reuse shows up as a wrong value
# or a crash.  Slow: run by tools/gctorture.sh (OSTINA_GCTORTURE set).  The
# work runs tortured; the checks run afterwards at normal speed.
skip_if_not(nzchar(Sys.getenv("OSTINA_GCTORTURE")), "gctorture lane only")

tortured <- function(expr) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  expr
}

named <- lapply(parents, function(p) setNames(p, letters[seq_along(p)]))
assign_value <- list(double = 9, integer = 9L, logical = FALSE, complex = 9i,
                     raw = as.raw(9), character = "z", list = list("z"))

test_that("construction, reads, expansion and assignment survive gctorture", {
  for (type in names(named)) {
    p <- named[[type]]
    v <- assign_value[[type]]
    got <- tortured({
      x <- cyclo(p, times = 2, each = 3)
      n <- length(x)
      read <- list(elts = x[c(1, 4, n)], all = x[seq_len(n)], nm = names(x),
                   last = x[[n]], printed = capture.output(print(x)))
      y <- x # a copy to assign into: duplication builds the full vector
      y[[2]] <- v[[1]]
      x[[5]] <- v[[1]] # in place: Dataptr or Set_elt expands x itself
      list(read = read, x = x[seq_len(n)], y = y[seq_len(n)], y_names = names(y))
    })
    want <- rep(p, times = 2, each = 3)
    n <- length(want)
    changed <- function(i) {
      w <- want
      w[[i]] <- v[[1]]
      w
    }
    expect_identical(got$read$elts, want[c(1, 4, n)], info = type)
    expect_identical(got$read$all, want, info = type)
    expect_identical(got$read$nm, names(want), info = type)
    expect_identical(got$read$last, want[[n]], info = type)
    expect_identical(got$read$printed, capture.output(print(want)), info = type)
    expect_identical(got$x, changed(5), info = type)
    expect_identical(got$y, changed(2), info = type)
    expect_identical(got$y_names, names(want), info = type)
    expect_identical(p, named[[type]], info = type)
  }
})

test_that("carried attributes and nested objects survive gctorture", {
  f <- factor(c("lo", "hi", "lo"), levels = c("lo", "hi"))
  m <- matrix(1:4, 2, dimnames = list(c("r", "s"), c("a", "b")))
  t <- ts(c(2.5, 1), start = 2000)
  d <- structure(as.Date("2026-01-01") + 0:1, comment = "kept")
  make <- function(p, times = 1L) .Call(ostina:::make_cyclo, p, times, 1L) # carries all six
  got <- tortured(list(
    f = cyclo(f, times = 2, each = 2)[1:12],
    m = make(m),
    m_cell = make(m)[2, 2],
    t = tsp(make(t)),
    d = make(d, 2L),
    dropped = cyclo(m, times = 2),
    nested = cyclo(cyclo(c(a = 1L, b = 2L), times = 2), each = 2)[1:8],
    nested_names = names(cyclo(cyclo(c(a = 1L, b = 2L), times = 2), each = 2)),
    factor_eq = cyclo(factor(c("u", "v")), times = 3) == "v"
  ))
  expect_identical(got$f, rep(f, times = 2, each = 2))
  expect_identical(got$dropped, rep(m, times = 2))
  expect_identical(got$m[1:4], 1:4)
  expect_identical(dimnames(got$m), dimnames(m))
  expect_identical(got$m_cell, 4L)
  expect_identical(got$t, tsp(t))
  expect_identical(comment(got$d), "kept")
  expect_identical(class(got$d), "Date")
  expect_identical(unclass(got$d[1:4]), unclass(rep(as.Date("2026-01-01") + 0:1, 2)))
  inner <- rep(c(a = 1L, b = 2L), times = 2)
  expect_identical(got$nested, rep(inner, each = 2))
  expect_identical(got$nested_names, names(rep(inner, each = 2)))
  expect_identical(got$factor_eq, rep(c(FALSE, TRUE), 3))
})

test_that("summaries and their warning survive gctorture", {
  got <- tortured(list(
    real = lapply(c(FALSE, TRUE), function(narm) {
      x <- cyclo(c(1.5, NA, -3), times = 2, each = 2)
      list(sum(x, na.rm = narm), min(x, na.rm = narm), max(x, na.rm = narm))
    }),
    int = {
      x <- cyclo(c(4L, -2L, 7L), times = 3)
      list(sum(x), min(x), max(x), mean(x))
    },
    lgl = sum(cyclo(c(TRUE, NA, TRUE), times = 3), na.rm = TRUE),
    overflow = tryCatch(sum(cyclo(as.integer(2^30), times = 2)), warning = conditionMessage),
    expanded = {
      x <- cyclo(c(1L, 2L), times = 3)
      x[6] <- -7L
      list(sum(x), min(x))
    },
    errors = list(tryCatch(cyclo(1:3, times = -1), error = conditionMessage),
                  tryCatch(cyclo(sum, times = 2), error = conditionMessage))
  ))
  d <- rep(c(1.5, NA, -3), times = 2, each = 2)
  expect_identical(got$real[[1]], list(sum(d), min(d), max(d)))
  expect_identical(got$real[[2]], list(sum(d, na.rm = TRUE), min(d, na.rm = TRUE),
                                       max(d, na.rm = TRUE)))
  expect_identical(got$int, list(27L, -2L, 7L, 3))
  expect_identical(got$lgl, 6L)
  expect_identical(got$overflow, 2^31)
  expect_identical(got$expanded, list(0L, -7L))
  expect_identical(got$errors, list("make_cyclo: 'times' must be a positive integer",
                                    "make_cyclo: unsupported type 'builtin'"))
})

test_that("summaries of patterns that keep a class, and double sums, survive gctorture", {
  f <- factor(c("b", "a", "b"), levels = c("b", "a"))
  d <- as.Date("2020-01-01") + c(0, 1, 3)
  p <- c(0.1, NA, 0.2, NaN)
  got <- tortured({
    u <- unclass(cyclo(f, times = 2, each = 2))
    i <- as.integer(cyclo(f, each = 2, length.out = 3))
    r <- as.double(cyclo(d, times = c(2, 0, 1)))
    e <- unclass(cyclo(f, times = 2))
    e[1] <- 9L # expands e
    list(u = list(sum(u), min(u), max(u)), i = list(sum(i), max(i)), r = list(sum(r), min(r)),
         e = list(sum(e), max(e)), classed = min(cyclo(d, times = 2)),
         real = list(sum(cyclo(p, times = 3, each = 2)), sum(cyclo(p, each = 3), na.rm = TRUE),
                     sum(cyclo(c(0.1, 0.2, 0.3), each = 2, length.out = 5)),
                     sum(with_compact_parents(cyclo(cyclo(c(0.5, NA), 2), times = 3)),
                         na.rm = TRUE)))
  })
  u <- unclass(rep(f, times = 2, each = 2))
  i <- as.integer(rep(f, each = 2, length.out = 3))
  r <- as.double(rep(d, times = c(2, 0, 1)))
  e <- unclass(rep(f, times = 2))
  e[1] <- 9L
  expect_identical(got, list(
    u = list(sum(u), min(u), max(u)), i = list(sum(i), max(i)), r = list(sum(r), min(r)),
    e = list(sum(e), max(e)), classed = min(d),
    real = list(NA_real_, sum(rep(p, each = 3), na.rm = TRUE),
                sum(rep(c(0.1, 0.2, 0.3), each = 2, length.out = 5)), 3)
  ))
})

test_that("a list object read through its data pointer survives gctorture", {
  read <- pointer_reader() # built untortured
  skip_if(is.null(read), "no C compiler")
  p <- list(1, "b", NULL, list(2))
  got <- tortured({
    x <- cyclo(p, times = 2, each = 2)
    r <- cyclo(p, each = 2, length.out = 7)
    list(x = .Call(read, x, 0L), again = .Call(read, x, 0L), elt = x[[5]], cut = .Call(read, r, 0L),
         state = cyclo_info(x)$state)
  })
  want <- rep(p, times = 2, each = 2)
  expect_identical(got, list(x = want, again = want, elt = want[[5]],
                             cut = rep(p, each = 2, length.out = 7), state = "expanded"))
})

test_that("objects over compact parents, read element by element, survive gctorture", {
  for (type in names(parents)) {
    p <- parents[[type]]
    got <- tortured({
      short <- cyclo(cyclo(p, times = 2), each = 2) # the inner object is given a pointer
      long <- with_compact_parents(cyclo(cyclo(p, times = 2), each = 2))
      seq_parent <- cyclo(1:4, times = 2)
      list(short = lapply(c(1, 2, 9, 12, 3), function(i) short[[i]]),
           long = lapply(c(1, 2, 9, 12, 3), function(i) long[[i]]),
           seq_parent = seq_parent[[8]])
    })
    want <- rep(rep(p, times = 2), each = 2)
    expect_identical(got$short, as.list(want)[c(1, 2, 9, 12, 3)], info = type)
    expect_identical(got$long, as.list(want)[c(1, 2, 9, 12, 3)], info = type)
    expect_identical(got$seq_parent, 4L, info = type)
  }
})

test_that("run lengths survive gctorture", {
  for (type in names(named)) {
    p <- named[[type]]
    counts <- rep_len(c(2, 0, 3), length(p))
    got <- tortured({
      x <- cyclo(p, times = counts)
      n <- length(x)
      read <- list(elts = lapply(c(1, 3, n, 2), function(i) x[[i]]), all = x[seq_len(n)],
                   nm = names(x), printed = capture.output(print(x)))
      if (type %in% c("double", "integer")) {
        read$summaries <- list(sum(x), min(x), max(x, na.rm = TRUE))
      }
      bad <- tryCatch(cyclo(p, times = c(counts, 1)), error = conditionMessage)
      x[[n]] <- x[[1]] # expands x
      list(read = read, x = x[seq_len(n)], bad = bad)
    })
    want <- rep(p, times = counts)
    n <- length(want)
    expect_identical(got$read$elts, unname(as.list(want))[c(1, 3, n, 2)], info = type)
    expect_identical(got$read$all, want, info = type)
    expect_identical(got$read$nm, names(want), info = type)
    expect_identical(got$read$printed, capture.output(print(want)), info = type)
    if (type %in% c("double", "integer")) {
      expect_identical(got$read$summaries, list(sum(want), min(want), max(want, na.rm = TRUE)),
                       info = type)
    }
    expect_match(got$bad, "'times' must hold one count", info = type)
    want[[n]] <- want[[1]]
    expect_identical(got$x, want, info = type)
  }
})

test_that("objects cut to a length, their summaries and refusals survive gctorture", {
  for (type in names(named)) {
    p <- named[[type]]
    v <- assign_value[[type]]
    got <- tortured({
      x <- cyclo(p, each = 2, length.out = 7)
      read <- list(all = x[1:7], nm = names(x), last = x[[7]],
                   printed = capture.output(print(x)))
      empty <- cyclo(p[0], each = 2, length.out = 3)
      empty_read <- list(all = empty[1:3], nm = names(empty))
      x[[5]] <- v[[1]]
      list(read = read, empty = empty_read, x = x[1:7], x_names = names(x))
    })
    want <- rep(p, each = 2, length.out = 7)
    changed <- want
    changed[[5]] <- v[[1]]
    expect_identical(got$read$all, want, info = type)
    expect_identical(got$read$nm, names(want), info = type)
    expect_identical(got$read$last, want[[7]], info = type)
    expect_identical(got$read$printed, capture.output(print(want)), info = type)
    empty <- rep(p[0], each = 2, length.out = 3)
    expect_identical(got$empty, list(all = empty, nm = names(empty)), info = type)
    expect_identical(got$x, changed, info = type)
    expect_identical(got$x_names, names(want), info = type)
  }
  got <- tortured(list(
    real = lapply(c(FALSE, TRUE), function(narm) {
      x <- cyclo(c(1.5, NA, -3), each = 2, length.out = 9)
      list(sum(x, na.rm = narm), min(x, na.rm = narm), max(x, na.rm = narm))
    }),
    int = {
      x <- cyclo(c(4L, -2L, 7L), each = 2, length.out = 3)
      list(sum(x), min(x), max(x), mean(x))
    },
    overflow = tryCatch(sum(cyclo(c(2147483645L, -2147483644L), length.out = 7)),
                        warning = conditionMessage),
    sorted = .Internal(sorted_fpass(cyclo(1:5, each = 2, length.out = 7), FALSE, TRUE)),
    errors = list(tryCatch(cyclo(1:3, length.out = -1), error = conditionMessage),
                  tryCatch(cyclo(1:3, each = 0, length.out = 2), error = conditionMessage),
                  tryCatch(cyclo(sum, length.out = 2), error = conditionMessage),
                  tryCatch(cyclo(1, length.out = 2^53), error = conditionMessage))
  ))
  d <- rep(c(1.5, NA, -3), each = 2, length.out = 9)
  expect_identical(got$real[[1]], list(sum(d), min(d), max(d)))
  expect_identical(got$real[[2]], list(sum(d, na.rm = TRUE), min(d, na.rm = TRUE),
                                       max(d, na.rm = TRUE)))
  expect_identical(got$int, list(6L, -2L, 4L, 2))
  expect_identical(got$overflow, sum(rep(c(2147483645L, -2147483644L), length.out = 7)))
  expect_true(got$sorted)
  expect_identical(got$errors, list("make_cyclo_len: 'length.out' must be one finite number >= 0",
                                    "make_cyclo_len: 'each' must be a positive integer",
                                    "make_cyclo_len: unsupported type 'builtin'",
                                    "make_cyclo_len: result would exceed the maximum vector length"))
})

test_that("copies, coercions and subsets survive gctorture", {
  modes <- c("logical", "integer", "double", "complex", "character", "raw", "list")
  for (type in names(named)) {
    p <- named[[type]]
    v <- assign_value[[type]]
    got <- tortured({
      x <- cyclo(p, times = 2, each = 3)
      n <- length(x)
      y <- x # Duplicate: a compact copy with a holder of its own
      y[[2]] <- v[[1]]
      f <- function(a) {
        names(a)[1] <- "changed"
        a
      }
      list(sub = x[c(1L, n, NA, n + 1L, 0L)], fill = x[c(2:n, n:2)], rev = rev(x),
           head = head(x, 6), long_index = x[c(2^31 + 1, 2)],
           coerced = suppressWarnings(lapply(setdiff(modes, typeof(p)), function(m) {
             tryCatch(as.vector(x, m), error = conditionMessage)
           })),
           y = y[seq_len(n)], renamed = names(f(x)), x = x[seq_len(n)], x_names = names(x))
    })
    want <- rep(p, times = 2, each = 3)
    n <- length(want)
    y <- want
    y[[2]] <- v[[1]]
    expect_identical(got$sub, want[c(1L, n, NA, n + 1L, 0L)], info = type)
    expect_identical(got$fill, want[c(2:n, n:2)], info = type)
    expect_identical(got$rev, rev(want), info = type)
    expect_identical(got$head, head(want, 6), info = type)
    expect_identical(got$long_index, want[c(NA, 2)], info = type)
    coerced <- suppressWarnings(lapply(setdiff(modes, typeof(p)), function(m) {
      tryCatch(as.vector(want, m), error = conditionMessage)
    }))
    expect_identical(got$coerced, coerced, info = type)
    expect_identical(got$y, y, info = type)
    expect_identical(got$renamed, c("changed", names(want)[-1]), info = type)
    expect_identical(got$x, want, info = type)
    expect_identical(got$x_names, names(want), info = type)
  }
  # list patterns whose coercion warns, or fails, go back to R
  got <- tortured(list(
    warned = tryCatch(as.double(cyclo(list("1", "x"), times = 2)), warning = conditionMessage),
    failed = tryCatch(as.double(cyclo(list(1:2, 3), times = 2)), error = conditionMessage),
    quiet = as.integer(cyclo(list(1, TRUE), times = 2)),
    # objects that leave out the element that warns
    runs = as.integer(cyclo(c("1", "x", "2"), times = c(2, 0, 1))),
    cut = as.integer(cyclo(c("1", "x"), length.out = 1))
  ))
  expect_identical(got, list(warned = "NAs introduced by coercion",
                             failed = "'list' object cannot be coerced to type 'double'",
                             quiet = c(1L, 1L, 1L, 1L), runs = c(1L, 1L, 2L), cut = 1L))
})

test_that("a compact window of run lengths survives gctorture", {
  p <- c(a = 1.5, b = NA, c = -3)
  got <- tortured({
    x <- cyclo(p, times = c(3000, 0, 2000))
    y <- x[2:4500]
    list(elts = y[c(1, 2999, 3000, 4499)], nm = names(y)[c(1, 4499)], len = length(y))
  })
  want <- rep(p, times = c(3000, 0, 2000))[2:4500]
  expect_identical(got$elts, want[c(1, 2999, 3000, 4499)])
  expect_identical(got$nm, names(want)[c(1, 4499)])
  expect_identical(got$len, 4499L)
})

test_that("windows and strides of every shape survive gctorture", {
  for (type in names(named)) {
    p <- named[[type]]
    period <- 2L * length(p)
    got <- tortured({
      x <- cyclo(p, times = 3, each = 2)
      n <- length(x)
      list(in_run = x[2:(period + 2)], down = x[(period + 3):2], turned = x[3:(period + 4)],
           negative = x[-1], stride = x[seq(1, n, by = period)], inner = x[-(3:(period + 2))],
           cut = cyclo(p, each = 2, length.out = 11)[2:9],
           short = cyclo(p, each = 1500)[5:4200],
           runs_down = cyclo(p, times = c(3000, 0, 2000, 1)[seq_along(p)])[4500:2])
    })
    x <- rep(p, times = 3, each = 2)
    n <- length(x)
    want <- list(in_run = x[2:(period + 2)], down = x[(period + 3):2], turned = x[3:(period + 4)],
                 negative = x[-1], stride = x[seq(1, n, by = period)], inner = x[-(3:(period + 2))],
                 cut = rep(p, each = 2, length.out = 11)[2:9],
                 short = rep(p, each = 1500)[5:4200],
                 runs_down = rep(p, times = c(3000, 0, 2000, 1)[seq_along(p)])[4500:2])
    for (k in names(want)) {
      expect_true(is_compact(got[[k]]), info = paste(type, k))
      expect_true(is_compact(names(got[[k]])), info = paste(type, k))
      expect_identical(got[[k]], want[[k]], info = paste(type, k))
    }
  }
})

test_that("serialization, cyclo_info(), wide counts and threaded fills survive gctorture", {
  big <- cyclo(c(1.5, 2, 3), times = 1e6) # threaded when built
  got <- tortured({
    op <- options(ostina.serialize = "compact", ostina.threads = 2)
    trips <- lapply(named, function(p) {
      x <- unserialize(serialize(cyclo(p, times = 2, each = 2), NULL))
      list(all = x[seq_along(x)], nm = names(x), info = cyclo_info(x)[c("state", "times")])
    })
    runs <- unserialize(serialize(cyclo(c(a = 1, b = 2), times = c(2, 3)), NULL))
    cut <- unserialize(serialize(cyclo(1:3, each = 2, length.out = 5), NULL))
    bad <- tryCatch(unserialize(stream_of("cyclo_real", list(1, NULL, 1L))),
                    error = conditionMessage)
    wide <- cyclo(c(a = 1L, b = 2L), times = 3, each = 2^31)
    empty <- list(cyclo(c(a = 1), times = 0), cyclo(factor("u"), each = 0), cyclo(NULL, 2),
                  cyclo(matrix(1:4, 2), 2))
    big[1] <- 0
    options(op)
    list(trips = trips, runs = runs[1:5], runs_names = names(runs), cut = cut[1:5], bad = bad,
         wide = list(length(wide), wide[c(1, 3 * 2^32)], cyclo_info(wide)$each),
         empty = empty, big = big[c(1, 2, 3e6)])
  })
  for (type in names(named)) {
    want <- rep(named[[type]], times = 2, each = 2)
    expect_identical(got$trips[[type]]$all, want, info = type)
    expect_identical(got$trips[[type]]$nm, names(want), info = type)
    expect_identical(got$trips[[type]]$info, list(state = "compact", times = 2L), info = type)
  }
  expect_identical(got$runs, rep(c(a = 1, b = 2), times = c(2, 3)))
  expect_identical(got$runs_names, names(rep(c(a = 1, b = 2), times = c(2, 3))))
  expect_identical(got$cut, rep(1:3, each = 2, length.out = 5))
  expect_match(got$bad, "malformed state for class 'cyclo_real': 'times'", fixed = TRUE)
  expect_identical(got$wide, list(3 * 2^32, c(a = 1L, b = 2L), 2^31))
  expect_identical(got$empty, list(rep(c(a = 1), times = 0), rep(factor("u"), each = 0), NULL,
                                   rep(matrix(1:4, 2), 2)))
  expect_identical(got$big, c(0, 2, 3))
})

test_that("a wrapped pattern's bytes, counted in C, survive gctorture", {
  p <- sort(c(b = "x", a = "y", c = "x"))
  q <- sort(c(3, 1, 2), decreasing = TRUE)
  want <- list(cyclo_info(cyclo(p, times = 3))$bytes, cyclo_info(cyclo(q, each = 2))$bytes)
  got <- tortured(list(cyclo_info(cyclo(p, times = 3))$bytes, cyclo_info(cyclo(q, each = 2))$bytes,
                       q + 0, p[1]))
  expect_identical(got[1:2], want)
  expect_identical(got[3:4], list(c(3, 2, 1), c(b = "x")))
})

test_that("cyclo_map() over every shape and two objects survives gctorture", {
  got <- tortured({
    shapes <- list(cyclo(c(a = 1, b = 4), times = 2, each = 2),
                   cyclo(c(a = 1, b = 4), each = 2, length.out = 5),
                   cyclo(c(a = 1, b = 4), times = c(2, 0)),
                   rev(cyclo(c(a = 1, b = 4), times = 2))) # names from a pattern of their own
    mapped <- lapply(shapes, function(x) {
      m <- cyclo_map(x, function(p) ifelse(p > 2, "hi", "lo")) # keeps names
      list(m[seq_along(m)], names(m), cyclo_info(m)$state)
    })
    f <- cyclo_map(cyclo(c(2, 1), times = 3), function(p) factor(p, levels = 1:2))
    y <- cyclo(c(10L, 20L), times = 2, each = 2)
    both <- cyclo_map(shapes[[1]], `+`, y = y)
    wrong <- tryCatch(cyclo_map(shapes[[1]], function(p) c(p, p)), error = conditionMessage)
    list(mapped = mapped, f = f[1:6], both = both[1:8], both_state = cyclo_info(both)$state,
         wrong = wrong)
  })
  wants <- list(rep(c(a = 1, b = 4), times = 2, each = 2),
                rep(c(a = 1, b = 4), each = 2, length.out = 5),
                rep(c(a = 1, b = 4), times = c(2, 0)),
                rev(rep(c(a = 1, b = 4), times = 2)))
  for (k in seq_along(wants)) {
    want <- ifelse(wants[[k]] > 2, "hi", "lo")
    expect_identical(got$mapped[[k]], list(want, names(want), "compact"), info = k)
  }
  expect_identical(got$f, factor(rep(c(2, 1), 3), levels = 1:2))
  expect_identical(got$both, wants[[1]] + rep(c(10L, 20L), times = 2, each = 2))
  expect_identical(got$both_state, "compact")
  expect_match(got$wrong, "returned 4 values for a pattern of 2", fixed = TRUE)
})

test_that("hints, wrapped objects and options' warnings survive gctorture", {
  got <- tortured({
    x <- cyclo(c(1, 2, 2, 5), each = 3)
    hints <- list(fast = .Internal(sorted_fpass(x, FALSE, FALSE)), na = anyNA(x),
                  sorted = sort(cyclo(c(3L, 3L, 1L), times = c(2, 0, 1)), decreasing = TRUE)[1:3],
                  unsorted = is.unsorted(cyclo(c(2, NA), times = 2)),
                  strings = anyNA(cyclo(c("a", NA), times = 2)))
    y <- cyclo(c("a", "b"), times = 40)
    z <- y
    attr(z, "set") <- "later" # R's wrapper, from 64 elements on
    wrapped <- cyclo_info(z)[c("state", "wrapped")]
    op <- options(ostina.serialize = "COMPACT", ostina.threads = "x")
    sent <- withCallingHandlers(
      list(back = unserialize(serialize(y, NULL)), limit = .Call(ostina:::thread_limit)),
      warning = function(w) invokeRestart("muffleWarning")
    )
    options(op)
    list(hints = hints, wrapped = wrapped, back = sent$back, limit = sent$limit)
  })
  expect_identical(got$hints, list(fast = TRUE, na = FALSE, sorted = c(3L, 3L, 1L),
                                   unsorted = NA, strings = TRUE))
  expect_identical(got$wrapped,
                   if (getRversion() >= "4.6.0") list(state = "compact", wrapped = TRUE))
  expect_identical(got$back, rep(c("a", "b"), times = 40))
  expect_null(cyclo_info(got$back))
  expect_identical(got$limit, .Call(ostina:::thread_limit))
})

test_that("cyclo_grid() and cyclo_rows() survive gctorture", {
  d <- data.frame(a = c(1.5, NA), f = factor(c("u", "v")))
  make <- function() {
    list(grid = cyclo_grid(a = 1:2, s = c("x", "y")), rows = cyclo_rows(d, times = c(2, 1)))
  }
  make() # untortured first, so that R's code it runs is loaded (a minute, tortured)
  got <- tortured(make())
  r <- d[c(1, 1, 2), ]
  row.names(r) <- NULL
  expect_identical(vapply(got$rows, is_compact, NA), c(a = TRUE, f = TRUE))
  expect_identical(got$grid, expand.grid(a = 1:2, s = c("x", "y")))
  expect_identical(got$rows, r)
})

test_that("cyclo_map()'s check, shown elements and pairs of other counts survive gctorture", {
  got <- tortured({
    shown <- list(cyclo_map(cyclo(c(a = 1, b = 4, c = 9), times = c(2, 0, 1)), factor),
                  cyclo_map(cyclo(c("u", "v", "w"), each = 2, length.out = 3), toupper))
    checked <- list(cyclo_map(cyclo(list(1, "b"), times = 2), lengths),
                    cyclo_map(cyclo(c(x = 1 + 1i, y = NA), times = 2), Conj),
                    cyclo_map(cyclo(factor(c("lo", "hi")), times = 2), as.character))
    refused <- tryCatch(cyclo_map(cyclo(c(1, 2), times = 2), cumsum), error = conditionMessage)
    x <- cyclo(c(a = 1, b = 2), each = 3, times = 2)
    pairs <- list(cyclo_map(x, `+`, y = cyclo(c(10L, 20L, 30L), each = 2, times = 2)),
                  cyclo_map(x, `+`, y = cyclo(c(10, 20, 30), times = 4)),
                  cyclo_map(x, paste0, y = cyclo(c("p", "q"), times = c(5, 7))),
                  cyclo_map(x, `-`, y = cyclo(c(10, 20, 30), each = 3, length.out = 12)))
    nested <- cyclo_map(cyclo(1:2, each = 3, times = 1e9), `+`,
                        y = cyclo(c(10L, 20L, 30L), each = 2, times = 1e9))
    list(shown = lapply(shown, function(m) list(m[seq_along(m)], cyclo_info(m)$state)),
         checked = lapply(checked, function(m) m[seq_along(m)]), refused = refused,
         pairs = lapply(pairs, function(m) list(m[seq_along(m)], cyclo_info(m)$state)),
         nested = list(nested[c(1:7, 6e9)], cyclo_info(nested)$state))
  })
  expect_identical(got$shown, list(list(factor(rep(c(a = 1, b = 4, c = 9), c(2, 0, 1))), "compact"),
                                   list(c("U", "U", "V"), "compact")))
  expect_identical(got$checked, list(c(1L, 1L, 1L, 1L), Conj(rep(c(x = 1 + 1i, y = NA), 2)),
                                     rep(c("lo", "hi"), 2)))
  expect_match(got$refused, "is not element-wise on this pattern", fixed = TRUE)
  x <- rep(c(a = 1, b = 2), each = 3, times = 2)
  want <- list(x + rep(c(10L, 20L, 30L), each = 2, times = 2), x + rep(c(10, 20, 30), times = 4),
               paste0(x, rep(c("p", "q"), c(5, 7))), x - rep(c(10, 20, 30), each = 3, length.out = 12))
  for (k in seq_along(want)) expect_identical(got$pairs[[k]], list(want[[k]], "compact"), info = k)
  expect_identical(got$nested, list(c(11L, 11L, 21L, 22L, 32L, 32L, 11L, 32L), "compact"))
})

test_that("cyclo_map()'s probes, classed subsets, results by rep() and refused pairs survive gctorture", {
  registerS3method("rep", "cyclo_test_tortured", function(x, ...) {
    structure(rep(unclass(x), ...), class = "cyclo_test_tortured")
  })
  got <- tortured({
    long <- list(cyclo(c(a = 3, b = NA, c = 1), times = c(5e3, 1, 2e3)),
                 cyclo(c("u", "v"), each = 9, length.out = 1e4 + 3),
                 cyclo(factor(c("lo", "hi")), times = 3e3))
    probed <- lapply(long, function(x) {
      m <- cyclo_map(x, as.character)
      list(m[c(1, length(m))], names(m)[1], cyclo_info(m)$state)
    })
    refused <- tryCatch(cyclo_map(long[[1]], function(p) p - mean(p, na.rm = TRUE)),
                        error = conditionMessage)
    dates <- cyclo_map(rev(cyclo(as.Date("2026-01-01") + 0:2, times = 40)), function(d) d + 1)
    tagged <- cyclo_map(cyclo(c(1, 2), times = c(2, 3)),
                        function(p) structure(p * 2, class = "cyclo_test_tortured"))
    pair <- tryCatch(cyclo_map(cyclo(1:4093, length.out = 1e10), `-`,
                               y = cyclo(1:4091, length.out = 1e10)), error = conditionMessage)
    list(probed = probed, refused = refused, dates = list(dates[c(1, 120)], cyclo_info(dates)$state),
         tagged = tagged, pair = pair)
  })
  expect_identical(got$probed, list(list(c("3", "1"), NULL, "compact"),
                                    list(c("u", "v"), NULL, "compact"),
                                    list(c("lo", "hi"), NULL, "compact")))
  expect_match(got$refused, "is not element-wise on this pattern", fixed = TRUE)
  expect_identical(got$dates, list(as.Date("2026-01-01") + c(3, 1), "compact"))
  expect_identical(got$tagged, structure(c(2, 2, 4, 4, 4), class = "cyclo_test_tortured"))
  expect_match(got$pair, "their common period", fixed = TRUE)
})

test_that("views, read and written through their pointers, survive gctorture", {
  r <- pointer_routines() # built untortured
  skip_if(is.null(r), "no C compiler")
  got <- tortured({
    x <- cyclo(c(1.5, NA, 3), times = 1e5)
    s <- cyclo(c("a", NA, "ccc"), times = 1e5)
    l <- cyclo(list(1, "b", NULL), times = 1e5)
    ro <- .Call(r$copy_by_pointer, x, 0L)
    or_null <- .Call(r$copy_by_pointer, x, 1L)
    strings <- .Call(r$copy_by_pointer, s, 0L)
    list_elts <- .Call(r$read_by_pointer, l, 0L)
    states <- c(cyclo_info(x)$state, cyclo_info(s)$state, cyclo_info(l)$state)
    y <- x
    y[2] <- 7 # a copy, then a writable view of its own
    s[[1]] <- "z"
    list(ro = ro[1:4], or_null = or_null[299998:3e5], strings = strings[1:4], list = list_elts[1:4],
         states = states, y = y[1:4], y_sum = sum(y, na.rm = TRUE), y_state = cyclo_info(y)$state,
         x = x[1:4], s = s[1:4], s_state = cyclo_info(s)$state)
  })
  expect_identical(got, list(
    ro = c(1.5, NA, 3, 1.5), or_null = c(1.5, NA, 3), strings = c("a", NA, "ccc", "a"),
    list = list(1, "b", NULL, 1), states = rep("compact", 3), y = c(1.5, 7, 3, 1.5),
    y_sum = 1.5e5 + 7 + 3e5, y_state = "view", x = c(1.5, NA, 3, 1.5),
    s = c("z", NA, "ccc", "a"), s_state = "view"
  ))
})

test_that("strings and list elements written as pages survive gctorture", {
  r <- pointer_routines() # built untortured
  skip_if(is.null(r), "no C compiler")
  p <- c("a", NA, "ccc", "dd")
  got <- tortured({
    s <- cyclo(p, times = 2^15 + 1) # just over 1 MiB of pointers
    invisible(.Call(r$hold_ro, s))
    s[[2]] <- paste0("new", 1) # referenced by nothing else
    s[[5e4]] <- paste0("new", 2)
    gc()
    held <- .Call(r$read_held, 2)
    for (k in 1:40) s[[7]] <- paste0("again", k) # the table of elements made again
    s[[8]] <- NA_character_
    t <- s
    t[[9]] <- paste0("copy", 1)
    state <- with_compact_serialization(serialize(s, NULL))
    l <- cyclo(list(1, "b", NULL, 2), times = 2^15 + 1)
    l[[4]] <- paste0("elt", 1)
    l[5] <- list(NULL)
    gc()
    list(held = held, s = s[c(1:9, 5e4)], t = t[c(2, 7, 9)], back = unserialize(state)[c(2, 7, 5e4)],
         mapped = cyclo_map(s, toupper)[c(2, 7)], l = l[3:6],
         states = c(cyclo_info(s)$state, cyclo_info(t)$state, cyclo_info(l)$state))
  })
  expect_identical(got, list(
    held = "new1", s = c("a", "new1", "ccc", "dd", "a", NA, "again40", NA, "a", "new2"),
    t = c("new1", "again40", "copy1"), back = c("new1", "again40", "new2"),
    mapped = c("NEW1", "AGAIN40"), l = list(NULL, "elt1", NULL, "b"), states = rep("view", 3)
  ))
})

test_that("views written nowhere and in places, their copies, sums and states, survive gctorture", {
  r <- pointer_routines() # built untortured
  skip_if(is.null(r), "no C compiler")
  p <- c(1.5, NA, 3, -0.5)
  got <- tortured({
    x <- cyclo(p, times = 5e4) # 1.6 MB: a small view
    held <- .Call(r$hold_pointer, x) # writable, written nowhere
    before <- list(state = cyclo_info(x)$state, sum = sum(x, na.rm = TRUE), min = min(x, na.rm = TRUE),
                   copy = cyclo_info(.Call(r$dup, x))$state)
    .Call(r$write_held, held, 7, 8) # a stale pointer
    x[c(2, 2e5)] <- c(-9, 0)
    y <- x
    y[1e5] <- 4 # a copy with the pages copied, and one more
    state <- with_compact_serialization(serialize(x, NULL))
    list(before = before, sum = sum(x), sums = c(sum(x, na.rm = TRUE), sum(y, na.rm = TRUE)),
         extremes = c(min(x, na.rm = TRUE), max(y, na.rm = TRUE)), na = anyNA(x),
         pages = c(cyclo_info(x)$pages_written, cyclo_info(y)$pages_written),
         mapped = cyclo_map(x, function(v) v * 2)[c(1, 2, 7, 2e5)], back = unserialize(state)[c(2, 7, 2e5)],
         scaled = cyclo_map(x, function(v) v / max(v, na.rm = TRUE))[c(1, 7, 2e5)],
         inspected = capture.output(.Internal(inspect(x)))[1])
  })
  nan_ff <- readBin(as.raw(rep(0xff, 8)), "double")
  zeros <- tortured({
    z <- cyclo(c(0, 1, NA, 3), times = 5e4)
    z[c(1, 10)] <- c(-0, nan_ff) # a zero before the pattern's, a NaN past its NA
    list(min = min(z, na.rm = TRUE), sum = sum(z))
  })
  want_z <- rep(c(0, 1, NA, 3), times = 5e4)
  want_z[c(1, 10)] <- c(-0, nan_ff)
  expect_bits(zeros, list(min = min(want_z, na.rm = TRUE), sum = sum(want_z)))
  want <- rep(p, times = 5e4)
  want[c(7, 2, 2e5)] <- c(8, -9, 0)
  want_y <- want
  want_y[1e5] <- 4
  expect_identical(got$before, list(state = "compact", sum = sum(rep(p, 5e4), na.rm = TRUE),
                                    min = -0.5, copy = "compact"))
  expect_identical(got$sum, sum(want))
  expect_identical(got$sums, c(sum(want, na.rm = TRUE), sum(want_y, na.rm = TRUE)))
  expect_identical(got$extremes, c(min(want, na.rm = TRUE), max(want_y, na.rm = TRUE)))
  expect_true(got$na)
  expect_identical(got$pages, c(2, 3))
  expect_identical(got$mapped, (want * 2)[c(1, 2, 7, 2e5)])
  expect_identical(got$scaled, (want / max(want, na.rm = TRUE))[c(1, 7, 2e5)])
  expect_identical(got$back, want[c(2, 7, 2e5)])
  expect_match(got$inspected, "view written: [0-9]+]$")
})

test_that("counts read as rep() reads them, and a lazy as.character(), survive gctorture", {
  m <- structure(matrix(1:4, 2), comment = "dropped", other = "dropped")
  ct <- as.POSIXct("2026-01-01 12:00", tz = "Asia/Tokyo") + c(0, 60)
  quiet <- function(expr) suppressWarnings(expr)
  cases <- list(
    quote(cyclo(m, times = "2", each = c(2, 1))), quote(cyclo(ct, length.out = c(3, 1))),
    quote(cyclo(c(a = 1.5, b = 2), c(2, 0, 1, 3), each = 2)), quote(cyclo(1:3, 2, NA, 1, 5)),
    quote(cyclo(letters[1:3], each = 2^31, length.out = 7)), quote(cyclo(TRUE, 300)),
    quote(cyclo(list(1, "b"), times = factor("2"), names = "x")),
    quote(as.character(cyclo(c(0.5, 2, NA), times = 4)))
  )
  got <- tortured(lapply(cases, function(call) quiet(eval(call))[seq_len(7)]))
  for (i in seq_along(cases)) {
    call <- cases[[i]]
    if (identical(call[[1]], quote(cyclo))) call[[1]] <- quote(rep)
    else call[[2]][[1]] <- quote(rep)
    expect_identical(got[[i]], quiet(eval(call))[seq_len(7)], info = deparse1(cases[[i]]))
  }
})

test_that("an option's warning inside a data pointer or an assignment survives gctorture", {
  forget <- function() invisible(.Call(ostina:::option_warnings_reset))
  on.exit(forget())
  for (o in list(list(ostina.view = "yes"), list(ostina.verbose = 1, ostina.view = FALSE),
                 list(ostina.threads = 0, ostina.view = FALSE))) {
    forget()
    op <- options(o)
    x <- cyclo(c(1, 2, 3), times = 2e6)
    s <- cyclo(c("a", "b"), times = 1e6)
    seen <- 0
    got <- tortured(withCallingHandlers({
      y <- x + 1
      s[[3]] <- "q"
      list(y[c(1, 5, 6e6)], s[1:4])
    }, warning = function(w) {
      seen <<- seen + 1
      invokeRestart("muffleWarning")
    }))
    options(op)
    expect_identical(got, list(c(2, 3, 4), c("a", "b", "q", "b")), info = deparse1(o))
    expect_identical(seen, 1, info = deparse1(o))
    expect_identical(x[c(1, 5, 6e6)], c(1, 2, 3), info = deparse1(o))
  }
})

test_that("views of runs, written and serialized, survive gctorture", {
  skip_if_not(views_here(), "no views on this system")
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  shapes <- list(function(f) f(c(1.5, NA, -0), times = c(1e5, 3, 1e5 + 7)),
                 function(f) f(c("a", NA), each = 1e5 + 1),
                 function(f) f(list(1, "b"), times = c(1e5, 1e5 + 1)))
  for (k in seq_along(shapes)) {
    make <- shapes[[k]]
    got <- tortured({
      x <- make(cyclo)
      list(.Call(r$copy_by_pointer, x, 0L), cyclo_info(x)$view)
    })
    expect_identical(got, list(make(rep), "runs"), info = k)
  }
  want <- shapes[[1]](rep)
  want[c(5, 1e5 + 2)] <- 9
  got <- tortured({
    x <- shapes[[1]](cyclo)
    .Call(r$write_by_pointer, x, 5, 9)
    .Call(r$write_by_pointer, x, 1e5 + 2, 9)
    with_compact_serialization(unserialize(serialize(x, NULL)))
  })
  expect_identical(got, want)
})
