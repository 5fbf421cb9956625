# Copy safety: an object shares its parent, its counts and, for lists, the
# parent's element objects with the caller.  R's copy-on-modify must still
# hold on both sides: changing one value never changes another.
make <- function(parent, times = 1L, each = 1L) {
  .Call(ostina:::make_cyclo, parent, times, each)
}
new_value <- list(double = 9, integer = 9L, logical = FALSE, complex = 9i, raw = as.raw(9),
                  character = "z", list = list("z"))
named <- lapply(parents, function(p) setNames(p, letters[seq_along(p)]))

test_that("assigning into the caller's parent never changes the object", {
  for (type in names(named)) {
    for (expand_first in c(FALSE, TRUE)) {
      p <- named[[type]]
      x <- make(p, 2L, 3L)
      want <- rep(p, times = 2, each = 3)
      if (expand_first) x[[2]] <- want[[2]] # same value, but x is now expanded
      p[[1]] <- new_value[[type]][[1]]
      p[2] <- p[3]
      names(p)[1] <- "changed"
      info <- sprintf("%s, expanded first: %s", type, expand_first)
      expect_identical(x[seq_along(want)], want, info = info)
      expect_identical(is_expanded(x), expand_first, info = info)
    }
  }
  # a parent held by two objects, one of them assigned into
  p <- c(1, 2, 3)
  x1 <- make(p, 2L)
  x2 <- make(p, 3L)
  x1[1] <- 0
  expect_identical(x2[1:9], rep(c(1, 2, 3), 3))
  expect_identical(p, c(1, 2, 3))
})

test_that("changing the caller's attributes or counts never changes the object", {
  f <- factor(c("lo", "hi"), levels = c("lo", "hi"))
  fx <- make(f, 2L)
  levels(f)[1] <- "LOW"
  attr(f, "levels")[2] <- "HIGH"
  expect_identical(levels(fx), c("lo", "hi"))
  m <- matrix(1:4, 2, dimnames = list(c("r", "s"), c("a", "b")))
  mx <- make(m)
  dimnames(m)[[1]][1] <- "R"
  expect_identical(dimnames(mx), list(c("r", "s"), c("a", "b")))
  # integer counts are stored as the caller's own vectors, not copies
  times <- 2L
  each <- c(3L, 5L)
  x <- make(1:3, times, each)
  times[1] <- 7L
  each[1] <- 7L
  expect_identical(length(x), 18L)
  expect_identical(x[1:18], rep(1:3, times = 2, each = 3))
})

test_that("modifying a copy of an object never changes the original", {
  for (type in names(named)) {
    for (expand_first in c(FALSE, TRUE)) {
      p <- named[[type]]
      v <- new_value[[type]]
      want <- rep(p, times = 2, each = 2)
      x <- make(p, 2L, 2L)
      if (expand_first) x[[1]] <- want[[1]]
      info <- sprintf("%s, expanded first: %s", type, expand_first)
      y <- x
      y[[3]] <- v[[1]]
      z <- x
      z[2:3] <- v
      w <- x
      names(w)[1] <- "changed"
      modify <- function(a) {
        a[[1]] <- v[[1]]
        a
      }
      u <- modify(x)
      expect_identical(x[seq_along(want)], want, info = info)
      expect_identical(names(x), names(want), info = info)
      copy <- want
      copy[[3]] <- v[[1]]
      expect_identical(y[seq_along(want)], copy, info = info)
      copy <- want
      copy[2:3] <- v
      expect_identical(z[seq_along(want)], copy, info = info)
      expect_identical(u[[1]], v[[1]], info = info)
      expect_identical(names(w)[1:2], c("changed", "a"), info = info)
    }
  }
})

test_that("list objects: removing or adding elements in a copy leaves the original", {
  p <- list(1, "b")
  x <- make(p, 2L)
  y <- x
  y[[2]] <- NULL
  y$new <- 3
  expect_identical(x[1:4], list(1, "b", 1, "b"))
  expect_identical(y, list(1, 1, "b", new = 3))
})

