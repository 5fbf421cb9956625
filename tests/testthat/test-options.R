# Options with a value the package cannot use: one ordinary warning a
# session, naming the value and what is used instead, and the option read
# as unset. The first test runs each session as a fresh R process; the
# later ones make the package forget which options have warned.

# Sets the two options, good values first, then bad ones twice, in a new R
# process; returns what it saw.
options_session <- function(serialize, threads) {
  script <- tempfile(fileext = ".R")
  result <- tempfile(fileext = ".rds")
  on.exit(unlink(c(script, result)))
  code <- substitute({
    library(ostina, lib.loc = LIB)
    warnings_of <- function(expr) {
      w <- character()
      withCallingHandlers(expr, warning = function(cnd) {
        w <<- c(w, conditionMessage(cnd))
        invokeRestart("muffleWarning")
      })
      w
    }
    x <- cyclo(c("u", "v"), times = 3) # written without being built
    limit <- function() .Call(ostina:::thread_limit)
    default <- limit()
    good <- warnings_of({
      for (v in list("ordinary", NULL, "compact")) {
        options(ostina.serialize = v)
        serialize(x, NULL)
      }
      for (v in list(2, 3L, NULL)) {
        options(ostina.threads = v)
        limit()
      }
    })
    options(ostina.serialize = SERIALIZE, ostina.threads = THREADS)
    bad <- warnings_of({
      back <- list(unserialize(serialize(x, NULL)), unserialize(serialize(x, NULL)))
      limits <- c(limit(), limit())
    })
    saveRDS(list(good = good, bad = bad, compact = vapply(back, function(y) !is.null(cyclo_info(y)), NA),
                 values = lapply(back, identical, rep(c("u", "v"), 3)),
                 limits = limits, default = default), RESULT)
  }, list(LIB = dirname(find.package("ostina")), SERIALIZE = serialize, THREADS = threads,
          RESULT = result))
  writeLines(deparse(code), script)
  # (its standard error comes through: the sanitizer lane reports there)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)), stdout = FALSE)
  readRDS(result)
}

test_that("an option the package cannot use is named in one warning and read as unset", {
  cases <- list(list("COMPACT", "a"), list(TRUE, -1), list("yes", Inf),
                list(c("compact", "compact"), 2.5), list(NA_character_, NA))
  for (case in cases) {
    info <- deparse1(case)
    got <- options_session(case[[1]], case[[2]])
    expect_identical(got$good, character(), info = info)
    expect_identical(got$bad, c(
      sprintf("options(ostina.serialize = %s) is neither \"compact\" nor \"ordinary\": %s",
              deparse1(case[[1]]), "objects are serialized as ordinary vectors"),
      sprintf("options(ostina.threads = %s) is not a whole number >= 1: %s",
              deparse1(case[[2]]), "the default number of threads is used")
    ), info = info)
    expect_identical(got$compact, c(FALSE, FALSE), info = info)
    expect_identical(got$values, list(TRUE, TRUE), info = info)
    expect_identical(got$limits, rep(got$default, 2), info = info)
  }
})

# Each option at the point where it is read: the option, a value it cannot
# use, other options, the object, what is done to it, what rep() gives for
# that (the object's own values, for the operation done to them), and what
# the warning says is used instead.
option_points <- list(
  verbose_build = list("ostina.verbose", "loud", list(ostina.view = FALSE),
                       function() cyclo(c(1, 2, 3), times = 1e6), rep(c(1, 2, 3), times = 1e6),
                       function(x) x + 1,
                       "is not TRUE, FALSE, \"message\", \"warning\" or \"error\": builds are not reported"),
  verbose_assign = list("ostina.verbose", c("warning", "error"), list(ostina.view = FALSE),
                        function() cyclo(c("a", "b"), times = 1e6), rep(c("a", "b"), times = 1e6),
                        function(x) {
                          x[[3]] <- "q"
                          x
                        },
                        "is not TRUE, FALSE, \"message\", \"warning\" or \"error\": builds are not reported"),
  view_read = list("ostina.view", "yes", list(), function() cyclo(c(1, 2, 3), times = 1e6),
                   rep(c(1, 2, 3), times = 1e6), function(x) x * 2,
                   "is neither TRUE nor FALSE: the default is used"),
  view_write = list("ostina.view", NA, list(), function() cyclo(c(1L, 2L, 3L), times = 1e6),
                    rep(c(1L, 2L, 3L), times = 1e6), function(x) {
                      x[2] <- 7L
                      x
                    }, "is neither TRUE nor FALSE: the default is used"),
  threads_build = list("ostina.threads", 2.5, list(ostina.view = FALSE),
                       function() cyclo(c(1, 2, 3), times = 2e6), rep(c(1, 2, 3), times = 2e6),
                       function(x) x - 1,
                       "is not a whole number >= 1: the default number of threads is used"),
  threads_subset = list("ostina.threads", "4", list(), function() cyclo(c(1, 2, 3), times = 2e6),
                        rep(c(1, 2, 3), times = 2e6), function(x) x[rev(seq_len(2e6))],
                        "is not a whole number >= 1: the default number of threads is used"),
  serialize = list("ostina.serialize", "COMPACT", list(), function() cyclo(c("u", "v"), times = 3),
                   rep(c("u", "v"), times = 3), function(x) unserialize(serialize(x, NULL)),
                   "is neither \"compact\" nor \"ordinary\": objects are serialized as ordinary vectors"),
  short_parent = list("ostina.short_parent", -1, list(), function() cyclo(1:10, times = 3),
                      rep(1:10, times = 3), function(x) x[c(2, 30)],
                      "is not a number >= 0: the default, 65536 elements, is used")
)

