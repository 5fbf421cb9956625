# What make dropin's comparison (tools/dropin-compare.R) takes out of both
# runs' outputs before comparing them; tools/dropin-normalise-test.R tests
# it over fixed outputs. Sourced, not run.

# The days as date() and format(, "%c") print them ("Mon Jan  4"), in
# English whatever the locale, after runs of spaces were made one: the day
# of the month then has no padding, and may have a leading zero elsewhere.
ctime_days <- function(days) {
  lt <- as.POSIXlt(days)
  wday <- c("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat")[lt$wday + 1L]
  sprintf("%s %s 0?%d", wday, month.abb[lt$mon + 1L], lt$mday)
}

# What differs from run to run whatever rep() is: the run's own directory
# and R's temporary directory under it, addresses, timings.
normalise <- function(lines, mode, pids, days, ran_in) {
  tag <- c(control = "rep", routed = "cyc")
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
  for (d in ctime_days(days)) sub_all(paste(d, "[0-9:]+ [0-9]{4}"), "<now>")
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
