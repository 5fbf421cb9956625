# Large fills (expansion, x[i]) are split over threads, each filling a block
# of its own from that block's own position in the pattern. Every thread
# count must give the same vector as rep(), wherever a block boundary falls.
# Under R CMD check at most 2 threads run (its core limit); the sanitizer
# lane runs these with 8.

threads_now <- function() .Call(ostina:::thread_limit)

with_threads <- function(n, code) {
  op <- options(ostina.threads = n)
  on.exit(options(op))
  code
}

# Sets environment variables (NA unsets one) while code runs.
with_env <- function(vars, code) {
  old <- Sys.getenv(names(vars), unset = NA, names = TRUE)
  restore <- function(v) {
    for (name in names(v)) {
      if (is.na(v[[name]])) Sys.unsetenv(name) else do.call(Sys.setenv, as.list(v[name]))
    }
  }
  on.exit(restore(old))
  restore(vars)
  code
}

# Patterns of 7 (an odd length), so that the 2 MB blocks of a fill begin
# mid-period and mid-run.
big_parents <- list(
  double = c(1.5, NA, -3, Inf, 2, 0, 7),
  integer = c(3L, NA, -1L, 9L, 0L, 5L, 2L),
  logical = c(TRUE, NA, FALSE, FALSE, TRUE, NA, TRUE),
  complex = c(1 + 2i, NA, -1i, 3, 0i, 2 - 2i, 5i),
  raw = as.raw(c(0, 1, 255, 7, 9, 3, 128))
)
bytes <- c(double = 8, integer = 4, logical = 4, complex = 16, raw = 1)

# About 40 MB of elements in each shape: whole periods with each, a length
# that cuts a run, and run lengths with zero counts.
shapes <- function(type) {
  n <- ceiling(40e6 / bytes[[type]])
  counts <- c(0, 0.3 * n, 1, 0, 0.4 * n, 2, 0.3 * n)
  list(
    times_each = list(times = ceiling(n / 21), each = 3),
    length_out = list(each = 5, length.out = n + 3),
    runs = list(times = round(counts))
  )
}

build <- function(p, args, f = cyclo) do.call(f, c(list(p), args))

# identical(), naming the first position that differs: a diff of vectors
# this long would take minutes.
expect_same <- function(x, want, info) {
  same <- identical(x, want)
  at <- if (same) 0 else which(xor(is.na(x), is.na(want)) | (!is.na(x) & x != want))[1]
  expect(same, sprintf("%s: differs from rep() first at position %s", info, format(at)))
}

test_that("a threaded expansion gives rep() for every type, shape and thread count", {
  for (type in names(big_parents)) {
    p <- big_parents[[type]]
    for (shape in names(shapes(type))) {
      args <- shapes(type)[[shape]]
      want <- build(p, args, rep)
      for (n in c(1, 2, 8)) {
        info <- sprintf("%s, %s, %d threads", type, shape, n)
        x <- build(p, args)
        without_views(with_threads(n, x[1] <- x[[1]])) # in place: builds the full vector
        expect_true(is_expanded(x), info = info)
        expect_same(x, want, info)
      }
    }
  }
})

test_that("a threaded x[i] gives rep()'s subset, consecutive runs and all", {
  for (type in names(big_parents)) {
    p <- big_parents[[type]]
    args <- shapes(type)$times_each
    want <- build(p, args, rep)
    n <- length(want)
    set.seed(3)
    i <- c(sample.int(n, n %/% 4), 5:(n %/% 3), n:(n - 9999), NA, 0, n + 1)
    for (threads in c(1, 2, 8)) {
      x <- build(p, args)
      got <- with_threads(threads, x[i])
      info <- sprintf("%s, %d threads", type, threads)
      expect_same(got, want[i], info)
      expect_true(is_compact(x), info = info)
    }
  }
})

test_that("a parent read through R stays on one thread and fills correctly", {
  with_compact_parents(with_threads(8, {
    x <- cyclo(cyclo(c(1, 2, 3), times = 2), times = 1e6, each = 2)
    x[1] <- 1
    expect_identical(x, rep(rep(c(1, 2, 3), times = 2), times = 1e6, each = 2))
  }))
})

test_that("the thread count follows the option, R CMD check's limit and OMP_THREAD_LIMIT", {
  default <- min(64L, max(1L, parallel::detectCores() %/% 2L))
  free <- c(`_R_CHECK_LIMIT_CORES_` = NA, OMP_THREAD_LIMIT = NA)
  with_env(free, {
    expect_identical(with_threads(NULL, threads_now()), default)
    for (n in list(1, 3L, 8, 12)) {
      expect_identical(with_threads(n, threads_now()), as.integer(n), info = format(n))
    }
    expect_identical(with_threads(1000, threads_now()), 64L)
    # not a whole number >= 1: the default, with a warning once a session
    # (test-options.R)
    for (n in list(0, -2, 12.9, Inf, NA, NaN, "4", TRUE, c(2, 3))) {
      expect_identical(suppressWarnings(with_threads(n, threads_now())), default,
                       info = deparse(n))
    }
  })
  with_env(c(`_R_CHECK_LIMIT_CORES_` = "TRUE", OMP_THREAD_LIMIT = NA), {
    expect_identical(with_threads(8, threads_now()), 2L)
    expect_identical(with_threads(1, threads_now()), 1L)
    expect_identical(with_threads(NULL, threads_now()), min(2L, default))
  })
  with_env(c(`_R_CHECK_LIMIT_CORES_` = "False", OMP_THREAD_LIMIT = NA), {
    expect_identical(with_threads(8, threads_now()), 8L)
  })
  with_env(c(`_R_CHECK_LIMIT_CORES_` = NA, OMP_THREAD_LIMIT = "3"), {
    expect_identical(with_threads(8, threads_now()), 3L)
    expect_identical(with_threads(2, threads_now()), 2L)
  })
  with_env(c(`_R_CHECK_LIMIT_CORES_` = NA, OMP_THREAD_LIMIT = "many"), {
    expect_identical(with_threads(8, threads_now()), 8L)
  })
})
