# The benchmark's picture and its everyday table (make bench draws
# bench/everyday.png and writes bench/results.md with these). Base graphics
# only. bench.R sources this file, and test-picture.R beside it checks it:
# the package does not carry it, nor graphics among its imports.

# What the picture and the table show of each everyday operation, from
# ops, a data frame with columns operation, time_ours and time_base
# (seconds), held_ours and held_base (bytes of the object before the
# operation) and peak_ours and peak_base (bytes of the operation's peak):
#   memory_ours, memory_base: what a user holds while the operation runs,
#     the object plus the peak, so that the plain vector's full length
#     counts for the plain side;
#   ratio: ostina's time over base R's, NA when both are under 10 ms
#     (everyday_floor): there a ratio tells nothing a user would notice,
#     and a lazy operation timed against a lazier one (1 ms against 1 us)
#     would draw a thousandfold bar.
everyday_floor <- 0.01
everyday_measures <- function(ops) {
  fast <- ops$time_ours < everyday_floor & ops$time_base < everyday_floor
  data.frame(operation = ops$operation,
             memory_ours = ops$held_ours + ops$peak_ours,
             memory_base = ops$held_base + ops$peak_base,
             ratio = ifelse(fast, NA_real_, ops$time_ours / ops$time_base))
}

both_under <- sprintf("both under %g ms", everyday_floor * 1e3)

# A time ratio as the picture and the table write it: two decimals, or two
# significant digits below 0.01 (never 0.00x).
ratio_label <- function(ratio) {
  small <- trimws(formatC(ratio, digits = 2, format = "fg"))
  ifelse(is.na(ratio), both_under,
         paste0(ifelse(ratio < 0.01, small, sprintf("%.2f", ratio)), "x"))
}

# For each operation of measures (everyday_measures()), the memory held
# with the compact object against the plain vector, on a log scale, and
# the time ratio. Returns the file.
everyday_picture <- function(measures, file, title = "Everyday operations: ostina against rep()") {
  n <- nrow(measures)
  grDevices::png(file, width = 1400, height = 200 + 34 * n, res = 110)
  on.exit(grDevices::dev.off())
  op <- graphics::par(mfrow = c(1, 2), mar = c(4, 14, 4, 1), oma = c(0, 0, 2, 0), las = 1)
  on.exit(graphics::par(op), add = TRUE, after = FALSE)
  at <- rev(seq_len(n))
  ours <- pmax(measures$memory_ours, 1)
  base <- pmax(measures$memory_base, 1)
  ticks <- 10^(0:12)
  graphics::plot(NA, xlim = range(ours, base, 10), ylim = c(0.5, n + 0.5), log = "x", yaxt = "n",
                 xaxt = "n", xlab = "memory held: object + peak (log scale)",
                 ylab = "", main = "Memory")
  graphics::axis(1, at = ticks, labels = c("1 B", "10 B", "100 B", "1 kB", "10 kB", "100 kB",
                                           "1 MB", "10 MB", "100 MB", "1 GB", "10 GB",
                                           "100 GB", "1 TB"))
  graphics::axis(2, at = at, labels = measures$operation, cex.axis = 0.8)
  graphics::abline(h = at, col = "grey90")
  graphics::segments(ours, at, base, at, col = "grey60")
  graphics::points(base, at, pch = 1, col = "grey30", cex = 1.2)
  graphics::points(ours, at, pch = 19, col = "firebrick", cex = 1.2)
  usr <- graphics::par("usr") # above the box, below the title
  graphics::legend(10^mean(usr[1:2]), usr[4], c("ostina", "plain vector"), pch = c(19, 1),
                   col = c("firebrick", "grey30"), horiz = TRUE, bty = "n", cex = 0.8,
                   xjust = 0.5, yjust = 0, xpd = NA)
  ratio <- pmax(measures$ratio, 1e-4)
  graphics::par(mar = c(4, 2, 4, 5))
  graphics::plot(NA, xlim = range(ratio, 0.1, 10, na.rm = TRUE), ylim = c(0.5, n + 0.5),
                 log = "x", yaxt = "n", xaxt = "n",
                 xlab = "time, ostina / plain vector (log scale)", ylab = "", main = "Time")
  k <- -6:3
  graphics::axis(1, at = 10^k, labels = paste0(format(10^k, scientific = FALSE, drop0trailing = TRUE,
                                                      trim = TRUE), "x"))
  graphics::abline(h = at, col = "grey90")
  graphics::abline(v = 1, lty = 2)
  timed <- !is.na(ratio)
  graphics::segments(1, at[timed], ratio[timed], at[timed],
                     col = ifelse(ratio[timed] <= 1, "darkgreen", "firebrick"), lwd = 4)
  graphics::text(rep(1, sum(!timed)), at[!timed], both_under, pos = 2, col = "grey30",
                 cex = 0.75)
  graphics::axis(4, at = at, labels = ifelse(timed, ratio_label(measures$ratio), ""), cex.axis = 0.7)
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
