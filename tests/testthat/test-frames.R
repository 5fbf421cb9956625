# cyclo_grid() against expand.grid(), cyclo_rows() against the rows of x at
# the repeated index. Each column's state is read before identical(), which
# takes its data pointer.

# The state of each column: "compact", "expanded", or "plain" (a vector the
# package did not make).
col_states <- function(df) {
  vapply(df, function(v) if (is.null(cyclo_info(v))) "plain" else cyclo_info(v)$state, "",
         USE.NAMES = FALSE)
}

lt <- as.POSIXlt(c("2026-01-01 10:00", "2026-06-01 12:00"), tz = "UTC")
with_contrasts <- factor(c("p", "q"))
contrasts(with_contrasts) <- contr.sum(2)

test_that("cyclo_grid() is expand.grid(), with every column it can hold compact", {
  c2 <- c("compact", "compact")
  cases <- list(
    list(args = list(1:3, c(2.5, NA)), states = c2),
    list(args = list(a = c(u = 1, v = 2), c("x", NA, "x"), b = c(TRUE, FALSE)),
         states = rep("compact", 3)),
    list(args = list(a = c("x", "y"), b = 3:4, stringsAsFactors = FALSE), states = c2),
    list(args = list(a = 1:2, b = c(1i, NA), c = as.raw(1:3), KEEP.OUT.ATTRS = FALSE),
         states = rep("compact", 3)),
    list(args = list(list(a = 1:2, b = c("lo", "hi"))), states = c2),
    list(args = list(data.frame(a = 1:2, b = c("u", "v"))), states = c2),
    list(args = list(f = factor(c("lo", "hi"), levels = c("hi", "lo")),
                     d = as.Date("2026-01-01") + 0:2), states = c2),
    list(args = list(t = as.POSIXct("2026-01-01", tz = "Asia/Tokyo") + c(0, 3600),
                     u = as.difftime(c(1, 5), units = "mins")), states = c2),
    list(args = list(m = matrix(1:4, 2), l = list(1, "b", NULL)), states = c2),
    # Columns long enough that R would wrap a shared one to set attributes.
    list(args = list(f = factor(letters), t = as.POSIXct("2026-01-01", tz = "UTC") + 0:4),
         states = c2),
    # `[` keeps what rep() drops: built as expand.grid() builds them.
    list(args = list(lt = lt, i = I(1:2), 1:2), states = c("plain", "plain", "compact")),
    list(args = list(a = array(1:3, dimnames = list(c("x", "y", "z"))), f = with_contrasts),
         states = c("plain", "plain")),
    # No row, no column.
    list(args = list(a = integer(0), b = 1:3), states = c("plain", "plain")),
    list(args = list(a = 1:2, b = NULL, c = 3:4), states = rep("plain", 3)),
    list(args = list(), states = character()),
    list(args = list(list()), states = character())
  )
  for (case in cases) {
    info <- deparse(case$args)
    g <- do.call(cyclo_grid, case$args)
    expect_identical(col_states(g), case$states, info = info)
    want <- do.call(expand.grid, case$args)
    expect_identical(g, want, info = info)
    # Byte for byte: attributes in base R's order, for caches keyed on a hash.
    expect_identical(serialize(g, NULL), serialize(want, NULL), info = info)
  }
})

test_that("a grid of a billion rows is held in kilobytes and answers from its patterns", {
  used <- vector_bytes_used(g <- cyclo_grid(a = as.double(1:1000), b = 1:1000, c = 1:1000))
  expect_lt(used, 1e6)
  expect_identical(nrow(g), 1e9L)
  expect_identical(sum(g$a), 5.005e11)
  expect_identical(max(g$c), 1000L)
  expect_identical(g[c(1, 1e9), "c"], c(1L, 1000L))
  expect_identical(unclass(head(g, 3))[1:3], list(a = c(1, 2, 3), b = rep(1L, 3), c = rep(1L, 3)))
  expect_identical(col_states(g), rep("compact", 3))
})

