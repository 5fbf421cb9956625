# cyclo_map(x, f): f over the pattern, repeated with x's counts. The oracle
# is f of the plain rep() result.

# The refusal of an f that is not element-wise, `why` it is not.
map_refusal <- function(why) {
  paste0("cyclo_map: 'f' is not element-wise on this pattern: on its elements in another ",
         "order, some repeated, it ", why, ". To pair a vector with 'x', give it as 'y =', ",
         "not in '...'; 'check = FALSE' skips this check for an 'f' known to be element-wise")
}

# Every shape of counts, for a pattern of n elements: whole periods with
# each, a cut last period, an object shorter than its pattern, run lengths
# with zeros (which leave pattern elements out).
map_shapes <- function(n) {
  list(`times, each` = list(times = 2, each = 3),
       `length.out` = list(each = 2, length.out = 2 * n + 1),
       `shorter than the pattern` = list(length.out = n - 1),
       `run lengths with zeros` = list(times = rep_len(c(2, 0, 3), n)))
}

map_cases <- list(
  list("double", c(a = 2.25, b = NA, c = 9, d = 0.4), list(
    times2 = function(p) p * 2, plus_int = function(p) p + 1L, sqrt = sqrt,
    round = function(p) round(p, 1), greater = function(p) p > 1, is.na = is.na,
    as.character = as.character, paste0 = function(p) paste0("v", p),
    ifelse = function(p) ifelse(p > 1, "hi", "lo"),
    factor = function(p) factor(p, levels = c(9, 2.25)))),
  list("integer", c(3L, NA, -1L, 7L), list(
    intdiv = function(p) p %/% 2L, equal = function(p) p == 3L, as.Date = as.Date,
    as.character = as.character)),
  list("character", c(x = "a", y = NA, z = "ccc"), list(
    paste0 = function(s) paste0("id_", s), nchar = nchar, equal = function(s) s == "a",
    is.na = is.na)),
  list("logical", c(TRUE, NA, FALSE), list(
    not = `!`, ifelse = function(l) ifelse(l, 1L, 0L), as.character = as.character)),
  list("complex", c(1 + 2i, NA, -1i), list(times_i = function(z) z * 1i, Mod = Mod)),
  list("raw", as.raw(c(0, 1, 255)), list(as.integer = as.integer)),
  list("list", list(1, "b", NULL, 2:3), list(lengths = lengths, lapply = function(l) lapply(l, rev))),
  list("factor", factor(c("lo", "hi", "lo"), levels = c("lo", "hi")), list(
    as.character = as.character, equal = function(f) f == "hi", as.integer = as.integer)),
  list("Date", as.Date("2026-01-01") + 0:2, list(
    plus = function(d) d + 1, weekdays = weekdays)),
  list("POSIXct", as.POSIXct("2026-01-01", tz = "UTC") + c(0, NA, 3600), list(
    plus = function(t) t + 60, as.numeric = as.numeric)),
  list("difftime", as.difftime(c(1, NA, 3), units = "mins"), list(times2 = function(d) d * 2))
)

test_that("element-wise functions give f of the full vector, compact", {
  for (case in map_cases) {
    p <- case[[2]]
    for (shape in names(map_shapes(length(p)))) {
      counts <- map_shapes(length(p))[[shape]]
      for (fn in names(case[[3]])) {
        f <- case[[3]][[fn]]
        x <- do.call(cyclo, c(list(p), counts))
        got <- cyclo_map(x, f)
        info <- sprintf("%s pattern, %s, %s", case[[1]], shape, fn)
        expect_true(is_compact(got), info = info)
        expect_true(is_compact(x), info = info)
        expect_identical(got, f(do.call(rep, c(list(p), counts))), info = info)
      }
    }
  }
})