forget_warnings <- function() invisible(.Call(ostina:::option_warnings_reset))

with_opts <- function(opts, code) {
  op <- options(opts)
  on.exit(options(op))
  code
}

test_that("a value an option cannot use warns where it is read, once, and warn = 2 leaves the object", {
  on.exit(forget_warnings())
  for (case in names(option_points)) {
    p <- option_points[[case]]
    opts <- c(p[[3]], setNames(list(p[[2]]), p[[1]]))
    msg <- sprintf("options(%s = %s) %s", p[[1]], deparse1(p[[2]]), p[[7]])
    act <- p[[6]]
    # short_parent is read as the object is made; the others, by act
    at <- if (case == "short_parent") function(make) act(make()) else function(make) {
      x <- make()
      act(x)
    }
    forget_warnings()
    seen <- character()
    got <- with_opts(opts, withCallingHandlers(at(p[[4]]), warning = function(w) {
      seen <<- c(seen, conditionMessage(w))
      invokeRestart("muffleWarning")
    }))
    expect_identical(seen, msg, info = case)
    expect_identical(got, act(p[[5]]), info = case)
    # once a session: the same again says nothing
    expect_no_warning(again <- with_opts(opts, at(p[[4]])))
    expect_identical(again, act(p[[5]]), info = case)
    forget_warnings()
    expect_warning(with_opts(opts, at(p[[4]])), msg, fixed = TRUE, info = case)
    forget_warnings()
    caught <- tryCatch(with_opts(opts, at(p[[4]])), warning = conditionMessage)
    expect_identical(caught, msg, info = case)
    # options(warn = 2): an error, and the object as it was, compact and right
    forget_warnings()
    x <- p[[4]]()
    before <- cyclo_info(x)
    expect_error(with_opts(c(opts, warn = 2), if (case == "short_parent") p[[4]]() else act(x)),
                 msg, fixed = TRUE, info = case)
    expect_identical(cyclo_info(x), before, info = case)
    expect_identical(x[seq_along(x)], p[[5]], info = case)
    expect_no_warning(after <- with_opts(c(opts, warn = 2), act(x)))
    expect_identical(after, act(p[[5]]), info = case)
  }
})

test_that("a handler that builds the object while its option warns leaves it right", {
  on.exit(forget_warnings())
  want <- rep(c(1, 2, 3), times = 2e6)
  for (opts in list(list(ostina.view = "yes"), list(ostina.verbose = 1, ostina.view = FALSE),
                    list(ostina.threads = -2, ostina.view = FALSE))) {
    info <- deparse1(opts)
    for (act in list(function(x) x + 1, function(x) x[rev(seq_len(2e6))])) {
      forget_warnings()
      x <- cyclo(c(1, 2, 3), times = 2e6)
      got <- with_opts(opts, withCallingHandlers(act(x), warning = function(w) {
        with_opts(list(ostina.view = FALSE), invisible(x - 1)) # builds x
        gc()
        invokeRestart("muffleWarning")
      }))
      expect_identical(got, act(want), info = info)
      expect_identical(x[seq_along(x)], want, info = info)
      expect_identical(sum(x), sum(want), info = info)
    }
  }
})
