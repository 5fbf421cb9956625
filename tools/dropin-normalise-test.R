# Tests make dropin's normaliser (tools/dropin-normalise.R) over fixed
# outputs, so that no day of the month and no midnight between the two
# runs decides whether the lane passes. Run by tools/dropin.sh first:
#
#   R --file=dropin-normalise-test.R
#
# Prints a line per failure and "dropin-normalise: N passed, N failed";
# with OSTINA_TEST_COUNTS set, appends the counts there. Exits 1 on any
# failure.
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L]))
source(file.path(here, "dropin-normalise.R"))

wdays <- c("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat")
# What R prints of the clock at `t` (seconds of `day`, a Date), as the
# files of the lane print it: date() and "%c" pad the day with a space.
printed <- function(day, t) {
  lt <- as.POSIXlt(day)
  hms <- sprintf("%02d:%02d:%02d", t %/% 3600, t %/% 60 %% 60, t %% 60)
  ctime <- sprintf("%s %s %2d %s %d", wdays[lt$wday + 1L], month.abb[lt$mon + 1L], lt$mday,
                   hms, lt$year + 1900L)
  iso <- format(day, "%Y-%m-%d")
  c(sprintf("[1] \"%s\"", ctime),
    sprintf("[1] \"structure(4, \\\"Object created\\\" = \\\"%s\\\")\"", ctime),
    sprintf("Created: %s", ctime),
    sprintf("[1] \"%s %s UTC\"", iso, hms),
    sprintf("[1] \"%s\"", iso),
    sprintf("mtime: %s %s.123", iso, hms))
}

passed <- failed <- 0L
check <- function(ok, what) {
  if (isTRUE(ok)) {
    passed <<- passed + 1L
  } else {
    failed <<- failed + 1L
    cat("dropin-normalise: FAIL:", what, "\n")
  }
}
both <- function(a, b, days) {
  list(normalise(a, "control", integer(), days, "/w"), normalise(b, "routed", integer(), days, "/w"))
}

# Every day 1 to 31 (a month of 31 days, and the 29th of a leap February),
# the two runs seconds apart: equal once normalised, and nothing of the
# date or time left.
for (day in c(as.Date("2027-01-01") + 0:30, as.Date("2028-02-29"))) {
  day <- as.Date(day, origin = "1970-01-01")
  n <- both(printed(day, 7 * 3600 + 44 * 60 + 24), printed(day, 7 * 3600 + 44 * 60 + 46), day)
  check(identical(n[[1L]], n[[2L]]), paste(format(day), "same day: the outputs differ"))
  check(!any(grepl("[0-9]{2}:[0-9]{2}", n[[1L]])), paste(format(day), "a clock time is left"))
}

# Across midnight, on each of those days: the control run before it, the
# routed run after it, with both days known.
for (day in as.Date("2027-01-01") + -1:30) {
  day <- as.Date(day, origin = "1970-01-01")
  n <- both(printed(day, 86399), printed(day + 1, 1), c(day, day + 1))
  check(identical(n[[1L]], n[[2L]]), paste(format(day), "across midnight: the outputs differ"))
}

# What must stay: a value that differs, and a date outside the runs' days
# (a date a test prints of its own, not the clock).
n <- both("[1] 4", "[1] 5", as.Date("2027-01-04"))
check(!identical(n[[1L]], n[[2L]]), "different values compare equal")
fixed <- printed(as.Date("2026-12-25"), 3600)
n <- both(fixed, fixed, as.Date("2027-01-04"))
check(identical(n[[1L]], fixed), "a date outside the runs' days was normalised")
n <- both(printed(as.Date("2027-01-04"), 3600), printed(as.Date("2027-01-05"), 3600), as.Date("2027-01-04"))
check(!identical(n[[1L]], n[[2L]]), "a day outside the runs' days was normalised")

cat(sprintf("dropin-normalise: %d passed, %d failed\n", passed, failed))
counts <- Sys.getenv("OSTINA_TEST_COUNTS")
if (nzchar(counts)) cat(sprintf("%d passed, %d failed\n", passed, failed), file = counts, append = TRUE)
if (failed) quit(status = 1)