test_that("single values and vectors of levels go to f as they are; a vector to pair is refused", {
  x <- cyclo(c(1, 4, 9), times = 2, each = 2)
  full <- rep(c(1, 4, 9), times = 2, each = 2)
  got <- list(cyclo_map(x, `+`, 10), cyclo_map(x, round, digits = 1),
              cyclo_map(x, function(p, lv) factor(p, levels = lv), c(9, 4, 1)))
  want <- list(full + 10, round(full, digits = 1), factor(full, levels = c(9, 4, 1)))
  for (k in seq_along(got)) {
    expect_true(is_compact(got[[k]]), info = k)
    expect_identical(got[[k]], want[[k]], info = k)
  }
  # The issue's own case: the same refusal before and after x is built.
  msg <- map_refusal("gave other values than at those positions of f(pattern)")
  expect_refused(quote(cyclo_map(x, `+`, c(10, 20, 30))), msg)
  invisible(x + 0)
  expect_true(is_expanded(x))
  expect_refused(quote(cyclo_map(x, `+`, c(10, 20, 30))), msg)
})

test_that("check = FALSE gives f of the pattern while x is compact, f(x, ...) otherwise", {
  x <- cyclo(c(1, 4, 9), times = 2, each = 2)
  got <- cyclo_map(x, `+`, c(10, 20, 30), check = FALSE)
  expect_true(is_compact(got))
  expect_identical(got, rep(c(11, 24, 39), times = 2, each = 2))
  expect_identical(cyclo_map(cyclo(c(1, 2, 3), times = 2), cumsum, check = FALSE),
                   rep(c(1, 3, 6), 2))
  plain <- rep(c(1, 4, 9), times = 2, each = 2)
  expect_identical(cyclo_map(plain, `+`, c(10, 20, 30), check = FALSE), plain + c(10, 20, 30))
  expect_refused(quote(cyclo_map(x, sqrt, check = NA)), "cyclo_map: 'check' must be TRUE or FALSE")
})

test_that("a billion ids give their labels, compact and right at the far end", {
  x <- cyclo(1:1000, times = 1e9)
  got <- cyclo_map(x, function(p) p * 2)
  expect_true(is_compact(got))
  expect_identical(length(got), 1e12)
  expect_identical(got[c(1, 1000, 1001, 1e12 - 999, 1e12)], c(2, 2000, 2, 2, 2000))
  labels <- cyclo_map(x, function(p) paste0("id_", p))
  expect_identical(labels[c(1, 1e12)], c("id_1", "id_1000"))
  expect_true(is_compact(x))
})

test_that("two objects of the same counts map together; others give f of the full vectors", {
  for (counts in map_shapes(3)) {
    x <- do.call(cyclo, c(list(c(a = 1, b = 2, c = 3)), counts))
    y <- do.call(cyclo, c(list(c(10L, NA, 30L)), counts))
    got <- cyclo_map(x, `+`, y = y)
    expect_true(is_compact(got), info = deparse(counts))
    want <- do.call(rep, c(list(c(a = 1, b = 2, c = 3)), counts)) +
      do.call(rep, c(list(c(10L, NA, 30L)), counts))
    expect_identical(got, want, info = deparse(counts))
  }
  x <- cyclo(c(1, 2, 3), times = 2, each = 2)
  others <- list(cyclo(c(1, 2, 3), times = 4), cyclo(c(5, 6), times = 6), rep(7, 12))
  for (y in others) expect_identical(cyclo_map(x, `*`, y = y), rep(c(1, 2, 3), 2, each = 2) * y)
  expect_identical(cyclo_map(x, paste, y = x, sep = "-"),
                   paste(rep(1:3, 2, each = 2), rep(1:3, 2, each = 2), sep = "-"))
})

test_that("compact subsets and objects whose names were dropped stay compact", {
  p <- c(a = 1, b = 4, c = 9)
  unnamed <- cyclo(p, times = 2)
  names(unnamed) <- NULL # in place
  cases <- list(rev = list(rev(cyclo(p, times = 4)), rev(rep(p, 4))),
                head = list(head(cyclo(p, times = 1e5), 6), head(rep(p, 1e5), 6)),
                unnamed = list(unnamed, rep(unname(p), 2)))
  for (name in names(cases)) {
    got <- cyclo_map(cases[[name]][[1]], sqrt)
    expect_true(is_compact(got), info = name)
    expect_identical(got, sqrt(cases[[name]][[2]]), info = name)
  }
})

