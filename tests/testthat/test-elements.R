# Element reads remember the period or run of the last read and read a
# parent in place where they can: a short compact parent is given a data
# pointer at construction, a long one is read through its own methods.
# These compare every kind of read with rep().

# Position i of rep(p, times, each), computed without building it.
rep_at <- function(p, each, i) p[[((i - 1) %/% each) %% length(p) + 1]]

# Positions in order, backwards, at random and at period and run boundaries.
read_order <- function(n) {
  set.seed(n)
  c(seq_len(n), rev(seq_len(n)), sample.int(n, min(n, 200)), 1, n, 1)
}

# For each type: a plain parent, and compact ones where R or this package
# makes them, below and above the bound for a pointer of its own (65536).
parent_kinds <- function(type) {
  p <- parents[[type]]
  kinds <- list(plain = p, short = cyclo(p, times = 2), long = cyclo(p, times = 30000))
  if (type == "integer") kinds$sequence <- 1:1000
  if (type == "double") kinds$sequence <- as.double(1:1000)
  if (type == "character") kinds$deferred <- as.character(1:1000)
  kinds
}

test_that("element reads agree with rep() for every kind of parent", {
  for (type in names(parents)) {
    for (kind in names(parent_kinds(type))) {
      for (n in list(c(times = 1, each = 1), c(times = 3, each = 1), c(times = 1, each = 4),
                     c(times = 2, each = 3))) {
        p <- parent_kinds(type)[[kind]]
        if (kind == "long" && n[["times"]] * n[["each"]] > 1) next # keeps it quick
        x <- cyclo(p, times = n[["times"]], each = n[["each"]])
        want <- rep(p[seq_along(p)], times = n[["times"]], each = n[["each"]])
        info <- sprintf("%s %s parent, times %g, each %g", kind, type, n[["times"]], n[["each"]])
        # Read in this frame: x stays bound to one name, so the assignment
        # below changes it in place.
        at <- read_order(length(want))
        got <- vector("list", length(at))
        for (k in seq_along(at)) got[k] <- list(x[[at[k]]])
        expect_identical(got, as.list(want)[at], info = info)
        # The full vector, built after the cached reads, is rep()'s.
        if (type %in% c("character", "list")) x[1] <- want[1]
        expect_true(identical(x, want), info = info)
        expect_true(is_expanded(x), info = info)
        for (k in seq_along(at)) got[k] <- list(x[[at[k]]])
        expect_identical(got, as.list(want)[at], info = paste(info, "(expanded)"))
      }
    }
  }
})

test_that("a compact parent gets a pointer of its own only up to the bound", {
  op <- options(ostina.view = FALSE) # the pointer is then the full vector
  on.exit(options(op))
  for (type in setdiff(names(parents), "list")) {
    v <- parents[[type]][1]
    at <- cyclo(v, times = 65536)
    above <- cyclo(v, times = 65537)
    x <- cyclo(at, times = 2)
    y <- cyclo(above, times = 2)
    expect_true(is_expanded(at), info = type)
    expect_true(is_compact(above), info = type)
    expect_identical(x[[131072]], v[[1]], info = type)
    expect_identical(y[[131074]], v[[1]], info = type)
    expect_true(is_compact(above), info = type)
  }
  # R's compact sequences: 1:1000 is built (4 KB), 1:100000 is not.
  s <- 1:1000
  expect_identical(cyclo(s, 3)[[2001]], 1L)
  expect_match(capture.output(.Internal(inspect(s)))[1], "expanded")
  s <- 1:100000
  expect_identical(cyclo(s, 3)[[200001]], 1L)
  expect_match(capture.output(.Internal(inspect(s)))[1], "compact")
  # A list object has no data pointer and is read through its elements.
  inner <- cyclo(list(1, "a"), times = 2)
  expect_identical(cyclo(inner, each = 2)[[5]], 1)
  expect_true(is_compact(inner))
})

test_that("the bound can be moved with options(ostina.short_parent)", {
  for (bound in list(0L, 0, 10, 1e6)) {
    op <- options(ostina.short_parent = bound)
    inner <- cyclo(1:3, times = 4)
    x <- cyclo(inner, times = 2)
    options(op)
    expect_identical(x[[24]], 3L, info = bound)
    expect_identical(is_compact(inner), bound < 12, info = bound)
  }
})

test_that("element reads beyond 2^31 land in the right period and run", {
  for (type in names(parents)) {
    p <- parents[[type]]
    for (each in c(1, 5)) {
      times <- ceiling(2^31 / (length(p) * each)) + 1
      x <- cyclo(p, times = times, each = each)
      n <- length(x)
      at <- c(2^31 - 1, 2^31, 2^31 + 1, n - each * length(p), n - 1, n, 2^31, 1, n)
      info <- sprintf("%s, each %g", type, each)
      expect_identical(lapply(at, function(i) x[[i]]), lapply(at, function(i) rep_at(p, each, i)),
                       info = info)
      expect_true(is_compact(x), info = info)
    }
  }
})

# The methods R calls once per element keep the shape of the object they
# last saw: two objects read in turn, each through every change of state,
# one object written through the pointer its change hands out and read at
# once, and objects made where dead ones were, must read their own
# elements. A pattern of one page and 2.4 MB make views where there are.
test_that("reads of two objects in turn follow every change of state", {
  here <- views_here() # (it reads another object)
  p <- as.double(1:512) + 0
  px <- rep(p, times = 600)
  py <- rep(-p, times = 600)
  x <- cyclo(p, times = 600)
  y <- cyclo(-p, times = 600)
  at <- c(1, 2, 511, 512, 513, 150000, 307200, 2)
  check <- function(what) {
    for (i in at) {
      expect_identical(x[[i]], px[[i]], info = what)
      expect_identical(y[[i]], py[[i]], info = what)
    }
    expect_identical(c(length(x), length(y)), c(307200L, 307200L), info = what)
    expect_identical(is.na(x), is.na(px), info = what)
    expect_identical(mean_of(y), mean(py), info = what)
  }
  check("compact")
  expect_true(identical(x, px)) # a read-only pointer
  check("read-only pointer")
  expect_identical(c(x), px) # a writable one, written nowhere
  if (here) expect_true(is_compact(x))
  check("writable pointer")
  x[2] <- 0
  px[2] <- 0
  if (here) expect_true(is_view(x))
  check("written")
  without_views(y[3] <- 0)
  py[3] <- 0
  check("y written or built")
  expect_identical(c(y), py)
  expect_identical(c(x), px)
})

test_that("an object written through the pointer its change of state hands out reads it at once", {
  here <- views_here() # (it reads another object)
  p <- as.double(1:512) + 0
  for (views in c(TRUE, FALSE)) {
    op <- options(ostina.view = views)
    z <- cyclo(p, times = 600)
    pz <- rep(p, times = 600)
    expect_identical(z[[2]], 2, info = views)
    z[2] <- NA # the first writable pointer, then the write
    pz[2] <- NA
    expect_identical(is.na(z), is.na(pz), info = views) # element by element
    if (views && here) expect_true(is_view(z), info = views)
    expect_identical(c(z[[2]], z[[3]], length(z)), c(NA, 3, 307200), info = views)
    expect_identical(z[c(2, 1002)], pz[c(2, 1002)], info = views)
    options(op)
  }
})

test_that("objects made where dead ones were read their own length and elements", {
  for (k in 1:40) {
    v <- cyclo(c(k, k + 0.5), times = k)
    expect_identical(c(length(v), v[[2 * k]], v[[1]]), c(2 * k, k + 0.5, k), info = k)
    rm(v)
    if (k %% 4 == 0) gc()
  }
})
