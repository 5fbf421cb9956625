# cyclo(x, ...) against rep(x, ...), the oracle: the value with its
# attributes, whether it warns and whether it fails, for every pattern and
# every way of giving the counts.

drop_in_patterns <- list(
  double = c(1.5, NA, -3), integer = c(3L, NA, -1L), logical = c(TRUE, NA, FALSE),
  complex = c(1 + 2i, NA), raw = as.raw(c(0, 255)), character = c("a", NA, "ccc"),
  list = list(1, "b", NULL),
  named = c(a = 1, b = 2, c = 3), named_list = list(a = 1, b = "x"),
  factor = factor(c("lo", "hi", "lo"), levels = c("lo", "hi")),
  ordered = factor(c("b", "a"), levels = c("b", "a"), ordered = TRUE),
  Date = as.Date("2026-03-01") + 0:2,
  POSIXct = as.POSIXct(c("2026-01-01 12:00", "2026-07-01 08:30"), tz = "Asia/Tokyo"),
  difftime = as.difftime(c(1.5, 90), units = "mins"),
  numeric_version = numeric_version(c("1.2", "3.4.5")),
  matrix = matrix(1:6, 2, dimnames = list(c("r", "s"), NULL)),
  table = table(c("a", "b", "b")),
  table2 = table(c(1, 1, 2), c("x", "y", "y")),
  ts = ts(c(2.5, 1, 4), start = 2000),
  unknown_class = structure(1:3, class = "cyclo_test_unknown"),
  comment = structure(c(1, 2), comment = "c", other = "o"),
  AsIs = I(c("u", "v")),
  `NULL` = NULL,
  empty = integer(0), empty_named = setNames(character(0), character(0)),
  empty_factor = factor(character(0), levels = "a"),
  empty_matrix = matrix(numeric(0), 0, 2)
)

# "counts" stands for one count per element of rep(x, each = each), zeros
# among them, and "factor counts" for the same as a factor (rep() counts by
# its codes). Unnamed counts are rep()'s positional times, length.out, each.
drop_in_forms <- list(
  list(2, 5), list(2, NA, 2), list(3, 4, 2), list(1, NA), list("counts", NA),
  list(times = 0), list(each = 0), list(times = 0, each = 2), list(length.out = 0),
  list(times = 3), list(times = 2, each = 2),
  list(each = NA), list(each = NA_integer_), list(each = c(2, 3)), list(each = NULL),
  list(times = 2.7), list(times = -0.5), list(each = 1.9), list(times = 2, each = 0.5),
  list(times = TRUE), list(each = FALSE), list(times = "3"), list(each = "2"),
  list(times = "x"), list(each = "x"), list(each = Inf),
  list(length.out = 5), list(times = 3, length.out = 4), list(each = 2, length.out = 7),
  list(each = 2, length.out = 2.5), list(times = -1, length.out = 2),
  list(length.out = c(3, 4)), list(length.out = NA),
  list(times = "counts"), list(times = "counts", each = 2),
  list(times = NA), list(times = -1), list(times = integer(0)), list(each = -1),
  list(length.out = -1), list(each = 0, length.out = 3), list(times = c(1, 2, 3, 4, 5, 6, 7)),
  # counts of any class, as rep() reads them
  list(times = factor("3")), list(each = factor(c("2", "1"))), list(length.out = factor("4")),
  list(times = "factor counts"), list(times = as.Date(2)), list(each = as.Date(2.5)),
  list(length.out = as.Date(5)), list(times = as.difftime(2, units = "hours")),
  list(each = as.difftime(c(2, 1), units = "mins")), list(length.out = as.difftime(3, units = "secs")),
  list(length.out = TRUE), list(length.out = "5"), list(length.out = "2.9"), list(length.out = "x"),
  list(times = as.raw(2)), list(each = as.raw(2)), list(length.out = as.raw(2)),
  list(times = 2 + 1i), list(each = list(2)), list(times = list(2)), list(times = c(a = 2)),
  list(times = matrix(2)), list(each = as.POSIXct(2, tz = "UTC")), list(times = ordered("2")),
  # each = 0 and its neighbours, in rep()'s order: length.out and each are
  # refused before their warnings, times is read as one count or, with
  # each = 0, none
  list(times = Inf, each = 0), list(times = 2^53, each = 0), list(times = 2^52, each = 0),
  list(times = NA, each = 0), list(times = integer(0), each = 0), list(times = NULL, each = 0),
  list(times = NULL), list(times = c(1, 2, 3), each = 0), list(times = c(1, 2), each = 2^31),
  list(each = 2^53), list(each = 2^53, times = 0), list(each = c(-1, 2)),
  list(length.out = c(-1, 2)), list(length.out = 2^53), list(each = 0, length.out = 0),
  # what rep() takes and ignores: another name, a fifth argument
  list(4, names = c("a", "b", "c", "d")), list(foo = 3), list(2, NA, 1, 5),
  list(names = factor("a"), 2), list(2, NA, NA, 1, "x")
)

