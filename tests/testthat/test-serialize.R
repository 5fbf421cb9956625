# options(ostina.serialize = "compact"): objects travel as their pattern and
# counts, and come back compact. Without it, and in format version 2, they
# travel as ordinary vectors.

round_trip <- function(x, ...) unserialize(serialize(x, NULL, ...))

serialize_cases <- function() {
  named <- lapply(parents, function(p) setNames(p, paste0("n", seq_along(p))))
  c(lapply(parents, cyclo, times = 3, each = 2),
    lapply(named, cyclo, times = 2),
    lapply(named, cyclo, each = 2, length.out = 7),
    lapply(named, function(p) cyclo(p, times = rep_len(c(2, 0, 3), length(p)))),
    list(factor = cyclo(factor(c("u", "v", "u")), times = 2, each = 2),
         Date = cyclo(as.Date("2026-01-01") + 0:2, times = 2),
         POSIXct = cyclo(as.POSIXct("2026-06-01 12:00", tz = "Asia/Tokyo") + 0:1, each = 3),
         difftime = cyclo(as.difftime(c(1, 90), units = "mins"), 2),
         empty_cut = cyclo(character(0), length.out = 3),
         zero = cyclo(c(a = 1, b = 2), times = 0),
         nested = with_compact_parents(cyclo(cyclo(c(x = 1L, y = 2L), times = 1e5), each = 2)),
         wide = cyclo(c(1.5, -2), times = 1e10))
  )
}

test_that("every kind of object round-trips compact and identical()", {
  with_compact_serialization({
    for (name in names(serialize_cases())) {
      x <- serialize_cases()[[name]]
      y <- round_trip(x)
      expect_true(is_compact(x), info = name)
      expect_true(is_compact(y), info = name)
      if (!is.null(names(x))) expect_true(is_compact(names(y)), info = name)
      expect_identical(cyclo_info(y)[-7], cyclo_info(x)[-7], info = name) # all but bytes
      n <- length(x)
      at <- unique(c(1, 2, n - 1, n))[seq_len(min(n, 4))]
      expect_identical(y[at], x[at], info = name)
      if (n < 1e6) expect_identical(y, x, info = name)
    }
  })
})

test_that("without the option, or in format version 2, objects travel as ordinary vectors", {
  x <- cyclo(c(a = 1, b = 2, c = 3), times = 2)
  with_compact_serialization({
    y <- round_trip(x, version = 2)
    expect_null(cyclo_info(y))
    expect_identical(y, rep(c(a = 1, b = 2, c = 3), times = 2))
  })
  for (value in list(NULL, "full", TRUE, c("compact", "compact"))) {
    op <- options(ostina.serialize = value)
    s <- cyclo(c("u", "v"), times = 2) # a character object is written without being built
    y <- suppressWarnings(round_trip(s)) # a value of neither kind warns (test-options.R)
    options(op)
    expect_null(cyclo_info(y), info = deparse1(value))
    expect_identical(y, rep(c("u", "v"), times = 2), info = deparse1(value))
    expect_true(is_compact(s), info = deparse1(value))
  }
  # an expanded object is written in full, option or not
  e <- cyclo(c(1, 2), times = 3)
  e[1] <- 9
  with_compact_serialization(expect_null(cyclo_info(round_trip(e))))
})

test_that("writing a compact object never builds it, and the stream is small", {
  x <- cyclo(as.double(1:1000), times = 1e5)
  with_compact_serialization({
    used <- vector_bytes_used(s <- serialize(x, NULL))
  })
  expect_lt(length(s), 16 * 1024)
  expect_lt(used, 1e6)
  expect_true(is_compact(x))
  big <- cyclo(c(2.5, -1, 4), each = 2^40, length.out = 2^41)
  used <- vector_bytes_used(with_compact_serialization(y <- round_trip(big)))
  expect_lt(used, 1e6)
  expect_identical(y[c(1, 2^40 + 1, 2^41)], c(2.5, -1, -1))
  expect_identical(sum(y), sum(big))
  expect_true(is_compact(y))
})

