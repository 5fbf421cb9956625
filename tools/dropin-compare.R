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

# What differs from run to run whatever rep() is: the run's own directory
# and R's temporary directory under it, addresses, timings.
normalise <- function(lines, mode, pids) {
  sub_all <- function(pattern, by, fixed = FALSE, perl = FALSE)
    lines <<- gsub(pattern, by, lines, fixed = fixed, perl = perl, useBytes = TRUE)
  # Padding: widths follow the lengths of the names normalised below.
  sub_all("[ \t]+$", "")
  sub_all("  +", " ")
  sub_all(file.path(ran_in, tag[[mode]]), "<run>", fixed = TRUE)
  sub_all(ran_in, "<work>", fixed = TRUE)
  sub_all("DROPIN_MODE: (control|routed)", "DROPIN_MODE: <mode>")
  # R's temporary directory, and the names made in it (by tempfile(), in
  # this R or a child such as R CMD INSTALL).
  sub_all("Rtmp[[:alnum:]]{6}", "Rtmp<id>")
  sub_all("Rtmp<id>/[^/\"' ]+", "Rtmp<id>/<tempname>")
  # Addresses first: one may begin with a process id in hex, after its "0x".
  sub_all("0x[[:xdigit:]]+", "0x<addr>")
  sub_all("@[[:xdigit:]]{8,}", "@<addr>")         # .Internal(inspect())
  # Other tempfile() names: a prefix, the process id in hex, a random number in
  # hex; what precedes them is a letter, a slash or a quote, never a digit.
  for (p in pids)
    sub_all(sprintf("(?<=[[:alpha:]/\"'_])%x[[:xdigit:]]{1,8}\\b", p), "<tempname>", perl = TRUE)
  sub_all("(child |`)[0-9]+`?", "\\1<pid>")     # parallel's children
  # Dates and clock times of the days from the runs' start to now
  # (Sys.Date(), date(), file.info(), Sys.time()): this may run after midnight.
  for (d in format(days, "%Y-%m-%d")) sub_all(paste0(d, "( [0-9:.]+)?"), "<now>")
  for (d in format(days, "%a %b %d")) sub_all(paste(d, "[0-9:]+ [0-9]{4}"), "<now>")
  # Timings: "Time elapsed: ..." lines; the output of an expression that
  # reads the clock, the memory manager, the C stack or the process
  # (system.time(), proc.time(), Sys.time(), date(), gc(), memory.profile(),
  # Cstack_info(), Sys.getpid()) or a variable set from Sys.time(), up to
  # the next prompt (an echoed line, "> ", "+ " or an example's "name> ");
  # lsof's lines.
  sub_all("Time elapsed: .*$", "Time elapsed: <times>")
  sub_all("Time difference of [0-9.e+-]+ (secs|mins)", "Time difference of <t>")
  sub_all("^R [0-9]+ [[:alnum:]]+ .*$", "<lsof>")
  # The columns of parse data of a file whose first line holds a
  # temporary path, of varying length (R CMD INSTALL's R.INSTALL<hex>).
  sub_all("^ \\$ col2 : int .*$", " $ col2 : int <columns>")
  # The rows of numbers under a header of proc.time()'s or Cstack_info()'s.
  for (h in grep("(user|user\\.self)( +(system|sys\\.self) +elapsed.*)?$|size +current +direction",
                 lines, useBytes = TRUE)) {
    i <- h + 1L
    while (i <= length(lines) && grepl("^[[:alnum:]_.]* *[-0-9.NA ]+$", lines[i], useBytes = TRUE)) {
      lines[i] <- "<times>"
      i <- i + 1L
    }
  }
  prompt <- "^[[:alnum:]._]{0,6}[>+] "
  echo <- grepl(prompt, lines, useBytes = TRUE)
  reads <- paste0("\\b(system\\.time|proc\\.time|Sys\\.time|date|gc|memory\\.profile|Cstack_info|",
                  "Sys\\.getpid)\\(|rm\\(\\.Random\\.seed\\)")
  marked <- echo & grepl(reads, lines, perl = TRUE, useBytes = TRUE)
  # A variable set from Sys.time(), in the next 20 expressions.
  set <- "([[:alnum:]._]+) *(<-|=) *(as\\.POSIX..\\()?Sys\\.time\\(\\)"
  for (a in which(echo & grepl(set, lines, perl = TRUE, useBytes = TRUE))) {
    v <- sub(paste0("^.*?", set, ".*$"), "\\1", lines[a], perl = TRUE, useBytes = TRUE)
    near <- head(which(echo)[which(echo) > a], 20L)
    near <- near[grepl(paste0("\\b", gsub(".", "\\.", v, fixed = TRUE), "\\b"), lines[near],
                       perl = TRUE, useBytes = TRUE)]
    marked[near] <- TRUE
  }
  # So does an expression that removes .Random.seed: it draws from a fresh
  # seed. R's own markers IGNORE_RDIFF_BEGIN and _END tell more.
  for (h in which(marked)) {
    i <- h + 1L
    while (i <= length(lines) && !echo[i]) {
      lines[i] <- "<varies>"
      i <- i + 1L
    }
  }
  begin <- grep("IGNORE_RDIFF_BEGIN", lines, useBytes = TRUE)
  end <- grep("IGNORE_RDIFF_END", lines, useBytes = TRUE)
  for (b in begin) {
    e <- end[end > b][1L]
    if (!is.na(e) && e > b + 1L) lines[(b + 1L):(e - 1L)] <- "<varies>"
  }
  lines
}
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
  a <- normalise(readLines(file.path(run_dir("control", name), "out"), warn = FALSE), "control", pids$control)
  b <- normalise(readLines(file.path(run_dir("routed", name), "out"), warn = FALSE), "routed", pids$routed)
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