# What a call gives: its value, whether it warned, whether it failed.
rep_outcome <- function(f, args) {
  warned <- FALSE
  value <- tryCatch(withCallingHandlers(do.call(f, args), warning = function(w) {
    warned <<- TRUE
    invokeRestart("muffleWarning")
  }), error = function(e) structure(conditionMessage(e), class = "failed"))
  list(value = value, warned = warned, failed = inherits(value, "failed"))
}

test_that("cyclo() is identical() to rep() for every pattern and count", {
  for (name in names(drop_in_patterns)) {
    x <- drop_in_patterns[[name]]
    for (form in drop_in_forms) {
      at <- if (is.null(names(form))) 1L else which(names(form) %in% c("times", ""))[1]
      if (!is.na(at) && is.character(form[[at]]) && endsWith(form[[at]], "counts")) {
        n <- length(x) * (if (is.null(form$each)) 1 else form$each)
        counts <- rep_len(c(2, 0, 1), n)
        form[[at]] <- if (form[[at]] == "counts") counts else factor(counts, levels = c(1, 2, 0))
      }
      args <- c(list(x), form)
      info <- sprintf("%s: %s", name, deparse1(form))
      want <- rep_outcome(rep, args)
      got <- rep_outcome(cyclo, args)
      expect_identical(got$failed, want$failed, info = info)
      expect_identical(got$warned, want$warned, info = info)
      if (!want$failed && !got$failed) {
        # (identical() builds an atomic object: look first)
        if (length(got$value) > 0) expect_true(is_compact(got$value), info = info)
        expect_identical(got$value, want$value, info = info)
      }
    }
  }
})

