# The benchmark's picture (make bench draws bench/everyday.png with it): for
# each everyday operation, the peak memory of the compact object against
# the plain vector on a log scale, and the time ratio. Base graphics only.
# Internal: the bench and the tests call it.
#
# ops: a data frame with columns operation, peak_ours, peak_base (bytes)
# and ratio (ostina's time over base R's).
everyday_picture <- function(ops, file, title = "Everyday operations: ostina against rep()") {
  n <- nrow(ops)
  grDevices::png(file, width = 1400, height = 200 + 34 * n, res = 110)
  on.exit(grDevices::dev.off())
  op <- graphics::par(mfrow = c(1, 2), mar = c(4, 14, 4, 1), oma = c(0, 0, 2, 0), las = 1)
  on.exit(graphics::par(op), add = TRUE, after = FALSE)
  at <- rev(seq_len(n))
  peaks <- pmax(c(ops$peak_ours, ops$peak_base), 1)
  ticks <- 10^(0:12)
  graphics::plot(NA, xlim = range(peaks, 10), ylim = c(0.5, n + 0.5), log = "x", yaxt = "n",
                 xaxt = "n", xlab = "peak memory (bytes, log scale)", ylab = "",
                 main = "Memory")
  graphics::axis(1, at = ticks, labels = c("1 B", "10 B", "100 B", "1 kB", "10 kB", "100 kB",
                                           "1 MB", "10 MB", "100 MB", "1 GB", "10 GB",
                                           "100 GB", "1 TB"))
  graphics::axis(2, at = at, labels = ops$operation, cex.axis = 0.8)
  graphics::abline(h = at, col = "grey90")
  graphics::segments(pmax(ops$peak_ours, 1), at, pmax(ops$peak_base, 1), at, col = "grey60")
  graphics::points(pmax(ops$peak_base, 1), at, pch = 1, col = "grey30", cex = 1.2)
  graphics::points(pmax(ops$peak_ours, 1), at, pch = 19, col = "firebrick", cex = 1.2)
  usr <- graphics::par("usr") # above the box, below the title
  graphics::legend(10^mean(usr[1:2]), usr[4], c("ostina", "plain vector"), pch = c(19, 1),
                   col = c("firebrick", "grey30"), horiz = TRUE, bty = "n", cex = 0.8,
                   xjust = 0.5, yjust = 0, xpd = NA)
  ratio <- pmax(ops$ratio, 1e-4)
  graphics::par(mar = c(4, 2, 4, 5))
  graphics::plot(NA, xlim = range(ratio, 0.1, 10), ylim = c(0.5, n + 0.5), log = "x",
                 yaxt = "n", xaxt = "n", xlab = "time, ostina / plain vector (log scale)",
                 ylab = "", main = "Time")
  k <- -6:3
  graphics::axis(1, at = 10^k, labels = paste0(format(10^k, scientific = FALSE, drop0trailing = TRUE,
                                                      trim = TRUE), "x"))
  graphics::abline(h = at, col = "grey90")
  graphics::abline(v = 1, lty = 2)
  graphics::segments(1, at, ratio, at, col = ifelse(ratio <= 1, "darkgreen", "firebrick"),
                     lwd = 4)
  graphics::axis(4, at = at, labels = sprintf("%.2gx", ops$ratio), cex.axis = 0.7)
  graphics::mtext(title, outer = TRUE, cex = 1.2, font = 2)
  invisible(file)
}

# Whether png() can write a file here: R built without graphics support
# has none.
png_works <- function() {
  file <- tempfile(fileext = ".png")
  on.exit(unlink(file))
  tryCatch({
    grDevices::png(file)
    graphics::plot.new()
    grDevices::dev.off()
    file.exists(file)
  }, error = function(e) FALSE, warning = function(w) FALSE)
}
