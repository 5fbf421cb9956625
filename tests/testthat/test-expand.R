test_that("in-place assignment builds the full vector once and leaves the parent alone", {
  for (type in setdiff(names(parents), c("character", "list"))) {
    p <- parents[[type]]
    x <- cyclo(p, times = 2, each = 2)
    y <- rep(p, times = 2, each = 2)
    x[3] <- p[1]
    y[3] <- p[1]
    expect_true(is_expanded(x), info = type)
    expect_identical(x[seq_along(y)], y, info = type)
    expect_identical(p, parents[[type]], info = type)
  }
})

test_that("character and list assignment goes through Set_elt on the full vector", {
  for (type in c("character", "list")) {
    p <- parents[[type]]
    x <- cyclo(p, times = 2)
    y <- rep(p, times = 2)
    x[[3]] <- p[[1]]
    y[[3]] <- p[[1]]
    expect_identical(x[seq_along(y)], y, info = type)
    x[2:3] <- x[5:6]
    y[2:3] <- y[5:6]
    expect_identical(x[seq_along(y)], y, info = type)
    expect_true(is_expanded(x), info = type)
    expect_identical(p, parents[[type]], info = type)
  }
  s <- cyclo(c("a", "b", "c"), times = 2)
  s[[3]] <- "z"
  expect_identical(s[1:6], c("a", "b", "z", "a", "b", "c"))
})

test_that("reads that need no pointer leave the object compact and allocate nothing", {
  x <- cyclo(as.double(1:1000), times = 1e4)
  used <- vector_bytes_used({
    m <- mean(x)
    e <- x[[123456]]
  })
  expect_equal(m, 500.5)
  expect_identical(e, 456)
  expect_true(is_compact(x))
  expect_lt(used, 1e6)
})

test_that("a second pointer request reuses the full vector", {
  x <- cyclo(c(1, 2, 3), times = 2, each = 2)
  x[1] <- 99 # expands, then writes through the pointer
  # identical() asks for the pointer again: a rebuilt vector would lose the 99
  expect_true(identical(x, c(99, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3)))
  expect_true(is_expanded(x))
  big <- cyclo(as.double(1:1000), times = 1e3)
  big[1] <- 0
  used <- vector_bytes_used(invisible(identical(big, big)))
  expect_lt(used, 1e6)
})

test_that("expanded objects keep their type, attributes and values", {
  l <- cyclo(c(TRUE, NA, FALSE), times = 2)
  expect_true(identical(l, rep(c(TRUE, NA, FALSE), 2)))
  expect_true(is_expanded(l))

  f <- factor(c("lo", "hi", "lo"))
  fx <- cyclo(f, times = 2, each = 2)
  expect_identical(fx, rep(f, times = 2, each = 2))
  expect_true(is_expanded(fx))
  expect_identical(levels(fx), levels(f))
  expect_identical(typeof(fx), "integer")

  n <- cyclo(c(a = 1, b = 2), times = 2)
  n[4] <- 0
  expect_identical(n, c(a = 1, b = 2, a = 1, b = 0))
})

test_that("a zero-length object expands into a zero-length vector of its type", {
  # cyclo() gives rep()'s answer for an empty x, x itself: the routine
  # makes the object
  for (type in c("double", "integer", "logical", "complex")) {
    z <- .Call(ostina:::make_cyclo, parents[[type]][0], 3L, 1L)
    expect_true(identical(z, parents[[type]][0]), info = type)
    expect_true(is_expanded(z), info = type)
  }
  z <- .Call(ostina:::make_cyclo, raw(0), 3L, 1L)
  expect_identical(rawToChar(z), "")
  expect_true(is_expanded(z))
})

