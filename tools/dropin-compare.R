# Compares the control and routed runs of make dropin (tools/dropin.sh),
# file by file, and prints every difference, then one line of result.
# Arguments: the work directory (the runs are in rep/ and cyc/, their
# times in control.time and routed.time), the expected differences and the
# list of files run.
args <- commandArgs(TRUE)
work <- args[1L]
expected_file <- args[2L]
files <- readLines(args[3L])
# The path the runs had, when they were kept elsewhere (DROPIN_KEEP).
ran_in <- if (length(args) > 3L) args[4L] else work
tag <- c(control = "rep", routed = "cyc")
run_dir <- function(mode, name) file.path(work, tag[[mode]], "runs", name)
say <- function(...) cat("dropin: ", ..., "\n", sep = "")

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L])), "dropin-normalise.R"))

# Every day from the control run's start to now, in local time.
days <- local({
  start <- as.POSIXct(scan(file.path(work, "control.time"), quiet = TRUE)[1L], origin = "1970-01-01")
  seq(as.Date(format(start, "%Y-%m-%d")), as.Date(format(Sys.time(), "%Y-%m-%d")), by = "day")
})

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
expected <- tryCatch(read_expected(expected_file), error = function(e) {
  say("FAIL (", conditionMessage(e), ")")
  quit(status = 1)
})

seconds <- function(mode, name) {
  s <- scan(file.path(run_dir(mode, name), "status"), quiet = TRUE)
  c(status = s[1L], time = s[3L] - s[2L])
}

calls <- compact <- entered <- failures <- 0
failed <- character()
times <- c(control = 0, routed = 0)
# Only files that end alike are timed: a run that stops early is short.
alike <- 0L
for (f in files) {
  name <- sub("\\.R$", "", basename(f))
  file <- basename(f)
  ok <- TRUE
  ctl <- seconds("control", name)
  rtd <- seconds("routed", name)
  if (ctl["status"] == rtd["status"]) {
    times <- times + c(ctl["time"], rtd["time"])
    alike <- alike + 1L
  }
  logs <- lapply(c(control = "control", routed = "routed"), function(m) {
    f <- file.path(run_dir(m, name), "log")
    if (file.exists(f)) readLines(f, warn = FALSE) else character()
  })
  pids <- lapply(logs, function(l) as.integer(vapply(strsplit(grep("^calls\t", l, value = TRUE), "\t"), `[`, "", 4L)))
  a <- normalise(readLines(file.path(run_dir("control", name), "out"), warn = FALSE), "control", pids$control, days, ran_in)
  b <- normalise(readLines(file.path(run_dir("routed", name), "out"), warn = FALSE), "routed", pids$routed, days, ran_in)
  if (!identical(a, b)) {
    ok <- FALSE
    ta <- tempfile(); tb <- tempfile()
    writeLines(a, ta); writeLines(b, tb)
    d <- suppressWarnings(system2("diff", c("-U2", ta, tb), stdout = TRUE))
    # A run that stops early: where, and its last lines.
    for (m in c("control", "routed")) {
      st <- if (m == "control") ctl["status"] else rtd["status"]
      other <- if (m == "control") rtd["status"] else ctl["status"]
      if (st != 0 && other == 0) {
        out <- if (m == "control") a else b
        say(file, ": the ", m, " run stops (exit status ", st, ") at line ", length(out),
            " of its output, where the other goes on; its last lines:")
        writeLines(paste0("  | ", tail(out, 12L)))
      }
    }
    say(file, ": the outputs differ (exit status: control ", ctl["status"], ", routed ",
        rtd["status"], "); diff -U2 control routed, line numbers of the outputs:")
    shown <- d[-(1:2)]
    # After a stop, the rest of the other run's output says little more.
    n <- if (ctl["status"] != rtd["status"]) 12L else 60L
    writeLines(paste0("  ", head(shown, n)))
    if (length(shown) > n) say(file, ": ... ", length(shown) - n, " more diff lines")
  } else if (ctl["status"] != 0) {
    say(file, ": stops with an error in both runs (the same output)")
  }
  log <- logs$routed
  counts <- strsplit(grep("^calls\t", log, value = TRUE), "\t")
  if (!length(counts)) {
    ok <- FALSE
    say(file, ": the routed R wrote no counts (did it start, or crash?)")
  }
  calls <- calls + sum(as.numeric(vapply(counts, `[`, "", 2L)))
  compact <- compact + sum(as.numeric(vapply(counts, `[`, "", 3L)))
  e <- sum(as.numeric(vapply(counts, `[`, "", 5L)))
  n <- sum(as.numeric(vapply(counts, `[`, "", 2L))) + sum(as.numeric(vapply(counts, `[`, "", 6L)))
  entered <- entered + e
  failures <- failures + sum(as.numeric(vapply(counts, `[`, "", 6L)))
  if (e != n) {
    ok <- FALSE
    say(file, ": ", e, " calls reached cyclo() but ", n, " were answered or failed: the others returned past the count")
  }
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
  t <- scan(file.path(work, paste0(m, ".time")), quiet = TRUE)
  t[2L] - t[1L]
}, 0)
say(sprintf("time summed over the %d files that end alike: control %.0f s, routed %.0f s (%.2fx); wall: %.0f s, %.0f s",
            alike, times[1L], times[2L], times[2L] / times[1L], wall[1L], wall[2L]))
say(sprintf("%d calls reached cyclo(): %d answered, %d of them compact (%.1f%%), %d failed; %d of %d files compared equal",
            entered, calls, compact, 100 * compact / max(calls, 1), failures, length(files) - length(failed), length(files)))
counts <- Sys.getenv("OSTINA_TEST_COUNTS")
if (nzchar(counts))
  cat(sprintf("%d passed, %d failed\n", length(files) - length(failed), length(failed)),
      file = counts, append = TRUE)
if (length(failed)) {
  say(sprintf("FAIL (%d of %d files differ: %s)", length(failed), length(files),
              paste(failed, collapse = ", ")))
  quit(status = 1)
}
if (calls == 0) {
  say("FAIL (no call reached cyclo(): rep() was not routed)")
  quit(status = 1)
}
say(sprintf("PASS (%d calls answered in %d files)", calls, length(files)))
