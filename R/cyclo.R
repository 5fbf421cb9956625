# The .Call results stay bound to `out` alone, so setting an attribute on
# them changes them in place and keeps them compact; the library's errors
# name the user's call.
cyclo <- function(x, times = 1L, each = 1L, length.out = NA) {
  refuse_parent(x, sys.call())
  # length.out wins, as in rep(); more than one count is one count per
  # element of rep(x, each = each); a single count repeats the whole
  # sequence.
  out <- if (!not_given(length.out)) {
    .Call(make_cyclo_len, x, each, length.out)
  } else if (length(times) > 1L) {
    .Call(make_cyclo_runs, x, times, each)
  } else {
    .Call(make_cyclo, x, times, each)
  }
  # A difftime without its units is no longer a difftime (printing and
  # arithmetic fail), and a POSIXct without its time zone shows other
  # times, so both are put back.
  if (inherits(x, "difftime")) attr(out, "units") <- attr(x, "units")
  if (inherits(x, "POSIXct")) attr(out, "tzone") <- attr(x, "tzone")
  out
}

cyclo_real <- function(x, times = 1L) {
  refuse_parent(x, sys.call())
  out <- .Call(make_rep_real, x, times)
  if (inherits(x, "difftime")) attr(out, "units") <- attr(x, "units")
  if (inherits(x, "POSIXct")) attr(out, "tzone") <- attr(x, "tzone")
  out
}

# The library carries a fixed set of attributes and repeats elements. A data
# frame would keep its class but lose its row names (it then prints as
# "<0 rows>"), and a POSIXlt's elements are its components, not its times:
# both would come back malformed, so they are refused here.
refuse_parent <- function(x, call) {
  msg <- if (is.data.frame(x)) {
    "'x' is a data frame; repeat its columns instead"
  } else if (inherits(x, "POSIXlt")) {
    "'x' is a POSIXlt date-time; convert it with as.POSIXct() first"
  }
  if (!is.null(msg)) stop(simpleError(msg, call))
}

# rep() reads an NA or NaN length.out as not given; every other value goes
# to the library, which refuses all but one finite number >= 0.
not_given <- function(v) {
  typeof(v) %in% c("logical", "integer", "double") && length(v) == 1L && is.na(v)
}