test_that("modifying an element taken from a list object never changes the parent", {
  # Elements referenced only by the parent list: the easiest to modify in place.
  fresh <- function() list(c(1, 2), list(a = 1, b = "s"))
  want <- fresh()
  cases <- list(
    "taken out, then assigned" = function(x) {
      e <- x[[1]]
      e[2] <- 99
      e
    },
    "assigned through [[ ]][ ]" = function(x) {
      x[[1]][2] <- 99
      x[[1]]
    },
    "assigned through [[ ]][[ ]]" = function(x) {
      x[[2]][["b"]] <- "t"
      x[[2]]
    },
    "assigned through $" = function(x) {
      x <- setNames(x, c("v", "l", "v", "l"))
      x$v[1] <- 99
      x$v
    },
    "changed inside lapply" = function(x) {
      lapply(x, function(e) {
        e[[1]] <- 0
        e
      })[[1]]
    }
  )
  for (what in names(cases)) {
    for (compiled in c(FALSE, TRUE)) {
      p <- fresh()
      x <- make(p, 2L)
      f <- if (compiled) compiler::cmpfun(cases[[what]]) else cases[[what]]
      out <- f(x)
      info <- sprintf("%s, compiled: %s", what, compiled)
      expect_false(identical(out, want[[1]]) || identical(out, want[[2]]), info = info)
      expect_identical(p, want, info = info)
      expect_identical(x[1:4], c(want, want), info = info)
    }
  }
  # and at top level, where R's complex assignment does not go through a function
  p <- fresh()
  x <- make(p, 2L)
  x[[1]][2] <- 99
  x[[2]]$a <- 2
  expect_identical(p, want)
  expect_identical(x[[3]], want[[1]])
  expect_identical(x[[4]], want[[2]])
})

test_that("a copy stays compact, and changing it leaves the original compact", {
  changes <- list(
    "assigned into" = function(y, v) {
      y[3] <- v
      y
    },
    "assigned through [[ ]]" = function(y, v) {
      y[[length(y)]] <- v[[1]]
      y
    },
    "renamed" = function(y, v) {
      names(y)[2] <- "changed"
      y
    },
    "attribute set" = function(y, v) {
      attr(y, "extra") <- TRUE
      y
    }
  )
  shapes <- list(repeated = function(f, p) f(p, times = 2, each = 3),
                 cut = function(f, p) f(p, each = 3, length.out = 8),
                 runs = function(f, p) f(p, times = c(2, 0, 3, 1)[seq_along(p)]))
  for (type in names(named)) for (shape in names(shapes)) {
    p <- named[[type]]
    v <- new_value[[type]]
    want <- shapes[[shape]](rep, p)
    for (what in names(changes)) {
      info <- sprintf("%s, %s, %s", type, shape, what)
      x <- shapes[[shape]](cyclo, p)
      y <- x # a copy taken at top level, then changed inside a function
      got <- changes[[what]](y, v)
      expect_identical(got, changes[[what]](want, v), info = info)
      expect_true(is_compact(x), info = info)
      expect_true(is_compact(names(x)), info = info)
      expect_identical(x[seq_along(want)], want, info = info)
      expect_identical(names(x), names(want), info = info)
      expect_null(attr(x, "extra"), info = info)
      expect_true(is_compact(y), info = info)
    }
  }
})

test_that("list elements changed through a copy never reach the original", {
  p <- list(c(1, 2), list(a = 1, b = "s"))
  want <- rep(p, 2)
  x <- make(p, 2L)
  y <- x
  y[[1]][2] <- 99
  y[[2]]$a <- 0
  f <- function(l) {
    l[[3]][1] <- -1
    l
  }
  z <- f(x)
  expect_identical(y[[1]], c(1, 99))
  expect_identical(y[[2]]$a, 0)
  expect_identical(z[[3]], c(-1, 2))
  expect_identical(x[1:4], want)
  expect_identical(p, list(c(1, 2), list(a = 1, b = "s")))
  expect_true(is_compact(x))
})

test_that("changing a copy costs one full vector, not two", {
  x <- make(as.double(1:100), 1e4L) # 8 MB in full
  used <- vector_bytes_used({
    y <- x
    y[1] <- 0
  })
  expect_lt(used, 1.25 * 8e6)
  expect_true(is_compact(x))
  expect_identical(y[1:3], c(0, 2, 3))
  # a deep copy of names, through a same-type conversion, stays compact too
  n <- as.integer(make(c(a = 1L, b = 2L), 1e6L))
  expect_true(is_compact(n))
  expect_null(names(n))
})
