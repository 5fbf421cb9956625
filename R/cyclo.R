cyclo <- function(x, times = 1L, each = 1L) {
  refuse_parent(x, sys.call())
  restore_units(.Call(make_cyclo, x, times, each), x)
}

cyclo_real <- function(x, times = 1L) {
  refuse_parent(x, sys.call())
  restore_units(.Call(make_rep_real, x, times), x)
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

# A difftime without its units is no longer a difftime (printing and
# arithmetic fail), so they are put back. `out` is bound only here, so the
# assignment changes it in place and keeps it compact.
restore_units <- function(out, x) {
  if (inherits(x, "difftime")) attr(out, "units") <- attr(x, "units")
  out
}
