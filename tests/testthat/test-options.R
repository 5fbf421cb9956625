# Options with a value the package cannot use: one warning a session,
# naming the value, and the option read as ordinary (ostina.serialize) or
# unset (ostina.threads). Each session is a fresh R process, since the
# warning comes once in one.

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