test_that("compact subsets of every class cyclo() keeps compact map compactly", {
  # Such a subset holds its class on itself, over a pattern of none.
  patterns <- list(factor = factor(c("lo", "hi", "lo"), levels = c("lo", "hi")),
                   ordered = factor(c("b", "a", "c"), ordered = TRUE),
                   Date = as.Date("2026-01-01") + c(0, 31, NA),
                   POSIXct = as.POSIXct("2026-01-01", tz = "Asia/Tokyo") + c(0, 3600, 60),
                   difftime = as.difftime(c(1, 2.5, NA), units = "hours"),
                   numeric_version = numeric_version(c("1.2", "1.10", "2.0")),
                   roman = utils::as.roman(c(4, 9, 14)),
                   person = c(utils::person("A", "B"), utils::person("C", "D"),
                              utils::person("E", "F")),
                   bibentry = c(utils::bibentry("Misc", title = "a", author = "x", year = 2000),
                                utils::bibentry("Misc", title = "b", author = "y", year = 2001),
                                utils::bibentry("Misc", title = "c", author = "z", year = 2002)))
  fs <- list(same = function(v) v[seq_along(v)], as.character = as.character)
  for (cl in names(patterns)) {
    x <- cyclo(patterns[[cl]], times = 1e5)
    subsets <- list(rev = rev(x), head = head(x, 6), tail = tail(x, 9))
    for (sub in names(subsets)) {
      v <- subsets[[sub]]
      expect_true(is_compact(v), info = paste(cl, sub))
      for (fn in names(fs)) {
        info <- paste(cl, sub, fn)
        got <- cyclo_map(v, fs[[fn]])
        expect_true(is_compact(got), info = info)
        expect_identical(got, fs[[fn]](v[seq_along(v)]), info = info)
      }
    }
    expect_true(is_compact(x), info = cl)
  }
  # A subset of a factor with contrasts keeps them, which rep() drops: it is
  # its own pattern.
  f <- factor(c("u", "v", "u"))
  contrasts(f) <- contr.sum(2)
  v <- rev(cyclo(f, times = 2))
  expect_identical(cyclo_map(v, function(q) q), v[seq_along(v)])
})

test_that("what is not a compact object with its pattern's attributes is given to f whole", {
  f <- function(v) v * 2
  expanded <- cyclo(c(1, 2, 3), times = 2)
  expanded[1] <- 5
  with_attr <- cyclo(c(1, 2, 3), times = 2)
  attr(with_attr, "note") <- "kept" # in place: x is not shared
  renamed <- cyclo(c(a = 1, b = 2, c = 3), times = 2)
  names(renamed) <- letters[1:6]
  wrapped <- cyclo(c(1, 2, 3), times = 100)
  alias <- wrapped
  names(alias) <- paste0("n", 1:300) # shared: R wraps it
  cases <- list(plain = c(1, 2, 3), expanded = expanded, with_attr = with_attr,
                renamed = renamed, wrapped = alias)
  for (name in names(cases)) {
    x <- cases[[name]]
    want <- f(x[seq_along(x)])
    attributes(want) <- attributes(x)
    expect_identical(cyclo_map(x, f), want, info = name)
  }
  expect_identical(cyclo_map(1:3, function(v, k) v + k, 1L), 2:4)
})

test_that("a result of a class with a rep() method of its own is repeated by it, f run once", {
  registerS3method("rep", "cyclo_test_tagged", function(x, ...) {
    structure(rep(unclass(x), ...), class = "cyclo_test_tagged", tag = "kept")
  })
  tag <- function(v) structure(v * 2, class = "cyclo_test_tagged", tag = "kept")
  xs <- list(`times, each` = cyclo(c(1, 2, 3), times = 2, each = 2),
             runs = cyclo(c(1, 2, 3), times = c(2, 0, 3)),
             cut = cyclo(c(1, 2, 3), each = 2, length.out = 9))
  for (name in names(xs)) {
    x <- xs[[name]]
    expect_identical(cyclo_map(x, tag), tag(x[seq_along(x)]), info = name)
  }
  x <- xs[[1]]
  y <- cyclo(c(10, 20), times = 6)
  expect_identical(cyclo_map(x, function(a, b) tag(a + b), y = y),
                   tag(rep(c(1, 2, 3), times = 2, each = 2) + rep(c(10, 20), times = 6)))
  skip_if_not_installed("grid")
  warned <- 0
  loud <- function(p) {
    warning("once")
    grid::unit(p, "cm")
  }
  got <- withCallingHandlers(cyclo_map(x, loud), warning = function(w) {
    warned <<- warned + 1
    invokeRestart("muffleWarning")
  })
  expect_identical(warned, 1)
  expect_identical(got, grid::unit(rep(c(1, 2, 3), times = 2, each = 2), "cm"))
})

