# cyclo_map(x, f, ...) gives f(x, ...) for an element-wise f without building
# x: f runs on the pattern, and its result is repeated with x's counts, as
# cyclo() repeats a pattern (a new object over cyclo(result) keeps what rep()
# keeps of it). Anything but a compact object whose attributes come from its
# pattern is a plain vector to f. With y, an object of the same counts,
# f(pattern of x, pattern of y, ...); any other y makes it f(x, y, ...).
cyclo_map <- function(x, f, ..., y) {
  call <- sys.call()
  f <- match.fun(f)
  two <- !missing(y)
  p <- .Call(map_pattern, x, NULL)
  q <- if (two && !is.null(p)) .Call(map_pattern, y, x)
  if (is.null(p) || length(p) == 0L || (two && is.null(q))) {
    return(if (two) f(x, y, ...) else f(x, ...))
  }
  r <- if (two) f(p, q, ...) else f(p, ...)
  why <- unfit(r, length(p))
  if (!is.null(why)) stop(simpleError(paste0("cyclo_map: 'f' ", why), call))
  .Call(map_cyclo, x, cyclo(r))
}

# Why f's result r cannot be the pattern of n elements; NULL when it can.
unfit <- function(r, n) {
  if (is.data.frame(r)) {
    "returned a data frame; return one of its columns"
  } else if (inherits(r, "POSIXlt")) {
    "returned a POSIXlt date-time; convert it with as.POSIXct() in 'f'"
  } else if (is.null(r) || !is_served(r)) {
    sprintf("returned an object of type '%s'; it must return an atomic vector or a list",
            typeof(r))
  } else if (length(r) != n) {
    sprintf("returned %.0f value%s for a pattern of %.0f; it must return one per pattern element",
            length(r), if (length(r) == 1) "" else "s", n)
  }
}
