# cyclo_map(x, f): f over the pattern, repeated with x's counts. The oracle
# is f of the plain rep() result.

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

test_that("the extra arguments go to f as they are", {
  x <- cyclo(c(1, 2, 3), times = 4)
  got <- cyclo_map(x, `+`, c(10, 20, 30))
  expect_true(is_compact(got))
  expect_identical(got, rep(c(11, 22, 33), 4))
  expect_identical(cyclo_map(cyclo(c(1.25, 2.5), each = 2), "round", digits = 1),
                   round(rep(c(1.25, 2.5), each = 2), digits = 1))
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

test_that("two objects of the same counts map together, others as full vectors", {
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