test_that("character objects serve everything that asks for a string pointer", {
  p <- c("b", NA, "a", "b")
  x <- cyclo(p, times = 3, each = 2)
  y <- rep(p, times = 3, each = 2)
  expect_identical(sort(x), sort(y))
  expect_identical(order(x), order(y))
  expect_identical(match(c("a", "b", "z"), x), match(c("a", "b", "z"), y))
  expect_identical(x %in% "a", y %in% "a")
  expect_identical(factor(x), factor(y))
  expect_identical(table(x, dnn = NULL), table(y, dnn = NULL))
  expect_identical(capture.output(str(x)), capture.output(str(y)))
  expect_identical(format(x), format(y))
  expect_identical(setNames(1:24, x), setNames(1:24, y))
  expect_identical(as.data.frame(x, nm = "v"), as.data.frame(y, nm = "v"))
})

test_that("named objects of every type work with functions that read names", {
  for (type in names(parents)) {
    p <- setNames(parents[[type]], letters[seq_along(parents[[type]])])
    x <- cyclo(p, times = 2)
    y <- rep(p, times = 2)
    expect_identical(capture.output(str(x)), capture.output(str(y)), info = type)
    expect_identical(order(names(x)), order(names(y)), info = type)
    if (type != "list") {
      expect_identical(as.data.frame(x, nm = "v"), as.data.frame(y, nm = "v"), info = type)
    }
  }
})

test_that("a list object shares elements with the parent and never changes it", {
  inner <- c(1, 2)
  p <- list(inner, "b")
  x <- cyclo(p, times = 2)
  x[[1]][2] <- 99
  x[[4]] <- NULL
  expect_identical(x, list(c(1, 99), "b", c(1, 2)))
  expect_identical(p, list(c(1, 2), "b"))
  expect_identical(inner, c(1, 2))
})

test_that("after expansion the parent can be collected", {
  x <- cyclo(runif(2e6), times = 2)
  held <- gc()["Vcells", "used"]
  force(x + 0)
  # the full vector (4e6 cells) replaced the parent (2e6 cells)
  expect_lt(gc()["Vcells", "used"] - held, 2.5e6)
  rm(x)
  expect_lt(gc()["Vcells", "used"] - held, -1.9e6)
})

test_that("an object brought back to life by a finalizer keeps its parent", {
  saved <- NULL
  local({
    e <- new.env()
    e$x <- cyclo(c(1, 2, 3), times = 2)
    reg.finalizer(e, function(e) saved <<- e$x)
  })
  invisible(gc())
  invisible(gc())
  expect_identical(saved[1:6], c(1, 2, 3, 1, 2, 3))
  expect_identical(sum(saved), 12)
})

test_that("a failed allocation leaves the object compact and usable", {
  x <- cyclo(c(1, 2), times = 1e7, each = 1e6)
  expect_error(x + 1, "cannot allocate")
  expect_true(is_compact(x))
  expect_identical(x[[2e13]], 2)
  expect_identical(x[[1e6 + 1]], 2)
  expect_identical(length(x), 2e13)
  expect_identical(sum(x), 3e13)
})

test_that("C code reads a list object's elements through its data pointer", {
  read <- pointer_reader()
  skip_if(is.null(read), "no C compiler")
  ways <- c(DATAPTR_RO = 0L, VECTOR_PTR_RO = 1L)
  if (getRversion() < "4.5.0") ways <- ways[1]
  p <- list(1, "b", NULL, list(2))
  shapes <- list(list(times = 2, each = 3), list(each = 2, length.out = 7),
                 list(times = c(2, 0, 1, 3)))
  for (way in names(ways)) for (shape in shapes) {
    info <- paste(way, deparse(shape))
    x <- do.call(cyclo, c(list(p), shape))
    want <- do.call(rep, c(list(p), shape))
    expect_true(is_compact(x), info = info)
    got <- .Call(read, x, ways[[way]])
    expect_true(is_expanded(x), info = info)
    expect_identical(got, want, info = info)
    expect_identical(.Call(read, x, ways[[way]]), want, info = info) # the same full list
    expect_identical(x, want, info = info)
  }
  expect_identical(p, list(1, "b", NULL, list(2)))
})
