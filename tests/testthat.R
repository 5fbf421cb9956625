library(testthat)
library(ostina)

results <- as.data.frame(test_check("ostina", stop_on_failure = FALSE))
failed <- sum(results$failed) + sum(results$error)
# CI collects one line of counts per run from this file.
counts <- Sys.getenv("OSTINA_TEST_COUNTS")
if (nzchar(counts)) {
  cat(sprintf("%d passed, %d failed\n", sum(results$passed), failed),
      file = counts, append = TRUE)
}
if (failed > 0) stop(failed, " test failures")