test_that("f of the wrong kind is refused, naming what it returned", {
  x <- cyclo(c(1, 2, 3), times = 2)
  twice <- function(p) c(p, p)
  frame <- function(p) data.frame(p = p)
  local_time <- function(p) as.POSIXlt(as.POSIXct(p, tz = "UTC"))
  cases <- list(
    list(quote(cyclo_map(x, twice)),
         "cyclo_map: 'f' returned 6 values for a pattern of 3; it must return one per pattern element"),
    list(quote(cyclo_map(x, sum)),
         "cyclo_map: 'f' returned 1 value for a pattern of 3; it must return one per pattern element"),
    list(quote(cyclo_map(x, function(p) NULL)),
         "cyclo_map: 'f' returned an object of type 'NULL'; it must return an atomic vector or a list"),
    list(quote(cyclo_map(x, function(p) mean)),
         "cyclo_map: 'f' returned an object of type 'closure'; it must return an atomic vector or a list"),
    list(quote(cyclo_map(x, function(p) as.expression(p))),
         "cyclo_map: 'f' returned an object of type 'expression'; it must return an atomic vector or a list"),
    list(quote(cyclo_map(x, frame)),
         "cyclo_map: 'f' returned a data frame; return one of its columns"),
    list(quote(cyclo_map(x, local_time)),
         "cyclo_map: 'f' returned a POSIXlt date-time; convert it with as.POSIXct() in 'f'")
  )
  for (case in cases) expect_refused(case[[1]], case[[2]])
  expect_error(cyclo_map(x, "no_such_function_here"), "no_such_function_here")
  expect_true(is_compact(x))
})

# Functions that are not element-wise, each with a pattern it must be
# refused on: a cut object, run lengths, a pattern of one element, a plain
# vector (its own pattern).
not_elementwise <- list(
  cumsum = cumsum, cummax = cummax, seq_along = seq_along,
  seq_plus = function(v) seq_along(v) + v, scale = scale, diff = function(v) c(NA, diff(v)),
  rank = rank, duplicated = duplicated, runif = function(v) v + runif(length(v)),
  by_length = function(v) v / length(v), centred = function(v) v - mean(v)
)

test_that("functions that are not element-wise are refused, whatever x's state", {
  xs <- list(cut = function() cyclo(c(3, 1, 2, 5), each = 2, length.out = 7),
             runs = function() cyclo(c(3, 1, 2, 5), times = c(2, 0, 3, 1)),
             plain = function() c(3, 1, 2, 5, 5),
             expanded = function() {
               x <- cyclo(c(3, 1, 2), times = 2)
               invisible(x + 0)
               x
             })
  msg <- map_refusal("gave other values than at those positions of f(pattern)")
  for (xn in names(xs)) {
    for (fn in names(not_elementwise)) {
      x <- xs[[xn]]()
      f <- not_elementwise[[fn]]
      expect_refused(quote(cyclo_map(x, f)), msg)
    }
  }
  # A pattern of one element: order and multiplicities cannot show these,
  # length does.
  one <- cyclo(7, times = 5)
  for (f in not_elementwise[c("seq_along", "seq_plus", "runif", "by_length", "rank", "cumsum")]) {
    expect_refused(quote(cyclo_map(one, f)), msg)
  }
  expect_true(is_compact(one))
  # On a pattern where it cannot be told from an element-wise one, f is
  # right, and passes: cummax of one element, a constant less its mean.
  expect_identical(cyclo_map(one, cummax), rep(7, 5))
  expect_identical(cyclo_map(cyclo(c(2, 2), times = 3), function(v) v - mean(v)), rep(0, 6))
})

