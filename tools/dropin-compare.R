# Compares the control and routed runs of make dropin (tools/dropin.sh),
# file by file, and prints every difference, then one line of result.
# Arguments: the runs' directory, the expected differences, the list of
# files run, and the work directory (its path is normalised away).
args <- commandArgs(TRUE)
runs <- args[1L]
expected_file <- args[2L]
files <- readLines(args[3L])
work <- args[4L]
say <- function(...) cat("dropin: ", ..., "\n", sep = "")

# What differs from run to run whatever rep() is: the run's own directory
# and R's temporary directory under it, addresses, timings.
normalise <- function(lines, mode) {
  sub_all <- function(pattern, by, fixed = FALSE)
    lines <<- gsub(pattern, by, lines, fixed = fixed, useBytes = TRUE)
  sub_all(file.path(work, "runs", mode), "<run>", fixed = TRUE)
  sub_all(work, "<work>", fixed = TRUE)
  # tempfile() and tempdir() names
  sub_all("Rtmp[[:alnum:]]{6}", "Rtmp<id>")
  sub_all("\\b(file|pdf|Rf)?[[:xdigit:]]{10,14}\\b", "<tempname>")
  sub_all("0x[[:xdigit:]]+", "0x<addr>")
  # Clock times of today (date(), file.info(), Sys.time()).
  sub_all(paste(format(today, "%Y-%m-%d"), "[0-9:.]+"), "<now>")
  sub_all(paste(format(today, "%a %b %d"), "[0-9:]+ [0-9]{4}"), "<now>")
  # Timings: the line under "user system elapsed" (proc.time(),
  # system.time()), "Time elapsed: ..." lines, durations in seconds.
  head <- grep("user +system +elapsed *$", lines, useBytes = TRUE)
  lines[head + 1L] <- "<times>"
  sub_all("Time elapsed: .*$", "Time elapsed: <times>")
  sub_all("Time difference of [0-9.e+-]+ (secs|mins)", "Time difference of <t>")
  lines
}
today <- Sys.time()

# The expected differences: "kind | file | pattern | reason", kind one of
# message (an error cyclo() raises where rep() raises one of its own) and
# refusal (a POSIXlt); file a test's name or *; pattern an extended regular
# expression matched against cyclo()'s message.
read_expected <- function(path) {
  lines <- trimws(readLines(path))
  lines <- lines[nzchar(lines) & !startsWith(lines, "#")]
  parts <- strsplit(lines, " | ", fixed = TRUE)
  bad <- lengths(parts) != 4L
  if (any(bad)) stop(path, ": not 'kind | file | pattern | reason': ", lines[bad][1L])
  e <- data.frame(do.call(rbind, lapply(parts, trimws)))
  names(e) <- c("kind", "file", "pattern", "reason")
  odd <- !e$kind %in% c("message", "refusal")
  if (any(odd)) stop(path, ": only cyclo()'s own messages and refusals may be expected, not ", e$kind[odd][1L])
  e$used <- 0L
  e
}
expected <- read_expected(expected_file)

seconds <- function(mode, name) {
  s <- scan(file.path(runs, mode, name, "status"), quiet = TRUE)
  c(status = s[1L], time = s[3L] - s[2L])
}

calls <- compact <- 0
failed <- character()
times <- c(control = 0, routed = 0)
for (f in files) {
  name <- sub("\\.R$", "", basename(f))
  file <- basename(f)
  ok <- TRUE
  ctl <- seconds("control", name)
  rtd <- seconds("routed", name)
  times <- times + c(ctl["time"], rtd["time"])
  a <- normalise(readLines(file.path(runs, "control", name, "out"), warn = FALSE), "control")
  b <- normalise(readLines(file.path(runs, "routed", name, "out"), warn = FALSE), "routed")
  if (!identical(a, b)) {
    ok <- FALSE
    ta <- tempfile(); tb <- tempfile()
    writeLines(a, ta); writeLines(b, tb)
    d <- suppressWarnings(system2("diff", c("-U2", ta, tb), stdout = TRUE))
    say(file, ": the outputs differ (exit status: control ", ctl["status"], ", routed ",
        rtd["status"], "); diff -U2 control routed, line numbers of the outputs:")
    shown <- d[-(1:2)]
    writeLines(paste0("  ", head(shown, 60L)))
    if (length(shown) > 60L) say(file, ": ... ", length(shown) - 60L, " more diff lines")
  } else if (ctl["status"] != 0) {
    say(file, ": stops with an error in both runs (the same output)")
  }
  log <- file.path(runs, "routed", name, "log")
  log <- if (file.exists(log)) readLines(log, warn = FALSE) else character()
  counts <- strsplit(grep("^calls\t", log, value = TRUE), "\t")
  if (!length(counts)) {
    ok <- FALSE
    say(file, ": the routed R wrote no counts (did it start, or crash?)")
  }
  calls <- calls + sum(as.numeric(vapply(counts, `[`, "", 2L)))
  compact <- compact + sum(as.numeric(vapply(counts, `[`, "", 3L)))
  for (ev in strsplit(grep("^(calls\t|$)", log, value = TRUE, invert = TRUE), "\t")) {
    ev <- c(ev, "", "", "", "")[1:4]
    hit <- which(expected$kind == ev[1L] & expected$file %in% c("*", file) &
                 vapply(expected$pattern, grepl, NA, x = ev[3L]))
    if (length(hit)) {
      expected$used[hit[1L]] <- expected$used[hit[1L]] + 1L
    } else {
      ok <- FALSE
      what <- switch(ev[1L],
        message = paste0("cyclo() raised \"", ev[3L], "\" where rep() raised \"", ev[4L],
                         "\" (not in ", basename(expected_file), ")"),
        refusal = paste0("cyclo() refused a POSIXlt: ", ev[3L], " (not in ", basename(expected_file), ")"),
        fault = paste0("cyclo() failed where R's function gives a value: ", ev[3L]),
        paste(ev, collapse = " "))
      say(file, ": ", ev[2L], ": ", what)
    }
  }
  if (!ok) failed <- c(failed, file)
}

for (i in which(expected$used > 0L))
  say("expected, ", expected$used[i], " times: ", expected$kind[i], " | ", expected$file[i],
      " | ", expected$pattern[i], " (", expected$reason[i], ")")
for (i in which(expected$used == 0L))
  say("note: an expected difference not seen: ", expected$kind[i], " | ", expected$file[i],
      " | ", expected$pattern[i])

wall <- vapply(c("control", "routed"), function(m) {
  t <- scan(file.path(runs, paste0(m, ".time")), quiet = TRUE)
  t[2L] - t[1L]
}, 0)
say(sprintf("time summed over files: control %.0f s, routed %.0f s (%.2fx); wall: %.0f s, %.0f s",
            times[1L], times[2L], times[2L] / times[1L], wall[1L], wall[2L]))
say(sprintf("%d calls answered by cyclo(), %d of them compact (%.1f%%); %d of %d files compared equal",
            calls, compact, 100 * compact / max(calls, 1), length(files) - length(failed), length(files)))
counts <- Sys.getenv("OSTINA_TEST_COUNTS")
if (nzchar(counts))
  cat(sprintf("%d passed, %d failed\n", length(files) - length(failed), length(failed)),
      file = counts, append = TRUE)
if (calls == 0) failed <- c(failed, "(no call answered)")
if (length(failed)) {
  say(sprintf("FAIL (%d of %d files differ: %s)", length(failed), length(files),
              paste(failed, collapse = ", ")))
  quit(status = 1)
}
say(sprintf("PASS (%d calls answered in %d files)", calls, length(files)))
