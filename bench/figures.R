# The figures the Performance vignette plots, taken from the committed
# benchmark run (bench/results.md) into vignettes/bench-figures.csv, so that
# building the vignette re-runs nothing. Run from the top of the sources
# after make bench has written a new results.md:
#
#   "$(sh tools/r-toolchain.sh)" --vanilla --slave -f bench/figures.R --args [RESULTS.md] [OUT.csv]
#
# One row a figure: the table it comes from (everyday, targets, reads),
# the operation, what it is compared with, the length, and ostina's and
# base R's seconds and bytes (NA where the table gives none). CI runs it
# and fails when the committed file differs from what it writes.

args <- commandArgs(TRUE)
results <- if (length(args) >= 1) args[1] else "bench/results.md"
out <- if (length(args) >= 2) args[2] else "vignettes/bench-figures.csv"

lines <- readLines(results)

# The rows of the markdown table under the heading `title`, as a data
# frame of strings named by its header.
table_under <- function(title) {
  start <- match(paste("##", title), lines)
  if (is.na(start)) stop("no section '", title, "' in ", results, call. = FALSE)
  rows <- lines[-seq_len(start)]
  rows <- rows[seq_len(match(TRUE, grepl("^## ", rows), nomatch = length(rows) + 1) - 1)]
  rows <- rows[grepl("^\\|", rows) & !grepl("^\\|---", rows)]
  cells <- lapply(strsplit(sub("^\\| *", "", sub(" *\\|$", "", rows)), " *\\| *"), trimws)
  frame <- as.data.frame(do.call(rbind, cells[-1]), stringsAsFactors = FALSE)
  names(frame) <- cells[[1]]
  frame
}

units <- c(us = 1e-6, ms = 1e-3, s = 1, B = 1, kB = 1e3, MB = 1e6, GB = 1e9, TB = 1e12)
# The first figure in `text` with one of `unit`s (seconds or bytes).
figure <- function(text, unit) {
  pattern <- paste0("(^|[^0-9.])([0-9.]+(e[-+]?[0-9]+)?) (", paste(unit, collapse = "|"), ")\\b")
  m <- regmatches(text, regexec(pattern, text))
  vapply(m, function(g) if (length(g)) as.numeric(g[3]) * units[[g[5]]] else NA_real_, 0)
}
seconds <- function(text) figure(text, c("us", "ms", "s"))
bytes <- function(text) figure(text, c("B", "kB", "MB", "GB", "TB"))

everyday <- table_under("Everyday operations")
reads <- table_under("Element reads")
targets <- table_under("Targets")

# The target rows the vignette shows: what stays cheap whatever the length.
picked <- c("construction, times = 10^5", "construction, memory", "sum()", "min()", "max()",
            "cyclo_grid(), 10^8 rows (1,000 doubles x 1,000 x 100 integers)",
            "cyclo_grid(), 10^8 rows (1,000 doubles x 1,000 x 100 integers): memory held",
            "cyclo_rows(x, times = w), 10^7 rows from 1,000",
            "cyclo_rows(x, times = w): memory held",
            "first data pointer of 10^9 doubles (times = 10^6)",
            "first data pointer of 10^9 doubles, then a full scan: memory",
            "first data pointer, views off, each = 1, 7 threads (default)",
            "first data pointer, views off, each = 1, 1 thread",
            "sort() of cyclo(ids, each = 1e5), sorted ids",
            "y <- x; y[1] <- 0", "y <- x; y[1] <- 0: peak memory",
            "length(serialize(x, NULL))",
            "clusterExport() of x to 2 PSOCK workers",
            "x to 2 future multisession workers")
missing <- setdiff(picked, targets$operation)
if (length(missing)) stop("not in the targets table: ", paste(missing, collapse = "; "), call. = FALSE)
targets <- targets[match(picked, targets$operation), ]

figures <- rbind(
  data.frame(table = "everyday", operation = everyday$operation, against = "the plain vector",
             n = everyday$n, seconds_ostina = seconds(everyday$ostina),
             seconds_base = seconds(everyday$base), bytes_ostina = bytes(everyday[["memory, ostina"]]),
             bytes_base = bytes(everyday[["memory, base"]])),
  data.frame(table = "targets", operation = targets$operation, against = targets$against,
             n = "", seconds_ostina = seconds(targets$ostina), seconds_base = seconds(targets$base),
             bytes_ostina = bytes(targets$ostina), bytes_base = bytes(targets$base)),
  data.frame(table = "reads", operation = reads$operation, against = reads$against, n = "10^8",
             seconds_ostina = seconds(reads$ostina), seconds_base = seconds(reads$base),
             bytes_ostina = NA_real_, bytes_base = NA_real_))
# A row holds times or bytes, not both kinds by accident: a memory row's
# "ostina" cell may name a time only where the table says so.
memory_row <- grepl("memory|^length\\(serialize", figures$operation)
figures$seconds_ostina[memory_row] <- NA
figures$seconds_base[memory_row] <- NA
figures$bytes_ostina[!memory_row & figures$table == "targets"] <- NA
figures$bytes_base[!memory_row & figures$table == "targets"] <- NA

header <- sub("^R version", "R", grep("^R version", lines, value = TRUE)[1])
writeLines(paste("# From bench/results.md:", header), out)
suppressWarnings(utils::write.table(figures, out, sep = ",", row.names = FALSE, append = TRUE,
                                    qmethod = "double"))
message("figures: ", nrow(figures), " rows written to ", out)