# Each rep() method of R's own packages, a user's registered method, one
# found from the caller's frame (one of them reached by NextMethod() from
# base's), an S4 method, and an S4 object without one:
# cyclo() gives what rep() gives, errors included, and holds it compact
# where the package reproduces the method.
test_that("cyclo() gives what each rep() method gives, compact where the package reproduces it", {
  setClass("cycloTestRep", representation(v = "numeric"), where = globalenv())
  setClass("cycloTestNoRep", contains = "numeric", where = globalenv())
  setMethod("rep", "cycloTestRep", function(x, ...) new("cycloTestRep", v = rep(x@v, ...)),
            where = globalenv())
  on.exit({
    removeMethod("rep", "cycloTestRep", where = globalenv())
    removeClass("cycloTestRep", where = globalenv())
    removeClass("cycloTestNoRep", where = globalenv())
  })
  registerS3method("rep", "cyclo_test_registered", function(x, ...) {
    structure(NextMethod(), class = oldClass(x), n = length(x))
  })
  # reached by NextMethod() from base's method for the class before it
  rep.cyclo_test_after <- function(x, ...) structure(NextMethod(), tag = "after")
  # its arguments in another order than rep()'s: each comes second
  rep.cyclo_test_local <- function(x, each = 1, times = 1, length.out = NA, ...) {
    list(each = each, times = times, length.out = length.out)
  }
  two <- c(utils::bibentry("Misc", title = "A", author = "B C", year = 2020),
           utils::bibentry("Book", title = "D", author = "E F", year = 2021, publisher = "G"))
  reproduced <- list(
    factor = factor(c("lo", "hi", "lo")), ordered = factor(c("b", "a"), ordered = TRUE),
    Date = as.Date("2026-03-01") + 0:1,
    POSIXct = as.POSIXct(c("2026-01-01 12:00", "2026-07-01 08:30"), tz = "Asia/Tokyo"),
    difftime = as.difftime(c(1.5, 90), units = "mins"),
    numeric_version = numeric_version(c("1.2", "3.4.5")),
    roman = utils::as.roman(c(1, 5, 10)), bibentry = two,
    person = c(utils::person("A", "B"), utils::person("C", "D", role = "aut")),
    S4_without_method = new("cycloTestNoRep", c(1.5, 2))
  )
  handed <- list(
    arrow = grid::arrow(), unit = grid::unit(1:3, c("cm", "npc", "lines")),
    registered = structure(1:3, class = "cyclo_test_registered", comment = "dropped"),
    local = structure(c(a = 1, b = 2), class = "cyclo_test_local"),
    after_Date = structure(as.Date("2026-03-01") + 0:1, class = c("Date", "cyclo_test_after")),
    S4_method = new("cycloTestRep", v = c(1.5, 2))
  )
  for (name in c(names(reproduced), names(handed))) {
    x <- c(reproduced, handed)[[name]]
    for (form in list(list(), list(2), list(times = 0), list(each = 2), list(length.out = 5),
                      list(2, 5), list(2, NA, 2), list(2, names = c("a", "b")), list(foo = 3),
                      list(2, NA, 1, 5))) {
      info <- sprintf("%s: %s", name, deparse1(form))
      got <- tryCatch(do.call("cyclo", c(list(quote(x)), form)),
                      error = function(e) structure(conditionMessage(e), class = "failed"))
      want <- tryCatch(do.call("rep", c(list(quote(x)), form)),
                       error = function(e) structure(conditionMessage(e), class = "failed"))
      if (name %in% names(reproduced)) {
        expect_true(is_compact(got), info = info)
      } else if (!inherits(got, "failed")) {
        expect_null(cyclo_info(got), info = info) # the method's own result
      }
      expect_identical(got, want, info = info)
    }
  }
  # a `...` passed on from an enclosing function, as R resolves it: named
  # counts stay named
  enclosed <- function(f, x, ...) {
    g <- function() f(x, ...)
    g()
  }
  for (name in names(handed)) {
    for (form in list(list(length.out = 5), list(each = 2), list(2, each = 2), list(NA, 4))) {
      info <- sprintf("%s, enclosed: %s", name, deparse1(form))
      outcome <- function(f) {
        tryCatch(do.call(enclosed, c(list(f, handed[[name]]), form)), error = conditionMessage)
      }
      expect_identical(outcome(cyclo), outcome(rep), info = info)
    }
  }
  expect_identical(enclosed(cyclo, handed$local, length.out = 3),
                   list(each = 1, times = 1, length.out = 3))
  # the counts reach the method as they were given, each evaluated once
  evaluated <- 0
  count <- function(n) {
    evaluated <<- evaluated + 1
    n
  }
  got <- cyclo(handed$local, count(2), count(5))
  expect_identical(got, list(each = 2, times = 5, length.out = NA))
  expect_identical(evaluated, 2)
  expect_identical(cyclo(handed$local, length.out = 3, times = 4),
                   list(each = 1, times = 4, length.out = 3))
  expect_identical(cyclo(handed$unit, , 4), rep(handed$unit, , 4))
  through_dots <- function(...) cyclo(...)
  expect_identical(through_dots(handed$unit, each = 2, 3), rep(handed$unit, each = 2, 3))
  # without a method the class goes, as rep() drops it
  q <- structure(1:3, class = "cyclo_test_none", comment = "dropped")
  expect_true(is_compact(cyclo(q, times = 2)))
  expect_identical(cyclo(q, times = 2), rep(q, times = 2))
  expect_null(attributes(cyclo(q, times = 2)))
  # the caller's own method for a class the package reproduces is the one
  # rep() calls; a binding of that name that is not a function is passed by
  shadowed <- function(x) {
    rep.Date <- function(x, ...) "the caller's"
    rep.factor <- "not a function"
    list(cyclo(x, 2), rep(x, 2))
  }
  for (x in list(as.Date("2026-01-01"), factor("a"))) {
    got <- shadowed(x)
    if (is.factor(x)) expect_true(is_compact(got[[1]])) # (before identical() builds it)
    expect_identical(got[[1]], got[[2]])
  }
  # rep() dispatches on the first argument given, even a count by name
  f <- factor(c("a", "b"))
  expect_identical(cyclo(times = 2, x = f), rep(times = 2, x = f))
  expect_identical(cyclo(times = as.Date(2), x = 1:2), rep(times = as.Date(2), x = 1:2))
})