# Functions that are not element-wise, by the class of fault that a check
# of order and multiplicities alone lets through, each with objects on
# which f(pattern) repeated would be wrong: short objects, and long ones
# (which the check sees cut down, or through the pattern alone).
not_elementwise_classes <- list(
  extreme = list(
    fs = list(which.max = function(p) seq_along(p) == which.max(p),
              which.min = function(p) seq_along(p) == which.min(p),
              first_max = function(p) cumsum(p == max(p)) == 1 & p == max(p)),
    xs = list(function() cyclo(c(1, 3, 5), times = 2), function() cyclo(c(5, 1, 3), each = 2),
              function() cyclo(c(2, 9, 4, 1), times = 5e3),
              function() cyclo(as.double(c(3:200, 1:2)), times = 40))),
  aggregate_na = list(
    fs = list(mean = function(v) v - mean(v, na.rm = TRUE),
              scale = function(v) as.vector(scale(v)),
              median = function(v) v - stats::median(v, na.rm = TRUE),
              sum = function(v) v / sum(v, na.rm = TRUE)),
    xs = list(function() cyclo(c(NA, NA, 1, 5), times = c(1, 1, 1, 3)),
              function() cyclo(c(NA, 2, NA, 7, 3), times = c(1, 2, 3, 1, 4)),
              function() cyclo(c(NA, NA, 1, 5), times = c(1, 1, 1, 3) * 1e4))),
  last = list(
    fs = list(last = function(p) p - p[length(p)], tail = function(p) p == utils::tail(p, 1)),
    xs = list(function() cyclo(c(3, 0), length.out = 7),
              function() cyclo(c(3, 0, 8), each = 2, length.out = 9),
              function() cyclo(c(3, 0, 8), length.out = 1e5 + 1),
              function() cyclo(c(3, 0, 8), each = 3, length.out = 1e4 + 2))),
  length = list(
    fs = list(mod3 = function(p) if (length(p) %% 3 == 0) p else -p,
              even = function(p) if (length(p) %% 2 == 0) p else -p),
    xs = list(function() cyclo(c(1, 2), times = 3), function() cyclo(c(1, 2, 4), times = 2),
              function() cyclo(c(1, 2, 4, 5, 6), times = 3e3),
              function() cyclo(as.double(1:101), times = 3))),
  weights = list(
    fs = list(share = function(p) p / sum(p), centred = function(p) p - mean(p),
              rank = function(p) rank(p) / length(p)),
    xs = list(function() cyclo(c(-1, 2, 4), times = c(3, 1, 2)),
              function() cyclo(c(-1, 2, 4), times = c(3e5, 1e5, 2e5)),
              function() cyclo(c(5, -5, 1, 2), times = c(1, 1, 6, 0))))
)

test_that("every class of function that is not element-wise is refused where it would be wrong", {
  for (cl in names(not_elementwise_classes)) {
    case <- not_elementwise_classes[[cl]]
    for (fn in names(case$fs)) {
      wrong <- 0
      for (k in seq_along(case$xs)) {
        x <- case$xs[[k]]()
        f <- case$fs[[fn]]
        info <- sprintf("%s, %s, object %d", cl, fn, k)
        want <- suppressWarnings(f(x[seq_along(x)]))
        naive <- suppressWarnings(cyclo_map(x, f, check = FALSE))
        if (identical(naive, want)) next # right here: either answer will do
        wrong <- wrong + 1
        expect_error(cyclo_map(x, f), "is not element-wise on this pattern", info = info)
        expect_true(is_compact(x), info = info)
      }
      expect_gte(wrong, 2) # the fixtures show the fault
    }
  }
})

test_that("element-wise functions pass on every object of those classes", {
  elementwise <- list(times2 = function(p) p * 2, abs = abs, pmax = function(p) pmax(p, 2),
                      is_max = function(p) p == max(p, na.rm = TRUE),
                      by_max = function(p) p / max(p), labels = function(p) paste0("v", p),
                      is.na = is.na, factor = factor, format = format)
  for (cl in names(not_elementwise_classes)) {
    for (k in seq_along(not_elementwise_classes[[cl]]$xs)) {
      x <- not_elementwise_classes[[cl]]$xs[[k]]()
      for (fn in names(elementwise)) {
        got <- cyclo_map(x, elementwise[[fn]])
        info <- sprintf("%s, object %d, %s", cl, k, fn)
        expect_true(is_compact(got), info = info)
        expect_identical(got, elementwise[[fn]](x[seq_along(x)]), info = info)
      }
    }
  }
})

