df_msg <- "'x' is a data frame; repeat its columns instead"
lt_msg <- "'x' is a POSIXlt date-time; convert it with as.POSIXct() first"

test_that("data frames and POSIXlt are refused before any count is checked", {
  tbl <- structure(list(a = 1:2), class = c("tbl_df", "tbl", "data.frame"), row.names = 1:2)
  lt <- as.POSIXlt(c("2026-01-01 10:00", "2026-06-01 12:00"), tz = "UTC")
  cases <- list(
    list(quote(cyclo(data.frame(a = 1:2), times = 2)), df_msg),
    list(quote(cyclo(tbl, times = 0)), df_msg),
    list(quote(cyclo_real(data.frame(a = c(1, 2)))), df_msg),
    list(quote(cyclo(lt, each = -1)), lt_msg),
    list(quote(cyclo_real(lt, times = 2)), lt_msg)
  )
  for (case in cases) expect_refused(case[[1]], case[[2]])
})

test_that("atomic classed vectors read as rep() and stay compact", {
  d <- as.Date("2026-03-01") + 0:2
  ct <- as.POSIXct(c("2026-01-01 12:00", "2026-07-01 08:30"), tz = "Asia/Tokyo")
  dt <- as.difftime(c(1.5, 90), units = "mins")
  f <- factor(c("lo", "hi", "lo"), levels = c("lo", "hi"))
  o <- factor(c("b", "a"), levels = c("b", "a"), ordered = TRUE)
  for (p in list(d, ct, dt, f, o)) {
    x <- cyclo(p, times = 3, each = 2)
    y <- rep(p, times = 3, each = 2)
    info <- class(p)[1]
    expect_true(is_compact(x), info = info)
    expect_identical(class(x), class(y), info = info)
    expect_identical(x[seq_along(y)], y, info = info)
    expect_identical(format(x), format(y), info = info)
    expect_identical(x, y, info = info)
  }
})

test_that("a difftime keeps its units, so it prints and computes as one", {
  dt <- as.difftime(c(1, 2), units = "hours")
  for (x in list(cyclo(dt, times = 2), cyclo_real(dt, times = 2))) {
    expect_identical(units(x), "hours")
    expect_true(is_compact(x))
    expect_identical(capture.output(print(x)), capture.output(print(rep(dt, 2))))
    expect_identical(as.numeric(x, units = "mins"), c(60, 120, 60, 120))
    expect_identical(x + as.difftime(30, units = "mins"),
                     rep(dt, 2) + as.difftime(30, units = "mins"))
  }
  expect_null(attr(cyclo(c(1, 2), times = 2), "units"))
})

test_that("a POSIXct keeps its time zone, so it shows the same times", {
  ct <- as.POSIXct(c("2026-01-01 12:00", "2026-07-01 08:30"), tz = "Pacific/Auckland")
  bare <- .POSIXct(c(0, 3600)) # no tzone attribute at all
  for (p in list(ct, bare)) {
    for (x in list(cyclo(p, times = 2), cyclo_real(p, times = 2))) {
      y <- rep(p, 2)
      expect_identical(attr(x, "tzone"), attr(y, "tzone"))
      expect_true(is_compact(x))
      expect_identical(format(x), format(y))
      expect_identical(x, y)
    }
  }
  expect_null(attr(cyclo(c(1, 2), times = 2), "tzone"))
})

# Every message the functions can raise, as it appears on the help page;
# TYPE, N and M stand for the parts that vary.
test_that("every error and warning message is documented on the help page", {
  rd <- tools::Rd_db("ostina")[["cyclo.Rd"]]
  help_text <- gsub("\\s+", " ", paste(as.character(rd), collapse = ""))
  as_regex <- function(doc) {
    r <- gsub("([][().*+?^$|{}\\\\])", "\\\\\\1", doc, perl = TRUE)
    gsub("\\b(TYPE|N|M)\\b", ".+", r, perl = TRUE)
  }
  cases <- list(
    list(quote(cyclo(data.frame(a = 1))), df_msg),
    list(quote(cyclo(as.POSIXlt("2026-01-01"))), lt_msg),
    list(quote(cyclo_real(1:3)), "make_rep_real: parent must be a numeric (double) vector"),
    list(quote(cyclo(1, times = -1)), "make_cyclo: 'times' must be a positive integer"),
    list(quote(cyclo(1, each = -1)), "make_cyclo: 'each' must be a positive integer"),
    list(quote(cyclo(sum)), "make_cyclo: unsupported type 'TYPE'"),
    list(quote(cyclo(1, times = 2^26 + 1, each = 2^26)),
         "make_cyclo: result would exceed the maximum vector length"),
    list(quote(cyclo(1:2, times = c(1, 2, 3))),
         "make_cyclo_runs: 'times' must hold one count for each element of rep(x, each = each)"),
    list(quote(cyclo(1:2, times = c(1, NA))),
         "make_cyclo_runs: 'times' must hold counts >= 0, not NA or infinite"),
    list(quote(cyclo(1:2, times = c(2^52, 1))),
         "make_cyclo_runs: result would exceed the maximum vector length"),
    list(quote(cyclo(1:2, times = c(1, 2), each = -1)),
         "make_cyclo_runs: 'each' must be a positive integer"),
    list(quote(cyclo(sum, times = c(1, 2))), "make_cyclo_runs: unsupported type 'TYPE'"),
    list(quote(cyclo(1, length.out = -1)),
         "make_cyclo_len: 'length.out' must be one finite number >= 0"),
    list(quote(cyclo(1, each = 0, length.out = 2)),
         "make_cyclo_len: 'each' must be a positive integer"),
    list(quote(cyclo(sum, length.out = 2)), "make_cyclo_len: unsupported type 'TYPE'"),
    list(quote(cyclo(1, length.out = 2^53)),
         "make_cyclo_len: result would exceed the maximum vector length")
  )
  for (case in cases) {
    cnd <- tryCatch(eval(case[[1]]), condition = identity)
    info <- deparse(case[[1]])
    expect_s3_class(cnd, "condition")
    expect_match(conditionMessage(cnd), paste0("^", as_regex(case[[2]]), "$"), info = info)
    expect_true(grepl(case[[length(case)]], help_text, fixed = TRUE), info = info)
    # errors name the user's call, not a helper inside the package
    if (inherits(cnd, "error")) expect_identical(conditionCall(cnd), case[[1]], info = info)
  }
})

test_that("R code's type table is the library's", {
  # the types served and their element sizes, as src/cyclo.h holds them
  expect_identical(ostina:::type_bytes[names(.Call(ostina:::class_types))],
                   .Call(ostina:::class_types))
  expect_setequal(names(ostina:::type_bytes), names(.Call(ostina:::class_types)))
  expect_setequal(ostina:::served_types, c(names(.Call(ostina:::class_types)), "NULL"))
})
