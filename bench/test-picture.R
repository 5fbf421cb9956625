# make bench draws bench/everyday.png and the everyday table with the
# benchmark's picture code (picture.R, beside this file; not part of the
# package; CI runs this file). Run from the top of the tree or from bench/:
#   R -e 'testthat::test_file("bench/test-picture.R")'
# The fixture holds the cases that once misled: an operation whose own
# peak is larger on ostina's side though the plain side holds its full
# vector (sum), one fast on both sides (as.character), one
# lazy against a lazier one, both under 10 ms (a once-eager as.character),
# and one slower (x + 1).
local({
  here <- if (file.exists("picture.R")) "." else Sys.getenv("OSTINA_BENCH", "bench")
  source(file.path(here, "picture.R"), local = globalenv())
})

everyday_fixture <- data.frame(
  operation = c("x[1:5e7]", "sum(x)", "as.character(x)", "as.character(x), eager", "x + 1"),
  time_ours = c(0.2, 2.5e-6, 6.7e-4, 1.5e-3, 0.46), time_base = c(0.43, 0.19, 5.8e-7, 1e-6, 0.44),
  held_ours = c(8528, 8528, 8528, 8528, 8528), held_base = c(8e8, 8e8, 8e8, 8e8, 8e8),
  peak_ours = c(4e8, 2900, 25900, 25900, 1.6e9), peak_base = c(4e8, 728, 728, 728, 8e8)
)

test_that("memory is what a user holds, and times under 10 ms on both sides give no ratio", {
  m <- everyday_measures(everyday_fixture)
  expect_identical(m$operation, everyday_fixture$operation)
  expect_equal(m$memory_ours, c(400008528, 11428, 34428, 34428, 1600008528))
  expect_equal(m$memory_base, c(1.2e9, 800000728, 800000728, 800000728, 1.6e9))
  expect_true(all(m$memory_ours[1:4] < m$memory_base[1:4]))
  expect_equal(m$ratio, c(0.2 / 0.43, 2.5e-6 / 0.19, NA, NA, 0.46 / 0.44))
  expect_identical(ratio_label(m$ratio),
                   c("0.47x", "0.000013x", "both under 10 ms", "both under 10 ms", "1.05x"))
})

test_that("the benchmark's picture is drawn from a small table", {
  skip_if_not(png_works(), "png() is not available in this R")
  file <- tempfile(fileext = ".png")
  on.exit(unlink(file))
  devices <- grDevices::dev.list()
  expect_identical(everyday_picture(everyday_measures(everyday_fixture), file),
                   file)
  expect_identical(readBin(file, "raw", 8), as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  expect_gt(file.size(file), 1000)
  expect_identical(grDevices::dev.list(), devices) # its device is closed again
})