test_that("the check's own call fails f, is quiet, and leaves the random seed alone", {
  x <- cyclo(c(1, 4, 9), times = 2)
  three <- function(v) if (length(v) != 3) stop("three only") else v * 2
  expect_refused(quote(cyclo_map(x, three)),
                 map_refusal("failed (three only)"))
  warned <- 0
  got <- withCallingHandlers(cyclo_map(cyclo(c(-1, 4), times = 2), sqrt),
                             warning = function(w) {
                               warned <<- warned + 1
                               invokeRestart("muffleWarning")
                             })
  expect_identical(warned, 1)
  expect_identical(got, suppressWarnings(sqrt(rep(c(-1, 4), 2))))
  set.seed(3)
  seed <- .Random.seed
  cyclo_map(x, sqrt)
  cyclo_map(1:5, function(v) v + 1L)
  expect_identical(.Random.seed, seed)
})

test_that("f sees only the pattern elements that x shows", {
  # Functions of the whole pattern then agree with f(x): levels, widths, a
  # maximum; and an element left out cannot warn.
  p <- c(a = 3, b = 100, c = -1, d = 2)
  shapes <- list(runs = list(times = c(2, 0, 0, 3)), short = list(each = 2, length.out = 1))
  fs <- list(factor = factor, format = format, by_max = function(v) v / max(v), sqrt = sqrt)
  for (shape in names(shapes)) {
    for (fn in names(fs)) {
      x <- do.call(cyclo, c(list(p), shapes[[shape]]))
      got <- expect_no_warning(cyclo_map(x, fs[[fn]]))
      info <- paste(shape, fn)
      expect_true(is_compact(got), info = info)
      expect_identical(got, fs[[fn]](do.call(rep, c(list(p), shapes[[shape]]))), info = info)
    }
  }
})

test_that("the same call gives the same answer before and after x is built", {
  calls <- list(sqrt = function(x) cyclo_map(x, sqrt),
                labels = function(x) cyclo_map(x, function(p) paste0("v", p)),
                levels = function(x) cyclo_map(x, factor, levels = c(4, 1, 9)),
                cumsum = function(x) cyclo_map(x, cumsum),
                paired = function(x) cyclo_map(x, `+`, c(10, 20, 30)),
                pair = function(x) cyclo_map(x, `-`, y = cyclo(c(1, 2), times = 6)))
  for (name in names(calls)) {
    x <- cyclo(c(1, 4, 9), each = 2, length.out = 12)
    before <- tryCatch(calls[[name]](x), error = conditionMessage)
    expect_true(is_compact(x), info = name)
    invisible(x + 0)
    expect_true(is_expanded(x), info = name)
    after <- tryCatch(calls[[name]](x), error = conditionMessage)
    expect_identical(before, after, info = name)
  }
})

