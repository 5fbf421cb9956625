# make bench draws bench/everyday.png with the package's picture code.
test_that("the benchmark's picture is drawn from a small table", {
  skip_if_not(ostina:::png_works(), "png() is not available in this R")
  ops <- data.frame(operation = c("x[1:5e7]", "sum(x)", "x + 1"),
                    peak_ours = c(2e8, 768, 1.6e9), peak_base = c(6e8, 728, 8e8),
                    ratio = c(0.65, 1e-5, 1.1))
  file <- tempfile(fileext = ".png")
  on.exit(unlink(file))
  devices <- grDevices::dev.list()
  expect_identical(ostina:::everyday_picture(ops, file), file)
  expect_identical(readBin(file, "raw", 8), as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  expect_gt(file.size(file), 1000)
  expect_identical(grDevices::dev.list(), devices) # its device is closed again
})