test_that("grid draws a curve and segments with an arrow repeated by cyclo()", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (arrow in list(cyclo(grid::arrow(), 2), cyclo(grid::arrow(), length.out = 2),
                     cyclo(grid::arrow(), each = 2))) {
    grid::grid.newpage()
    expect_no_error(grid::grid.curve(0.1, 0.1, 0.9, 0.9, arrow = arrow))
    expect_s3_class(grid::grid.segments(c(0.1, 0.2), 0.1, 0.9, 0.9, arrow = arrow), "grob")
  }
})

test_that("arguments rep() ignores are evaluated, as rep() evaluates them", {
  expect_error(cyclo(1, foo = stop("evaluated")), "evaluated")
  expect_error(rep(1, foo = stop("evaluated")), "evaluated")
  expect_identical(cyclo(1, 4, names = c("a", "b", "c", "d")), c(1, 1, 1, 1))
  expect_true(is_compact(cyclo(1:2, foo = 3)))
  expect_error(cyclo(1:2, times = 2, times = 3), "matched by multiple actual arguments")
  expect_identical(cyclo(1:2, l = 3)[1:3], rep(1:2, l = 3)) # partial names, as rep() reads them
})

test_that("the exceptions are refused, each with its reason", {
  expect_error(cyclo(data.frame(a = 1:2), 2), "is a data frame", fixed = TRUE)
  expect_error(cyclo(as.POSIXlt("2026-01-01", tz = "UTC"), 2), "is a POSIXlt", fixed = TRUE)
  expect_error(cyclo(expression(a, b), 2), "make_cyclo: unsupported type 'expression'",
               fixed = TRUE)
})

# The count of each parent element among the first n positions of
# rep(p, each = each) recycled: whole periods, then a part of one.
element_counts <- function(plen, each, n) {
  periods <- n %/% (plen * each)
  rest <- n - periods * plen * each
  periods * each + pmin(each, pmax(0, rest - (seq_len(plen) - 1) * each))
}

test_that("counts beyond the integer range give compact objects, right at the far end", {
  cases <- list(
    list(p = c(1.5, -2, 4), times = 1e10, each = 1),
    list(p = c(3L, 7L), times = 1, each = 2^31),
    list(p = c(a = 0.25, b = 2), times = 3, each = 2^40),
    list(p = c(5L, -1L, 2L), times = 2^20, each = 2^20),
    list(p = c(1.5, 2, 3, 4), times = 2^50, each = 1), # 2^52 exactly
    list(p = 1:3, each = 2^33, length.out = 2^40 + 5),
    list(p = c(2.5, 1), each = 1, length.out = 2^45 + 1)
  )
  for (case in cases) {
    p <- case$p
    info <- deparse1(case[-1])
    used <- vector_bytes_used({
      x <- if (is.null(case$length.out)) {
        cyclo(p, times = case$times, each = case$each)
      } else {
        cyclo(p, each = case$each, length.out = case$length.out)
      }
      n <- length(x)
      at <- c(1, 2, n - 9:0)
      read <- list(x[at], x[[n]], names(x)[n], suppressWarnings(sum(x)), NULL, min(x), max(x),
                   as.integer(x)[[n]])
    })
    want_n <- if (is.null(case$length.out)) length(p) * case$each * case$times else case$length.out
    expect_identical(n, want_n, info = info)
    from <- (at - 1) %/% case$each %% length(p) + 1
    expect_identical(read[[1]], p[from], info = info)
    expect_identical(read[[2]], p[[from[12]]], info = info)
    expect_identical(read[[3]], names(p)[from[12]], info = info)
    total <- sum(as.double(p) * element_counts(length(p), case$each, n))
    expect_equal(as.double(read[[4]]), total, info = info)
    expect_identical(read[[6]], min(p), info = info)
    expect_identical(read[[7]], max(p), info = info)
    expect_identical(read[[8]], as.integer(p[[from[12]]]), info = info)
    expect_true(is_compact(x), info = info)
    expect_lt(used, 1e6)
  }
  msg <- "result would exceed the maximum vector length"
  for (call in list(quote(cyclo(1:4, times = 2^50 + 1)), quote(cyclo(1, times = 2^53)),
                    quote(cyclo(1:3, each = 2^51)), quote(cyclo(1:2, times = 2^40, each = 2^40)),
                    quote(cyclo(1, times = Inf)))) {
    expect_error(eval(call), msg, fixed = TRUE, info = deparse1(call))
    call[[1]] <- quote(rep)
    expect_error(eval(call), info = deparse1(call))
  }
})