test_that("pairs of any counts give f of the full vectors, compact", {
  px <- c(a = 1, b = 2, c = 3)
  py <- c(10L, NA, 30L, 40L)
  # Each x with each y, all of length 24.
  xs <- list(`times, each` = list(times = 4, each = 2), times = list(times = 8),
             `length.out` = list(each = 5, length.out = 24),
             runs = list(times = c(7, 0, 17)))
  ys <- list(`times, each` = list(times = 3, each = 2), times = list(times = 6),
             `length.out` = list(each = 7, length.out = 24),
             runs = list(times = c(1, 11, 0, 12)))
  for (a in names(xs)) {
    for (b in names(ys)) {
      x <- do.call(cyclo, c(list(px), xs[[a]]))
      y <- do.call(cyclo, c(list(py), ys[[b]]))
      got <- cyclo_map(x, `+`, y = y)
      info <- paste(a, "with", b)
      expect_true(is_compact(got), info = info)
      expect_true(is_compact(x) && is_compact(y), info = info)
      want <- do.call(rep, c(list(px), xs[[a]])) + do.call(rep, c(list(py), ys[[b]]))
      expect_identical(got, want, info = info)
    }
  }
  # y's names where x has none; f's other arguments; not element-wise.
  x <- cyclo(c(1, 2), times = 6)
  y <- cyclo(c(u = 5, v = 6, w = 7), each = 2, times = 2)
  expect_identical(cyclo_map(x, `*`, y = y), rep(c(1, 2), 6) * rep(c(u = 5, v = 6, w = 7), 2, each = 2))
  expect_identical(cyclo_map(x, paste, y = y, sep = ":"),
                   paste(rep(c(1, 2), 6), rep(c(u = 5, v = 6, w = 7), 2, each = 2), sep = ":"))
  expect_refused(quote(cyclo_map(x, function(a, b) cumsum(a) + b, y = y)),
                 map_refusal("gave other values than at those positions of f(pattern)"))
  expect_refused(quote(cyclo_map(x, `+`, y = cyclo(1:3, times = 3))),
                 "cyclo_map: 'x' and 'y' have different lengths (12 and 9); give 'y' as long as 'x'")
  expect_refused(quote(cyclo_map(1:3, `+`, y = 1:2)),
                 "cyclo_map: 'x' and 'y' have different lengths (3 and 2); give 'y' as long as 'x'")
})

test_that("pairs over 10^12 elements stay compact and are right at the far end", {
  x <- cyclo(1:1000, times = 1e9)
  y <- cyclo(as.double(1:999), length.out = 1e12)
  got <- cyclo_map(x, `+`, y = y)
  expect_true(is_compact(got))
  expect_identical(length(got), 1e12)
  i <- c(1, 999, 1000, 999000, 999001, 1e12 - 1, 1e12)
  expect_identical(got[i], as.double(x[i]) + y[i])
  # Runs of other lengths in a common period of 6, repeated 10^9 times: a
  # compact object over one period.
  x <- cyclo(c(1L, 2L), each = 3, times = 1e9)
  y <- cyclo(c(10L, 20L, 30L), each = 2, times = 1e9)
  got <- cyclo_map(x, `+`, y = y)
  expect_true(is_compact(got))
  i <- c(1:12, 6e9 - 5:0)
  expect_identical(got[i], x[i] + y[i])
})

test_that("pairs stay compact while their runs fit the budget, and are refused beyond it", {
  # 1021 * 1031 elements in a common period, repeated.
  x <- cyclo(1:1021, length.out = 3.3e6)
  y <- cyclo(1:1031, length.out = 3.3e6)
  got <- cyclo_map(x, `-`, y = y)
  expect_true(is_compact(got))
  expect_identical(got, rep_len(1:1021, 3.3e6) - rep_len(1:1031, 3.3e6))
  # Beyond it, refused before anything is built: the common period, or the
  # runs along the whole length.
  x <- cyclo(1:4093, length.out = 1e10)
  y <- cyclo(1:4091, length.out = 1e10)
  expect_refused(quote(cyclo_map(x, `-`, y = y)), paste0(
    "cyclo_map: 'x' and 'y' repeat together only every 16,744,463 elements (their common ",
    "period), in more than 2,796,202 runs, more than fit in 64 MB; their full vectors would ",
    "take 80.0 GB. To build them, call f(x[], y[])"))
  x <- cyclo(c(1, 2, 3), times = c(1e9, 1e9, 1e9))
  y <- cyclo(as.double(1:1e6), times = 3e3)
  expect_refused(quote(cyclo_map(x, `+`, y = y)), paste0(
    "cyclo_map: 'x' and 'y' read their patterns together along their whole length, in more ",
    "than 2,097,152 runs, more than fit in 64 MB; their full vectors would take 48.0 GB. To ",
    "build them, call f(x[], y[])"))
  expect_true(is_compact(x) && is_compact(y))
  # Full vectors that fit in it are built, as they would be.
  x <- cyclo(as.double(1:3e6), times = c(rep(1, 3e6 - 1), 2))
  y <- cyclo(c(1, 2, 3), length.out = 3e6 + 1)
  expect_identical(cyclo_map(x, `-`, y = y), x[seq_along(x)] - y[seq_along(y)])
})