test_that("a stream built by hand reads as the object it describes", {
  x <- unserialize(stream_of("cyclo_real", list(c(1.5, 2), 3L, 2L)))
  expect_true(is_compact(x))
  expect_identical(x[1:12], rep(c(1.5, 2), times = 3, each = 2))
  y <- unserialize(stream_of("cyclo_str", list(c("a", "b"), NA_integer_, 2L, 3), type = 16L))
  expect_identical(y[1:3], c("a", "a", "b"))
  z <- unserialize(stream_of("cyclo_int", list(c(1L, 2L, 3L), 1L, 1L, 6, c(1, 1, 6)), type = 13L))
  expect_identical(z[1:6], c(1L, 3L, 3L, 3L, 3L, 3L))
  # written in places: whole periods, and cut to a length (too small for a
  # view, so built, with the written values in place)
  w <- unserialize(stream_of("cyclo_real", list(c(1, 2), 4L, 1L, NULL, NULL,
                                                list(c(1, 5), c(2, 1), c(9, 8, 7)))))
  expect_identical(w, c(1, 9, 8, 2, 1, 7, 1, 2))
  w <- unserialize(stream_of("cyclo_real", list(c(1, 2), NA_integer_, 2L, 5, NULL,
                                                list(4, 1, -1))))
  expect_identical(w, c(1, 1, 2, 2, -1))
})

test_that("the writer gives the states that streams built by hand hold", {
  # the state's layout is the file format: whole periods, cut, run lengths
  written <- function(x) with_compact_serialization(serialize(x, NULL, version = 3))
  expect_identical(written(cyclo(c(1.5, 2), times = 3, each = 2)),
                   stream_of("cyclo_real", list(c(1.5, 2), 3L, 2L)))
  expect_identical(written(cyclo(c("a", "b"), each = 2, length.out = 3)),
                   stream_of("cyclo_str", list(c("a", "b"), NA_integer_, 2L, 3), type = 16L))
  expect_identical(written(cyclo(c(1L, 2L, 3L), times = c(1, 0, 5))),
                   stream_of("cyclo_int", list(c(1L, 2L, 3L), 1L, 1L, 6, c(1, 1, 6)), type = 13L))
})

