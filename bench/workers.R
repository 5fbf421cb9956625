# mclapply() over 12 windows of a compact 10^9-double vector, each summed
# by R in a child, in an R process of its own so that the peak is the
# row's alone (bench.R runs it):
#   R -f bench/workers.R --args <result.rds> <here|children>
# "here": the windows are made in this process and handed to mclapply();
# "children": each child makes its own, x[a:b]. The peak is this
# process's highest resident set since the row began (VmHWM, reset first
# through /proc/self/clear_refs; the pages the children share with it are
# counted there, once) plus, for each child, its private pages at the end
# and what it held and let go before (its VmHWM, reset as it starts, above
# its VmRSS at the end). NA where the system does not say.
source(file.path(Sys.getenv("OSTINA_BENCH", "bench"), "common.R"))
args <- commandArgs(trailingOnly = TRUE)
workers <- 12

reset_peak <- function() {
  tryCatch(writeLines("5", "/proc/self/clear_refs"), error = function(e) NULL)
}
status <- function(key) proc_kb("/proc/self/status", key)
child_kb <- function(s) {
  force(s) # the window and its sum first
  private <- proc_kb("/proc/self/smaps_rollup", "Private_Clean") +
    proc_kb("/proc/self/smaps_rollup", "Private_Dirty")
  c(sum = s, kb = private + status("VmHWM") - status("VmRSS"))
}

x <- cyclo(p, times = 1e6)
ends <- round(seq(0, length(x), length.out = workers + 1))
reset_peak()
if (args[2] == "here") {
  windows <- lapply(seq_len(workers), function(k) x[(ends[k] + 1):ends[k + 1]])
  compact <- all(vapply(windows, state, "") == "compact")
  out <- parallel::mclapply(windows, function(w) {
    reset_peak()
    child_kb(sum(w))
  }, mc.cores = workers)
} else {
  compact <- NA
  out <- parallel::mclapply(seq_len(workers), function(k) {
    reset_peak()
    child_kb(sum(x[(ends[k] + 1):ends[k + 1]]))
  }, mc.cores = workers)
}
parent <- status("VmHWM")
children <- sum(vapply(out, `[[`, 0, "kb"))
sums <- vapply(out, `[[`, 0, "sum")
saveRDS(list(parent = parent * 1024, children = children * 1024,
             peak = (parent + children) * 1024, compact = compact,
             right = isTRUE(all.equal(sum(sums), sum(p) * 1e6))), args[1])
