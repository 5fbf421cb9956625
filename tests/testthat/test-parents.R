# A pattern that is one of R's own ALTREP vectors belongs to the user: what
# the package does with it must leave it as usable as before. R-devel locks
# a wrapper's data once a data pointer to it was taken, and a later
# reference to that data is an error raised in the user's code, for good.

# R's wrappers, as users meet them: a sort() result, and a shared vector
# given an attribute or names.
wrappers <- list(
  sort = function(v) sort(v, decreasing = TRUE),
  attr = function(v) {
    w <- v
    attr(w, "a") <- 1
    w
  },
  names = function(v) {
    w <- v
    names(w) <- paste0("n", seq_along(w))
    w
  }
)
wrapped_bases <- list(double = c(3, 1, 2, 5), integer = c(3L, 1L, 2L, 5L),
                      character = c("c", "a", "b", "e"))

# Every entry point that reads a parent, each given the user's vector.
entry_points <- list(
  construct = function(p) cyclo(p, each = 2),
  info = function(p) cyclo_info(cyclo(p, each = 2)),
  run_lengths = function(p) cyclo_info(cyclo(p, times = c(2, 3, 1, 2))),
  summary = function(p) if (is.character(p)) table(cyclo(p, times = 3)) else sum(cyclo(p, times = 3)),
  range = function(p) range(cyclo(p, times = 3)),
  subset = function(p) cyclo(p, times = 5000)[c(1, 7, 9999)],
  window = function(p) cyclo(p, times = 5000)[100:9000],
  element = function(p) cyclo(p, times = 3)[[5]],
  compact_serialize = function(p) {
    with_compact_serialization(unserialize(serialize(cyclo(p, times = 3), NULL)))
  },
  serialize = function(p) unserialize(serialize(cyclo(p, times = 3), NULL)),
  map = function(p) cyclo_map(cyclo(p, times = 3), function(v) rev(rev(v))),
  grid = function(p) cyclo_grid(a = p, b = 1:2),
  rows = function(p) cyclo_rows(data.frame(a = p), times = 2),
  assign = function(p) {
    x <- cyclo(p, times = 3)
    x[1] <- x[2]
    x
  },
  data_pointer = function(p) {
    x <- cyclo(p, times = 3e5)
    if (is.character(p)) match(x, p) else x + x[1]
  },
  coerce = function(p) as.character(cyclo(p, times = 3)),
  inspect = function(p) capture.output(.Internal(inspect(cyclo(p, times = 3))))
)

# What the user does with a vector: read it through a data pointer (which
# locks a wrapper's data), sum it, print it, assign into it.
use_vector <- function(p) {
  if (is.numeric(p)) {
    invisible(p + 0)
    invisible(sum(p))
  } else {
    invisible(match(p, p))
  }
  capture.output(print(p))
  p[1] <- p[1]
  p
}

test_that("the user's wrapped vector still works after every entry point and a collection", {
  for (w in names(wrappers)) for (b in names(wrapped_bases)) {
    expected <- wrappers[[w]](wrapped_bases[[b]])
    for (e in names(entry_points)) {
      p <- wrappers[[w]](wrapped_bases[[b]])
      use_vector(p)
      what <- paste(w, b, e)
      expect_no_error(entry_points[[e]](p), message = what)
      gc()
      expect_identical(use_vector(p), expected, label = what)
      if (is.numeric(p)) expect_identical(p + 0, expected + 0, label = what)
    }
  }
})

test_that("the results over a wrapped pattern are rep()'s", {
  for (w in names(wrappers)) for (b in names(wrapped_bases)) {
    p <- wrappers[[w]](wrapped_bases[[b]])
    use_vector(p)
    what <- paste(w, b)
    expect_identical(cyclo(p, each = 2), rep(p, each = 2), label = what)
    expect_identical(cyclo(p, times = c(2, 3, 1, 2)), rep(p, times = c(2, 3, 1, 2)), label = what)
    expect_identical(cyclo(p, times = 5000)[100:9000], rep(p, times = 5000)[100:9000], label = what)
  }
})

test_that("an ALTREP pattern of another class is counted by what it holds", {
  # a wrapper counts the vector it wraps; a compact sequence, its few numbers
  p <- sort(as.double(1:1000), decreasing = TRUE)
  invisible(p + 0)
  b <- cyclo_info(cyclo(p, times = 3))$bytes
  expect_gt(b, as.double(object.size(as.double(1:1000))))
  expect_lt(b, as.double(object.size(as.double(1:1000))) + 1024)
  s <- sort(c("b", "a", "a"))
  expect_gt(cyclo_info(cyclo(s, times = 3))$bytes, as.double(object.size(c("a", "b"))))
  with_compact_parents(expect_lt(cyclo_info(cyclo(seq_len(1e8), times = 2))$bytes, 2048))
  # R's deferred string of a coerced pattern, with only some elements made
  d <- as.character(cyclo(c(1.5, 2, 3), times = 4))
  expect_identical(d[[5]], "2")
  expect_gt(cyclo_info(d)$bytes, 0)
  expect_identical(d, as.character(rep(c(1.5, 2, 3), times = 4)))
})