test_that("every malformed field is refused with an error naming the class and field", {
  field <- function(msg) paste0("malformed state for class 'cyclo_real': ", msg)
  count <- "must be one whole number from 1 to 2^52"
  # The state of c(1, 2) four times (or cut to `length`), written at `patch`.
  written <- function(patch, length = NULL, times = if (is.null(length)) 4L else NA_integer_,
                      ends = NULL) {
    list(c(1, 2), times, 1L, length, ends, patch)
  }
  stretches_of <- "'written' starts and lengths must be double vectors of one length, not empty"
  within <- "'written' stretches must be whole numbers, in order, apart and within the length"
  cases <- list(
    list(1:3, "it must be a list of 3 to 6 elements"),
    list(list(1, 1L), "it must be a list of 3 to 6 elements"),
    list(list(1, 1L, 1L, 1, 1, 1, 1), "it must be a list of 3 to 6 elements"),
    list(list("a", 1L, 1L), "'pattern' must be a double vector"),
    list(list(1:2, 1L, 1L), "'pattern' must be a double vector"),
    list(list(NULL, 1L, 1L), "'pattern' must be a double vector"),
    list(list(1, "2", 1L), paste("'times'", count)),
    list(list(1, c(2L, 3L), 1L), paste("'times'", count)),
    list(list(1, 0L, 1L), paste("'times'", count)),
    list(list(1, NA_integer_, 1L), paste("'times'", count)),
    list(list(1, -2, 1L), paste("'times'", count)),
    list(list(1, 2.5, 1L), paste("'times'", count)),
    list(list(1, Inf, 1L), paste("'times'", count)),
    list(list(1, NULL, 1L), paste("'times'", count)),
    list(list(1, 1L, 0), paste("'each'", count)),
    list(list(1, 1L, NULL), paste("'each'", count)),
    list(list(1, 1L, NaN), paste("'each'", count)),
    list(list(1, 1L, 2^53), paste("'each'", count)),
    list(list(c(1, 2), 2^52, 1L), "'pattern', 'times' and 'each' give more than 2^52 elements"),
    list(list(1, 2L, 1L, 5), "'times' must be NA for an object cut to a length"),
    list(list(1, NA_integer_, 0L, 5), paste("'each'", count)),
    list(list(1, NA_integer_, 1L, -1), "'length' must be one double, a whole number from 0 to 2^52"),
    list(list(1, NA_integer_, 1L, NULL), "'length' must be one double, a whole number from 0 to 2^52"),
    list(list(1, NA_integer_, 1L, 2^53), "'length' must be one double, a whole number from 0 to 2^52"),
    list(list(1, NA_integer_, 1L, 2.5), "'length' must be one double, a whole number from 0 to 2^52"),
    list(list(1, NA_integer_, 1L, 5L), "'length' must be one double, a whole number from 0 to 2^52"),
    list(list(1, NA_integer_, 1L, c(5, 6)), "'length' must be one double, a whole number from 0 to 2^52"),
    list(list(numeric(0), NA_integer_, 1L, 5), "'length' must be 0 for an empty 'pattern'"),
    list(list(c(1, 2), 2L, 1L, 3, c(1, 3)), "'times' and 'each' must be 1 for run lengths"),
    list(list(c(1, 2), NULL, 1L, 3, c(1, 3)), "'times' and 'each' must be 1 for run lengths"),
    list(list(c(1, 2), 1L, 1L, 3, NULL),
         "'run ends' must be a double vector with one element for each of the pattern"),
    list(list(c(1, 2), 1L, 1L, NaN, c(1, 3)), "'length' must be one double, a whole number from 0 to 2^52"),
    list(list(c(1, 2), 1L, 1L, 3, c(1L, 3L)),
         "'run ends' must be a double vector with one element for each of the pattern"),
    list(list(c(1, 2), 1L, 1L, 3, 3), "'run ends' must be a double vector with one element for each of the pattern"),
    list(list(c(1, 2), 1L, 1L, 3, c(2, 1)), "'run ends' must be whole numbers that never go down"),
    list(list(c(1, 2), 1L, 1L, 3, c(-1, 3)), "'run ends' must be whole numbers that never go down"),
    list(list(c(1, 2), 1L, 1L, 3, c(1.5, 3)), "'run ends' must be whole numbers that never go down"),
    list(list(c(1, 2), 1L, 1L, 3, c(NA, 3)), "'run ends' must be whole numbers that never go down"),
    list(list(c(1, 2), 1L, 1L, 4, c(1, 3)), "the last of the 'run ends' must be the 'length'"),
    # a view written in places: its stretches and their values
    list(written(c(0, 1)), "'written' must be a list of starts, lengths and values"),
    # the writer leaves the sixth element out for no writes: NULL there is damage
    list(written(NULL), "'written' must be a list of starts, lengths and values"),
    list(written(NULL, length = 5), "'written' must be a list of starts, lengths and values"),
    list(written(list(0, 1)), "'written' must be a list of starts, lengths and values"),
    list(written(list(0L, 1, 5)), stretches_of),
    list(written(list(0, 1L, 5)), stretches_of),
    list(written(list(numeric(0), numeric(0), numeric(0))), stretches_of),
    list(written(list(c(0, 2), 1, c(5, 6))), stretches_of),
    list(written(list(0, 1, 5L)), "'written' values must be a double vector"),
    list(written(list(0, 1, NULL)), "'written' values must be a double vector"),
    list(written(list(-1, 1, 5)), within),
    list(written(list(0, 0, numeric(0))), within),
    list(written(list(0.5, 1, 5)), within),
    list(written(list(NA_real_, 1, 5)), within),
    list(written(list(0, NaN, 5)), within),
    list(written(list(7, 2, c(5, 6))), within),
    list(written(list(2^60, 1, 5)), within),
    list(written(list(c(2, 0), c(1, 1), c(5, 6))), within),
    list(written(list(c(0, 1), c(2, 1), c(5, 6, 7))), within),
    list(written(list(0, 2, 5)), "'written' values must have one element for each written position"),
    list(written(list(0, 1, c(5, 6))), "'written' values must have one element for each written position"),
    # run lengths written in places
    list(written(list(0, 1, 5), length = 3, times = 1L, ends = c(1, 2)),
         "the last of the 'run ends' must be the 'length'"),
    list(written(list(3, 1, 5), length = 3, times = 1L, ends = c(1, 3)), within),
    list(written(list(0, 1, 5), length = 3, ends = c(1, 3)),
         "'times' and 'each' must be 1 for run lengths"),
    list(written(list(5, 1, 9), length = 5), within),
    list(written(list(0, 1, 9), length = 5, times = 2L), "'times' must be NA for an object cut to a length"),
    list(written(list(0, 1, 9), times = 0L), paste("'times'", count))
  )
  for (case in cases) {
    err <- tryCatch(unserialize(stream_of("cyclo_real", case[[1]])), error = identity)
    info <- deparse1(case[[1]])
    expect_s3_class(err, "error")
    expect_identical(conditionMessage(err), paste0("cyclo_Unserialize: ", field(case[[2]])),
                     info = info)
  }
  # a stream that names another type for the class: R warns, the pattern is refused
  expect_warning(
    expect_error(unserialize(stream_of("cyclo_real", list("a", 1L, 1L), type = 16L)),
                 "'pattern' must be a double vector", fixed = TRUE),
    "registered class has type double", fixed = TRUE)
})

