# A billion doubles, repeated from a pattern of ten: only the pattern is kept.
library(ostina)

before <- gc(reset = TRUE)["Vcells", "max used"]
x <- cyclo(as.double(1:10), times = 1e8)
length(x)
x[c(1, 2, 11, length(x))]
sum(x)
used <- gc()["Vcells", "max used"] - before
cat(sprintf("memory used to build and read it: %.1f KB (a plain vector: %.0f MB)\n",
            used * 8 / 1024, length(x) * 8 / 2^20))

# What the object holds: its pattern and counts, in a few hundred bytes.
# (object.size() counts the full length of any ALTREP vector.)
str(cyclo_info(x))
format(object.size(x), units = "auto")

# Arithmetic, comparisons and compiled code read a vector through a data
# pointer. On Linux that pointer is a view: one tile of whole periods mapped
# again and again, so even a read of every element through it builds
# nothing of the full length. crossprod(x), the sum of squares, reads all
# billion elements through the pointer; what the process holds afterwards
# (its proportional set size and page tables) is the tile and the page
# tables of the view.
held_mb <- function() {
  kb <- function(file, key) {
    lines <- tryCatch(readLines(file), error = function(e) character())
    line <- grep(paste0("^", key, ":"), lines, value = TRUE)
    if (length(line) == 1) as.numeric(gsub("[^0-9]", "", line)) else NA
  }
  (kb("/proc/self/smaps_rollup", "Pss") + kb("/proc/self/status", "VmPTE")) / 1024
}
if (!is.na(held_mb())) {
  before <- held_mb()
  squares <- crossprod(x)
  cat(sprintf("crossprod(x) = %.6g; the process holds %.1f MB more (a plain vector: %.0f MB); x is %s\n",
              squares, held_mb() - before, length(x) * 8 / 2^20, cyclo_info(x)$state))
}

# It is identical() to what rep() gives, here for a smaller one.
identical(cyclo(c(a = 1L, b = 2L), times = 3, each = 2), rep(c(a = 1L, b = 2L), times = 3, each = 2))
