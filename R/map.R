# cyclo_map(x, f, ...) gives f(x, ...) for an element-wise f without building
# x: f runs on the pattern, and its result is repeated with x's counts, as
# cyclo() repeats a pattern (a new object over cyclo(result) keeps what rep()
# keeps of it). Anything but a compact object whose attributes come from its
# pattern is its own pattern: f runs on it whole. With y, an object of the
# same length: f over the pattern elements the two read together.
#
# Unless check = FALSE, f is called a second time on its pattern shuffled
# (order, length and multiplicities changed) and must give f(pattern) at
# those positions: so a function that is not element-wise, or an argument
# in ... that pairs with the pattern, is refused whatever x's state.
cyclo_map <- function(x, f, ..., y, check = TRUE) {
  call <- sys.call()
  f <- match.fun(f)
  refuse <- function(msg) stop(simpleError(paste0("cyclo_map: ", msg), call))
  if (!isTRUE(check) && !isFALSE(check)) refuse("'check' must be TRUE or FALSE")
  two <- !missing(y)
  if (two && length(y) != length(x)) {
    refuse(sprintf(paste0("'x' and 'y' have different lengths (%.0f and %.0f); ",
                          "give 'y' as long as 'x'"), length(x), length(y)))
  }
  plan <- if (two) pair_plan(x, y) else one_plan(x)
  g <- if (two) function(v) f(v[[1L]], v[[2L]], ...) else function(v) f(v[[1L]], ...)
  r <- g(plan$args)
  why <- unfit(r, length(plan$args[[1L]]))
  if (!is.null(why)) refuse(paste("'f'", why))
  if (check) {
    why <- not_elementwise(g, plan$args, r)
    if (!is.null(why)) {
      refuse(paste0("'f' is not element-wise on this pattern: ", why, ". To pair a vector ",
                    "with 'x', give it as 'y =', not in '...'; 'check = FALSE' skips this ",
                    "check for an 'f' known to be element-wise"))
    }
  }
  build <- plan$build
  rm(plan)
  # A result whose class has a rep() method of its own is not repeated
  # compactly (cyclo() hands it to that method): f then runs on the whole.
  if (!identical(build, identity) && !is_compact_object(cyclo(r))) {
    return(if (two) f(x, y, ...) else f(x, ...))
  }
  build(r)
}

# What f runs on (args: x's pattern, or x itself) and how its result r
# becomes the answer. Only the pattern elements that x shows are given to
# f: one left out (an empty run, the tail of an object shorter than its
# pattern) would change what a function of the whole pattern, such as
# factor() or format(), gives for the rest.
one_plan <- function(x) {
  p <- .Call(map_pattern, x, NULL)
  if (is.null(p) || length(x) == 0) return(list(args = list(x), build = identity))
  keep <- .Call(map_present, x)
  if (!is.null(keep)) p <- p[keep]
  list(args = list(p), build = function(r) .Call(map_cyclo, x, cyclo(r)))
}

# Two compact objects of the same counts pair their patterns; of other
# counts, the pattern elements that their merged runs read; any other two
# are given to f whole, as are compact objects whose merged runs would be
# too many (map_merge() says how many).
pair_plan <- function(x, y) {
  whole <- list(args = list(x, y), build = identity)
  p <- .Call(map_pattern, x, NULL)
  if (is.null(p) || length(x) == 0) return(whole)
  q <- .Call(map_pattern, y, x)
  if (!is.null(q)) {
    keep <- .Call(map_present, x)
    if (!is.null(keep)) {
      p <- p[keep]
      q <- q[keep]
    }
    return(list(args = list(p, q), build = function(r) .Call(map_cyclo, x, cyclo(r))))
  }
  q <- .Call(map_pattern, y, NULL)
  m <- if (!is.null(q)) .Call(map_merge, x, y)
  if (is.null(m)) return(whole)
  args <- list(p[m$ix], q[m$iy])
  list(args = args, build = merged_build(length(x), m$each, m$lens, m$span))
}

# The answer from f over the merged runs: runs of one length repeated to
# the length; other runs over the whole object; or those of one common
# period, repeated. (Its own function, so that it keeps none of the merge's
# indices alive.)
merged_build <- function(n, each, lens, span) {
  function(r) {
    if (!is.null(each)) return(cyclo(r, each = each, length.out = n))
    runs <- cyclo(r, times = lens)
    if (span == n) runs else cyclo(runs, length.out = n)
  }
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

# Why g, which gave r on args, is not element-wise there; NULL when g of
# args shuffled is r at the shuffled positions. Both sides pass through
# `[` before they are compared, so that what `[` keeps of f's attributes
# (names, a factor's levels, a class) counts and what it drops does not.
# The second call's warnings and messages repeat the first call's, and are
# muffled.
not_elementwise <- function(g, args, r) {
  n <- length(args[[1L]])
  if (n == 0) return(NULL)
  idx <- NULL
  shuffled <- lapply(args, function(a) {
    s <- .Call(map_shuffled, a)
    if (is.null(s)) {
      if (is.null(idx)) idx <<- .Call(map_shuffle_index, n)
      s <- a[idx]
    }
    s
  })
  quiet <- function(c) tryInvokeRestart(if (inherits(c, "warning")) "muffleWarning" else "muffleMessage")
  a <- tryCatch(withCallingHandlers(g(shuffled), warning = quiet, message = quiet),
                error = identity)
  rm(shuffled)
  if (inherits(a, "error")) {
    return(paste0("on its elements in another order, some repeated, it failed (",
                  conditionMessage(a), ")"))
  }
  if (.Call(map_agrees, a, r)) return(NULL)
  if (is.null(idx)) idx <- .Call(map_shuffle_index, n)
  if (length(a) == length(idx) && identical(a[seq_along(a)], r[idx])) return(NULL)
  "on its elements in another order, some repeated, it gave other values than at those positions of f(pattern)"
}