rows_oracle <- function(x, ...) {
  r <- x[rep(seq_len(nrow(x)), ...), , drop = FALSE]
  row.names(r) <- NULL
  r
}

# What f gives, with the messages of the warnings it raised.
warned <- function(f) {
  w <- character()
  value <- withCallingHandlers(f(), warning = function(c) {
    w <<- c(w, conditionMessage(c))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = w)
}

rows_fixture <- function() {
  d <- data.frame(n = c(1.5, 2, NA), i = 3:1, s = c("x", NA, "z"), f = factor(c("u", "v", "u")),
                  dt = as.Date("2026-01-01") + 0:2, row.names = c("r1", "r2", "r3"))
  d$t <- as.POSIXct("2026-01-01", tz = "UTC") + c(0, 60, NA)
  d$l <- list(1, "a", NULL)
  d$m <- matrix(1:6, 3)
  d$ai <- I(c("p", "q", "r"))
  d$fc <- factor(c("p", "q", "p"))
  contrasts(d$fc) <- contr.sum(2)
  attr(d, "note") <- "kept"
  d
}
# The atomic columns are held compact; the list, matrix, AsIs and
# contrasts ones are subset as `[` subsets them.
rows_states <- c(rep("compact", 6), rep("plain", 4))

row_counts <- list(
  list(), list(times = 2), list(each = 2), list(times = 2, each = 3), list(3, 5),
  list(times = c(2, 0, 1)), list(times = c(1, 2, 0, 1, 1, 1), each = 2), list(length.out = 7),
  list(length.out = 2, each = 2), list(each = c(2, 3)), list(times = 0), list(each = 0),
  list(length.out = 0)
)

test_that("cyclo_rows() is the rows at the repeated index, with the same warnings", {
  d <- rows_fixture()
  shapes <- list(rows = d, `no row` = d[0, ], `no column` = d[, 0], subclass =
                   structure(d, class = c("mine", "data.frame")))
  for (shape in names(shapes)) {
    x <- shapes[[shape]]
    for (counts in row_counts) {
      info <- paste(shape, deparse(counts))
      got <- warned(function() do.call(cyclo_rows, c(list(x), counts)))
      want <- warned(function() do.call(rows_oracle, c(list(x), counts)))
      empty <- nrow(x) == 0 || nrow(got$value) == 0 # base R's result, as it is
      states <- if (empty) rep("plain", ncol(x)) else rows_states[seq_len(ncol(x))]
      expect_identical(col_states(got$value), states, info = info)
      expect_identical(got$value, want$value, info = info)
      expect_identical(serialize(got$value, NULL), serialize(want$value, NULL), info = info)
      expect_identical(got$warnings, want$warnings, info = info)
    }
  }
})

test_that("frequency weights give the individual records, compact", {
  d <- as.data.frame(UCBAdmissions)
  r <- cyclo_rows(d[, 1:3], times = d$Freq)
  expect_identical(col_states(r), rep("compact", 3))
  expect_identical(nrow(r), 4526L)
  expect_identical(r, rows_oracle(d[, 1:3], times = d$Freq))
  expect_identical(serialize(r, NULL), serialize(rows_oracle(d[, 1:3], times = d$Freq), NULL))
})

test_that("a data frame class with its own `[` is subset by it", {
  `[.tagged` <- function(x, i, j, drop) {
    r <- NextMethod()
    attr(r, "tag") <- "own"
    r
  }
  registerS3method("[", "tagged", `[.tagged`)
  x <- structure(data.frame(a = 1:2, b = c("u", "v")), class = c("tagged", "data.frame"))
  r <- cyclo_rows(x, times = 2)
  expect_identical(attr(r, "tag"), "own")
  expect_identical(r, rows_oracle(x, times = 2))
})

test_that("refusals name the user's call, and a grid too large allocates nothing", {
  d <- data.frame(a = 1:3)
  cases <- list(
    list(quote(cyclo_grid(1:1e5, b = 1:1e5)),
         "cyclo_grid: the grid would have 10,000,000,000 rows, more than a data frame can hold (2,147,483,647)"),
    list(quote(cyclo_grid(list(1:2^16, 1:2^15))),
         "cyclo_grid: the grid would have 2,147,483,648 rows, more than a data frame can hold (2,147,483,647)"),
    list(quote(cyclo_rows(d, times = 1e9)),
         "cyclo_rows: the result would have 3,000,000,000 rows, more than a data frame can hold (2,147,483,647)"),
    list(quote(cyclo_rows(1:3, times = 2)),
         "cyclo_rows: 'x' must be a data frame; cyclo() repeats a vector"),
    list(quote(cyclo_rows(list(a = 1:3))),
         "cyclo_rows: 'x' must be a data frame; cyclo() repeats a vector"),
    list(quote(cyclo_rows(d, times = -1)), "make_cyclo: 'times' must be a positive integer"),
    list(quote(cyclo_rows(d, times = 1:2)),
         "make_cyclo_runs: 'times' must hold one count for each element of rep(x, each = each)")
  )
  for (case in cases) expect_refused(case[[1]], case[[2]])
  expect_lt(vector_bytes_used(try(cyclo_grid(1:1e5, 1:1e5, 1:1e5), silent = TRUE)), 1e6)
})

# What users do next, on the compact grid and on expand.grid()'s: the same
# result, and which columns stay compact (as ?cyclo_grid states).
test_that("what users do next gives base R's results; these keep the columns compact", {
  args <- list(a = as.double(1:40), b = 1:5, f = c("lo", "mid", "hi"))
  plain <- do.call(expand.grid, args)
  # print() formats the first max.print / ncol rows alone when there are
  # more, and all of a shorter data frame, which builds its numeric columns.
  print_cut <- function(g) {
    op <- options(max.print = 90)
    on.exit(options(op))
    capture.output(print(g))
  }
  kept <- list(
    `print, cut` = print_cut,
    head = head,
    nrow = nrow,
    sum = function(g) sum(g$a),
    summary = summary,
    table = function(g) table(g$b, g$f),
    split = function(g) split(g, g$f),
    `aggregate(a ~ f)` = function(g) aggregate(a ~ f, data = g, FUN = mean),
    `g[i, ]` = function(g) g[c(1, 77, 600), ],
    `with(sum)` = function(g) with(g, sum(a)),
    cyclo_map = function(g) cyclo_map(g$a, function(p) p * 2)
  )
  built <- list(
    print = function(g) capture.output(print(g)),
    `split(a, f)` = function(g) split(g$a, g$f),
    `aggregate(by =)` = function(g) aggregate(g["a"], by = g["f"], FUN = mean),
    subset = function(g) subset(g, a < 3 & f == "mid"),
    `with(tapply)` = function(g) with(g, tapply(a, f, mean))
  )
  for (op in names(c(kept, built))) {
    f <- c(kept, built)[[op]]
    g <- do.call(cyclo_grid, args)
    got <- f(g)
    if (op %in% names(kept)) expect_identical(col_states(g), rep("compact", 3), info = op)
    if (op == "cyclo_map") expect_true(is_compact(got))
    expect_identical(got, f(plain), info = op)
  }
})

test_that("what users do next on repeated rows gives base R's results", {
  d <- as.data.frame(UCBAdmissions)
  plain <- rows_oracle(d, times = d$Freq)
  ops <- list(head = head, nrow = nrow, sum = function(r) sum(r$Freq),
              table = function(r) table(r$Admit, r$Gender), `r[i, ]` = function(r) r[c(1, 4526), ])
  for (op in names(ops)) {
    r <- cyclo_rows(d, times = d$Freq)
    got <- ops[[op]](r)
    expect_identical(col_states(r), rep("compact", 4), info = op)
    expect_identical(got, ops[[op]](plain), info = op)
  }
})