test_that("a PSOCK cluster receives compact objects, computes on them and sends them back", {
  cl <- tryCatch(parallel::makePSOCKcluster(2), error = function(e) NULL)
  skip_if(is.null(cl), "a PSOCK cluster cannot start here")
  on.exit(parallel::stopCluster(cl))
  # the workers find this package where this session does
  parallel::clusterCall(cl, function(paths) invisible(.libPaths(paths)), .libPaths())
  x <- cyclo(as.double(1:1000), times = 1e5)
  with_compact_serialization({
    parallel::clusterExport(cl, "x", envir = environment())
    expect_true(is_compact(x))
    got <- parallel::clusterEvalQ(cl, list(state = ostina::cyclo_info(x)$state, n = length(x),
                                           last = x[[length(x)]], sum = sum(x)))
    parallel::clusterEvalQ(cl, options(ostina.serialize = "compact"))
    back <- parallel::clusterEvalQ(cl, ostina::cyclo(c(a = 1L, b = 2L), times = 5e7))
  })
  for (w in got) {
    expect_identical(w, list(state = "compact", n = as.integer(1e8), last = 1000, sum = sum(x)))
  }
  for (b in back) {
    expect_true(is_compact(b))
    expect_identical(b[c(1, 1e8)], c(a = 1L, b = 2L))
  }
  # without the option, the worker's result comes back in full
  plain <- parallel::clusterEvalQ(cl[1], {
    options(ostina.serialize = NULL)
    ostina::cyclo(1:3, times = 2)
  })[[1]]
  expect_null(cyclo_info(plain))
  expect_identical(plain, rep(1:3, times = 2))
})

test_that("a future multisession plan receives compact globals and sends compact results back", {
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
  old <- future::plan("list")
  on.exit(future::plan(old), add = TRUE)
  # the workers find this package where this session does, and write
  # compact objects back; future may size a compact global by its full
  # length (object.size()), above its default limit
  started <- tryCatch({
    future::plan(future::multisession, workers = 2, rscript_libs = .libPaths(),
                 rscript_startup = quote(options(ostina.serialize = "compact")))
    isTRUE(future::value(future::future(TRUE)))
  }, error = function(e) FALSE)
  skip_if_not(started, "a future multisession plan cannot start here")
  op <- options(future.globals.maxSize = Inf)
  on.exit(options(op), add = TRUE)
  x <- cyclo(as.double(1:1000), times = 1e5)
  reads <- function(v) {
    lapply(1:2, function(i) {
      future::future(list(state = ostina::cyclo_info(v)$state, ends = v[c(1, length(v))],
                          sum = sum(v)), globals = list(v = v))
    })
  }
  got <- lapply(with_compact_serialization(reads(x)), future::value)
  expect_true(is_compact(x))
  for (w in got) expect_identical(w, list(state = "compact", ends = c(1, 1000), sum = sum(x)))
  back <- future.apply::future_lapply(1:2, function(i) ostina::cyclo(c(a = i, b = -i), times = 5e7))
  for (i in 1:2) {
    expect_true(is_compact(back[[i]]))
    expect_identical(back[[i]][c(1, 1e8)], c(a = i, b = -i))
  }
  # without the option a global travels in full: sizing and sending it
  # build it, and the worker reads an ordinary vector
  y <- cyclo(c(1.5, -2, 4), times = 1e4)
  plain <- lapply(reads(y), future::value)
  expect_true(is_expanded(y))
  for (w in plain) expect_identical(w, list(state = NULL, ends = c(1.5, 4), sum = sum(y)))
})

test_that("states put together at random give an object or the method's error, never a crash", {
  # plain vectors only (1:2 would be one of R's compact sequences, whose
  # class names are symbols)
  pool <- list(c(1.5, 2), numeric(0), c(1L, 3L), "a", NULL, list(1), 1L, 2, 0L, NA_integer_, -1, 2.5,
               Inf, NaN, "1", c(1L, 2L), 2^53, TRUE, 3, 5, c(1, 3), c(3, 3), c(2, 1), c(NA, 3),
               1e10)
  set.seed(19)
  for (i in 1:500) {
    state <- pool[sample.int(length(pool), sample(2:6, 1), replace = TRUE)]
    if (runif(1) < 0.8) state[[1]] <- c(1.5, 2, -3)[seq_len(sample(0:3, 1))]
    got <- tryCatch(unserialize(stream_of("cyclo_real", state)), error = identity)
    info <- deparse1(state)
    if (inherits(got, "error")) {
      expect_match(conditionMessage(got), "^cyclo_Unserialize: malformed state", info = info)
    } else {
      n <- length(got)
      expect_true(is_compact(got), info = info)
      if (n > 0) expect_true(got[[n]] %in% state[[1]], info = info)
      expect_true(is.double(sum(got)), info = info)
    }
  }
})
