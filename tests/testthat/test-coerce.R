# Coercions against the same coercion of the rep() result: values, every
# warning with its call, errors. Each coercion runs inside the same
# function for both, so that R names the same call.
outcome <- function(f, v) {
  warned <- list()
  value <- withCallingHandlers(
    tryCatch(f(v), error = function(e) list(error = conditionMessage(e), call = conditionCall(e))),
    warning = function(w) {
      warned[[length(warned) + 1]] <<- list(conditionMessage(w), conditionCall(w))
      invokeRestart("muffleWarning")
    }
  )
  list(value = value, warnings = warned)
}

modes <- c("logical", "integer", "double", "complex", "character", "raw", "list")
coercers <- c(
  lapply(setNames(modes, modes), function(m) function(v) as.vector(v, m)),
  list(as.integer = as.integer, as.double = as.double, as.numeric = as.numeric,
       as.logical = as.logical, as.complex = as.complex, as.character = as.character,
       as.raw = as.raw, as.list = as.list,
       storage.mode = function(v) {
         storage.mode(v) <- "integer"
         v
       },
       mode = function(v) {
         mode(v) <- "character"
         v
       })
)
sources <- c(parents, list(
  numbers_as_text = c("1", " 2.5", "1e3", "0x1A"),
  quiet_list = list(1L, TRUE, 2.5, NA),
  loud_list = list("1", "x", 3),
  ragged_list = list(1:2, 3),
  factor = factor(c("lo", "hi", "lo"), levels = c("lo", "hi")),
  date = as.Date("2026-01-01") + 0:1
))

test_that("every coercion gives base R's values, warnings and errors", {
  for (src in names(sources)) {
    p <- sources[[src]]
    for (named in c(FALSE, TRUE)) {
      if (named) p <- setNames(p, letters[seq_along(p)])
      want <- rep(p, times = 3, each = 2)
      for (how in names(coercers)) {
        info <- sprintf("%s, named %s, %s", src, named, how)
        got <- outcome(coercers[[how]], cyclo(p, times = 3, each = 2))
        expect_identical(got, outcome(coercers[[how]], want), info = info)
      }
    }
  }
})

test_that("objects that show their pattern in part warn only of what they show", {
  # the middle element warns, and is shown by neither object
  sources <- list(c("1", "x", "2"), c(1.5, 1e10, 2), c(1, 1i, 2), c(1, -1, 2),
                  list("1", "x", 2), c("1", "2", "3"))
  shapes <- list(cut = function(f, p) f(p, each = 2, length.out = 2),
                 runs = function(f, p) f(p, times = c(2, 0, 3)))
  for (p in sources) {
    for (shape in names(shapes)) {
      for (how in names(coercers)) {
        info <- sprintf("%s, %s, %s", deparse(p), shape, how)
        got <- outcome(coercers[[how]], shapes[[shape]](cyclo, p))
        expect_identical(got, outcome(coercers[[how]], shapes[[shape]](rep, p)), info = info)
      }
    }
  }
  expect_true(is_compact(as.integer(cyclo(c("1", "2", "3"), times = c(2, 0, 3)))))
  expect_false(is_compact(as.integer(cyclo(c("1", "x", "2"), times = c(2, 0, 3)))))
})

test_that("coercions answer compactly, but hand lists that warn or err back to R", {
  compact_unless <- function(p, fails = character()) {
    x <- cyclo(p, times = 4)
    for (m in modes[modes != typeof(p)]) {
      got <- suppressWarnings(tryCatch(as.vector(x, m), error = function(e) NULL))
      expect_identical(is_compact(got), !(m %in% fails), info = paste(typeof(p), m))
    }
    expect_true(is_compact(x))
  }
  for (type in setdiff(names(parents), "list")) compact_unless(parents[[type]])
  compact_unless(list(1L, TRUE, 2.5, NA), fails = "raw") # NA to raw warns
  compact_unless(list("1", "x", 3), fails = c("integer", "double", "complex", "raw"))
  compact_unless(list(1:2, 3), fails = c("logical", "integer", "double", "complex", "raw"))
  # an object with more than names goes to and from a list through R, which
  # keeps only the names there
  x <- .Call(ostina:::make_cyclo, structure(1:3, comment = "kept"), 2L, 1L)
  expect_null(attributes(as.list(x)))
  expect_false(is_compact(as.list(x)))
  expect_true(is_compact(as.character(x)))
  expect_true(is_compact(x))
  # same-type conversions drop attributes through a compact copy
  expect_true(is_compact(as.integer(cyclo(factor(c("u", "v")), times = 3))))
  expect_true(is_compact(as.double(cyclo(as.Date("2026-01-01"), times = 3))))
})

test_that("as.character() of a number object formats each pattern element as it is read", {
  for (p in list(as.double(1:1e4) / 8, seq_len(1e4) * 3L)) {
    x <- cyclo(p, times = 100)
    used <- vector_bytes_used(s <- as.character(x))
    expect_true(is_compact(s))
    expect_lt(used, 1e5) # 10^4 strings, formatted at once, take 700 kB
    at <- c(1, 2, 1e4, 1e4 + 1, length(x))
    expect_identical(s[at], as.character(rep(p, 100)[at]))
  }
  expect_identical(as.character(cyclo(c(0.1, 1e-20, NA, -Inf), each = 2)),
                   as.character(rep(c(0.1, 1e-20, NA, -Inf), each = 2)))
})

test_that("coercions allocate nothing of the full length", {
  x <- cyclo(as.double(1:100), times = 1e4) # 8 MB in full
  ix <- cyclo(1:100, times = 1e4)
  for (f in list(as.integer, as.character, as.logical, as.complex, as.list))
    expect_lt(vector_bytes_used(f(x)), 1e5)
  expect_lt(vector_bytes_used(as.double(ix)), 1e5)
  expect_true(is_compact(x))
  expect_true(is_compact(ix))
})

test_that("an object that lost its class coerces its pattern's values alone", {
  # the library coerces the pattern, which keeps its class
  classed <- list(factor = factor(c("b", "a", "b"), levels = c("b", "a")),
                  Date = as.Date("2020-01-01") + c(0, 1, 3),
                  POSIXct = as.POSIXct(c(10, 11, 15), tz = "UTC"),
                  roman = utils::as.roman(c(1, 5, 10)),
                  difftime = as.difftime(c(1, 2, 4), units = "hours"))
  drops <- list(unclass = unclass, attributes_null = function(v) `attributes<-`(v, NULL))
  for (src in names(classed)) for (drop in names(drops)) {
    x <- drops[[drop]](cyclo(classed[[src]], times = 3, each = 2))
    want <- drops[[drop]](rep(classed[[src]], times = 3, each = 2))
    expect_true(is_compact(x), info = src)
    for (how in names(coercers)) {
      info <- sprintf("%s, %s, %s", src, drop, how)
      expect_identical(outcome(coercers[[how]], x), outcome(coercers[[how]], want), info = info)
    }
  }
})
