# cyclo_info(): what an object holds, and enough to build it again.

# cyclo() called on the pattern and counts that cyclo_info() gives.
rebuilt <- function(info) {
  args <- info[intersect(names(info), c("times", "each", "length.out"))]
  do.call(cyclo, c(list(info$pattern), args))
}

info_cases <- function() {
  ct <- as.POSIXct(c("2026-01-01 12:00", "2026-07-01 08:30"), tz = "Pacific/Auckland")
  c(lapply(parents, function(p) list(x = cyclo(p, times = 3, each = 2), kind = "times")),
    lapply(parents, function(p) {
      list(x = cyclo(setNames(p, letters[seq_along(p)]), each = 2, length.out = 7),
           kind = "length.out")
    }),
    lapply(parents, function(p) {
      list(x = cyclo(p, times = rep_len(c(2, 0, 3), length(p))), kind = "runs")
    }),
    list(
      factor = list(x = cyclo(factor(c("u", "v")), times = 2), kind = "times"),
      POSIXct = list(x = cyclo(ct, each = 3), kind = "times"),
      difftime = list(x = cyclo(as.difftime(1:2, units = "hours"), 2), kind = "times"),
      empty_factor = list(x = cyclo(factor(character(0), levels = "a"), length.out = 3),
                          kind = "length.out"),
      wide = list(x = cyclo(c(1.5, 2), times = 1e10, each = 3), kind = "times"),
      wide_each = list(x = cyclo(1:2, each = 2^33, length.out = 2^40), kind = "length.out"),
      nested = list(x = with_compact_parents(cyclo(cyclo(1:3, times = 1e5), times = 2)),
                    kind = "times")
    ))
}

test_that("every kind of object tells its state, pattern and counts, and rebuilds", {
  for (name in names(info_cases())) {
    case <- info_cases()[[name]]
    x <- case$x
    info <- cyclo_info(x)
    expect_identical(info$state, "compact", info = name)
    expect_identical(info$type, typeof(x), info = name)
    expect_identical(as.double(info$length), as.double(length(x)), info = name)
    expect_identical(is.double(info$length), length(x) > .Machine$integer.max, info = name)
    expect_setequal(names(info), c("state", "type", "length", "pattern", "bytes",
                                   switch(case$kind, times = , runs = c("times", "each"),
                                          length.out = c("each", "length.out"))))
    if (case$kind == "runs") expect_identical(length(info$times), length(info$pattern))
    y <- rebuilt(info)
    n <- length(x)
    at <- unique(c(1, 2, n %/% 2, n - 1, n))
    expect_identical(attributes(y), attributes(x), info = name)
    expect_identical(y[at], x[at], info = name)
    if (n < 1e6) expect_identical(y[seq_len(n)], x[seq_len(n)], info = name)
    expect_true(is_compact(x), info = name)
  }
})

test_that("an object built in full says so, and holds its full vector", {
  for (type in names(parents)) {
    x <- cyclo(parents[[type]], times = 1000)
    before <- cyclo_info(x)
    x[[1]] <- parents[[type]][[2]] # in place: builds the full vector
    info <- cyclo_info(x)
    expect_identical(info$state, "expanded", info = type)
    expect_identical(names(info), c("state", "type", "length", "bytes"), info = type)
    expect_identical(info$length, length(x), info = type)
    expect_gt(info$bytes, before$bytes)
    expect_gte(info$bytes, as.double(object.size(unclass(x[seq_along(x)]))), label = type)
  }
})

test_that("bytes count what is held: the pattern and a few hundred bytes", {
  p <- as.double(1:1000)
  x <- cyclo(p, times = 1e5)
  b <- cyclo_info(x)$bytes
  expect_gt(b, as.double(object.size(p)))
  expect_lt(b, as.double(object.size(p)) + 1024)
  # a long compact pattern is counted by what it holds, not by its length
  with_compact_parents({
    inner <- cyclo(p, times = 1e5)
    outer <- cyclo(inner, each = 2)
    expect_lt(cyclo_info(outer)$bytes, 2 * b + 1024)
    expect_lt(cyclo_info(cyclo(seq_len(1e8), times = 2))$bytes, 2048)
  })
})

test_that("a copy changed alone is expanded and its original stays compact", {
  x <- cyclo(c(a = 1, b = 2), times = 3)
  y <- x
  y[2] <- 0
  expect_identical(cyclo_info(y)$state, "expanded")
  expect_identical(cyclo_info(x)$state, "compact")
  expect_identical(cyclo_info(names(y))$state, "compact") # names were not touched
})

test_that("anything the package did not make gives NULL", {
  others <- list(NULL, 1:10, seq_len(1e6), as.double(1:3), c(a = 1), "a", list(1), sum,
                 globalenv(), quote(x), rep(1, 5), factor("a"), as.character(1:3))
  for (v in others) expect_null(cyclo_info(v), label = deparse1(v))
  # an empty x is returned as rep() returns it
  expect_null(cyclo_info(cyclo(integer(0), times = 3)))
})

test_that("a large object saved by its info rebuilds without being built", {
  x <- cyclo(c(a = 0.5, b = 1.5), times = 1e9)
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  used <- vector_bytes_used({
    info <- cyclo_info(x)
    saveRDS(info[c("pattern", "times", "each")], file)
    args <- readRDS(file)
    y <- do.call(cyclo, c(list(args$pattern), args[-1]))
  })
  expect_lt(used, 1e6)
  expect_lt(file.size(file), 1024)
  expect_identical(y[c(1, 2e9)], x[c(1, 2e9)])
  expect_true(is_compact(x))
  expect_true(is_compact(y))
})

test_that("an object R wraps to set an attribute on it is described by what it wraps", {
  wrapped_in <- function(x) {
    y <- x
    attr(y, "set") <- "later" # y becomes R's wrapper around x's object
    y
  }
  objects <- list(double = cyclo(c(1.5, 2), times = 1e6), integer = cyclo(1:3, each = 40),
                  character = cyclo(c("a", "b"), length.out = 99),
                  list = cyclo(list(1, "b"), times = c(50, 20)))
  nested <- .Internal(wrap_meta(.Internal(wrap_meta(objects$double, 0L, 0L)), 0L, 0L))
  other <- .Internal(wrap_meta(as.double(1:100), 0L, 0L))
  expect_null(cyclo_info(other))
  if (getRversion() < "4.6.0") {
    expect_null(cyclo_info(wrapped_in(objects$double)))
    skip("R names a wrapper's class from R 4.6")
  }
  cases <- c(lapply(objects, function(x) list(x = x, w = wrapped_in(x))),
             list(nested = list(x = objects$double, w = nested)))
  for (name in names(cases)) {
    x <- cases[[name]]$x
    w <- cases[[name]]$w
    info <- cyclo_info(w)
    expect_true(info$wrapped, info = name)
    expect_identical(attr(w, "set"), if (name != "nested") "later", info = name)
    expect_identical(info[names(info) != "wrapped"], cyclo_info(x), info = name)
    expect_null(cyclo_info(x)$wrapped, info = name)
    expect_identical(info$state, "compact", info = name)
  }
  expect_identical(cyclo_info(cases$double$w)[c("times", "each")], list(times = 1e6L, each = 1L))
})
