# options(ostina.verbose): a message, a warning or an error when an object
# of 1 MiB or more builds its full vector, naming its type, length, bytes
# and why.

with_options <- function(opts, code, fail = "") {
  op <- options(opts)
  on.exit(options(op))
  if (nzchar(fail)) {
    Sys.setenv(OSTINA_VIEW_FAIL = fail)
    on.exit(Sys.unsetenv("OSTINA_VIEW_FAIL"), add = TRUE)
  }
  code
}

# What builds, and why: the object, what is done to it, the step made to
# fail (OSTINA_VIEW_FAIL), the options, and the reason.
builds <- list(
  views_off = list(function() cyclo(c(1, 2, 3), times = 1e6), function(x) x + 1, "",
                   list(ostina.view = FALSE), "options(ostina.view = FALSE) turns views off"),
  short_runs = list(function() cyclo(as.double(1:1e5), times = rep(10, 1e5)), function(x) x + 1,
                    "", list(), "its runs are shorter than two pages"),
  short_each = list(function() cyclo(as.double(1:4e4), each = 100), function(x) x + 1, "", list(),
                    paste("its runs are shorter than a page, and its period in whole pages is",
                          "more than 1/8 of it")),
  long_period = list(function() cyclo(as.double(1:1e5), times = 10), function(x) x + 1, "", list(),
                     "its period in whole pages is more than 1/8 of it"),
  system_call = list(function() cyclo(c(1, 2, 3), times = 1e6), function(x) x + 1, "memfd", list(),
                     "a system call for its view failed"),
  mappings = list(function() cyclo(c(1, 2, 3), times = 1e6), function(x) x + 1, "limit", list(),
                  "the views' share of the system's mappings is used up"),
  not_writable = list(function() cyclo(c(1L, 2L, 3L), times = 1e6), function(x) x == 1L, "protect",
                      list(), "its view could not be made writable"),
  strings = list(function() cyclo(c("b", "a"), times = 1e6), function(x) {
    x[[2]] <- "z"
    x
  }, "", list(ostina.view = FALSE),
  "R assigns into a character element, which no view can take: options(ostina.view = FALSE) turns views off"),
  list_element = list(function() cyclo(list(1, "b"), times = 1e6), function(x) {
    x[[2]] <- 0
    x
  }, "limit", list(),
  "R assigns into a list element, which no view can take: the views' share of the system's mappings is used up"),
  plain_copy = list(function() {
    x <- cyclo(c(1, 2, 3), times = 1e6)
    invisible(x == 1) # a writable view, its pages unknown
    x
  }, function(x) {
    y <- x
    y[1] <- 0
    y
  }, "pagemap", list(), "is copied into a plain vector: its view was written in more than 1/8")
)

test_that("each build is told, with its type, length, bytes and reason", {
  skip_if_not(views_here(), "no views on this system")
  for (case in names(builds)) {
    b <- builds[[case]]
    x <- with_options(b[[4]], b[[1]](), b[[3]])
    want <- x[seq_along(x)]
    article <- if (typeof(x) == "integer") "an" else "a"
    head <- sprintf("^ostina: %s %s object of [0-9,]+ elements \\([0-9.]+ MB\\) .*", article,
                    typeof(x))
    why <- gsub("([().])", "\\\\\\1", b[[5]])
    expect_message(got <- with_options(c(b[[4]], ostina.verbose = TRUE), b[[2]](x), b[[3]]),
                   paste0(head, why), info = case)
    x <- with_options(b[[4]], b[[1]](), b[[3]])
    expect_warning(with_options(c(b[[4]], ostina.verbose = "warning"), b[[2]](x), b[[3]]), b[[5]],
                   fixed = TRUE, info = case)
    # an error leaves the object as it was, compact and usable
    x <- with_options(b[[4]], b[[1]](), b[[3]])
    before <- cyclo_info(x)$state
    expect_error(with_options(c(b[[4]], ostina.verbose = "error"), b[[2]](x), b[[3]]), b[[5]],
                 fixed = TRUE, info = case)
    expect_identical(cyclo_info(x)$state, before, info = case)
    expect_identical(with_options(b[[4]], b[[2]](x), b[[3]]), b[[2]](want), info = case)
  }
})

test_that("a view, a small object and a compact result tell nothing", {
  skip_if_not(views_here(), "no views on this system")
  with_options(list(ostina.verbose = "error"), {
    x <- cyclo(c(1, 2, 3), times = 1e6)
    expect_no_message(y <- x + 1)
    expect_no_error(x == 1)
    expect_true(is_compact(x))
    expect_no_error(cyclo(c(1, 2, 3), times = 10) + 1) # under 1 MiB
    expect_no_error(s <- cyclo_map(x, function(p) p * 2))
    expect_true(is_compact(s))
    # an assignment into strings or a list written into the view
    s <- cyclo(c("a", "b"), times = 1e6)
    expect_no_error(s[[2]] <- "z")
    l <- cyclo(list(1, "b"), times = 1e6)
    expect_no_error(l[[2]] <- 0)
    expect_true(is_view(s) && is_view(l))
  })
})

test_that("a value of options(ostina.verbose) it cannot use is named once, and nothing is told", {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  code <- substitute({
    library(ostina, lib.loc = LIB)
    options(ostina.verbose = "loud", ostina.view = FALSE, warn = 1)
    for (i in 1:2) y <- cyclo(c(1, 2, 3), times = 1e6) + 1
    cat("done", identical(y, rep(c(1, 2, 3), times = 1e6) + 1), "\n")
  }, list(LIB = dirname(find.package("ostina"))))
  writeLines(deparse(code), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, stderr = TRUE)
  msg <- paste0("options(ostina.verbose = \"loud\") is not TRUE, FALSE, \"message\", \"warning\" or ",
                "\"error\": builds are not reported")
  expect_identical(sum(grepl(msg, out, fixed = TRUE)), 1L)
  expect_false(any(grepl("builds its full vector", out, fixed = TRUE)))
  expect_true("done TRUE " %in% out)
})
