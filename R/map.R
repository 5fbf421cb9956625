# cyclo_map(x, f, ...) gives f(x, ...) for an element-wise f without building
# x: f runs on the pattern, and its result is repeated with x's counts, as
# cyclo() repeats a pattern (a new object over cyclo(result) keeps what rep()
# keeps of it). Anything but a compact object whose attributes come from its
# pattern (or are a class that cyclo() keeps) is its own pattern: f runs on
# it whole. With y, an object of the same length: f over the pattern
# elements the two read together.
#
# Unless check = FALSE, f is called again on probes of its pattern and must
# give f(pattern) at their positions (see map_check()): a variant (the
# pattern backwards, its extremes and x's last element repeated, a length
# of x's remainder modulo 6) and x's own shape cut down (map_variant() and
# map_shape() in C). So a function that is not element-wise, or an argument
# in ... that pairs with the pattern, is refused whatever x's state.
cyclo_map <- function(x, f, ..., y, check = TRUE) {
  if (!is.function(f)) f <- match.fun(f)
  if (!isTRUE(check) && !isFALSE(check)) map_refuse("'check' must be TRUE or FALSE", sys.call())
  if (!missing(y)) return(map_pair(x, y, f, check, sys.call(), ...))
  s <- if (length(x)) .Call(map_pattern, x, NULL, FALSE)
  if (is.null(s) && is.object(x) && length(x)) s <- adopted_pattern(x)
  if (is.null(s)) {
    r <- f(x, ...)
    map_fit(r, length(x), sys.call())
    if (check && length(x)) {
      map_check(f, list(x), r, list(.Call(map_variant, x, length(x), 0), NULL), sys.call(), ...)
    }
    return(r)
  }
  keep <- .Call(map_present, x)
  if (!is.null(keep)) s <- s[keep]
  # A view written in places: f runs once on the pattern and the elements
  # written together (so that f's view of all x's values takes them in, as
  # f(x) does), and the check's probes read both; the result is split back.
  written <- .Call(map_written, x, s)
  ns <- length(s)
  if (!is.null(written)) s <- written[[3L]]
  r <- f(s, ...)
  if (length(r) != length(s) || is.object(r) || !is.atomic(r) && !is.list(r)) {
    map_fit(r, length(s), sys.call())
  }
  if (check) {
    # As map_check() does, written out: this is the path of every call.
    call <- sys.call()
    probes <- .Call(map_probes, x, s, written)
    v <- probes[[1L]][[3L]]
    if (is.null(v)) v <- s[probe_index(probes[[1L]])]
    cut <- probes[[2L]]
    w <- if (!is.null(cut)) cut[[3L]]
    if (!is.null(cut) && is.null(w)) w <- s[probe_index(cut)]
    a <- withCallingHandlers(list(f(v, ...), if (!is.null(cut)) f(w, ...)), warning = muffle,
                             message = muffle, error = function(e) probe_failed(e, call))
    v <- w <- NULL
    if (.Call(map_agree_all, a, r, probes)) map_settle(a, r, probes, call)
  }
  if (is.null(written)) return(map_build(x, r))
  rw <- r[ns + seq_len(length(r) - ns)]
  r <- r[seq_len(ns)]
  map_written_too(map_build(x, r), written, x, f, r, rw, ...)
}

# out, f(pattern) repeated, written where x's view was with rw, f of the
# elements there; where out cannot take them, or they lost f's attributes,
# f(x) itself.
map_written_too <- function(out, w, x, f, r, rw, ...) {
  own <- function(v) {
    a <- attributes(v)
    a[sort(setdiff(names(a), "names"))]
  }
  patched <- if (identical(own(rw), own(r))) .Call(map_patch, out, w, rw)
  if (is.null(patched)) f(x, ...) else patched
}

# r, f of the pattern elements compact x shows, repeated with x's counts.
map_build <- function(x, r) {
  out <- .Call(map_result, x, r)
  if (!is.null(out)) return(out)
  proto <- cyclo(r)
  if (is_compact_object(proto)) return(.Call(map_cyclo, x, proto))
  # A result whose class has a rep() method of its own: that method repeats
  # it, as cyclo() hands it over.
  repeat_by(r, .Call(map_counts, x), cyclo)
}

map_refuse <- function(msg, call) stop(simpleError(paste0("cyclo_map: ", msg), call))

# The pattern of a compact subset of a classed object (its class on itself,
# over a pattern of none), with that class, where cyclo() keeps all of it.
adopted_pattern <- function(x) {
  s <- .Call(map_pattern, x, NULL, TRUE)
  if (is.null(s)) return(NULL)
  kept <- tryCatch(cyclo(s), error = function(e) NULL)
  own <- function(v) {
    a <- attributes(v)
    a[sort(setdiff(names(a), "names"))]
  }
  if (is_compact_object(kept) && identical(own(kept), own(x))) s else NULL
}

# Two compact objects of the same counts pair their patterns; of other
# counts, the pattern elements that their merged runs read; any other two
# are given to f whole.
map_pair <- function(x, y, f, check, call, ...) {
  if (length(y) != length(x)) {
    map_refuse(sprintf(paste0("'x' and 'y' have different lengths (%.0f and %.0f); ",
                              "give 'y' as long as 'x'"), length(x), length(y)), call)
  }
  n <- length(x)
  # A view written in places is paired whole.
  written <- !is.null(.Call(map_written, x, NULL)) || !is.null(.Call(map_written, y, NULL))
  p <- if (n && !written) .Call(map_pattern, x, NULL, FALSE)
  q <- if (!is.null(p)) .Call(map_pattern, y, x, FALSE)
  if (!is.null(q)) {
    keep <- .Call(map_present, x)
    if (!is.null(keep)) {
      p <- p[keep]
      q <- q[keep]
    }
    r <- f(p, q, ...)
    map_fit(r, length(p), call)
    if (check) {
      shape <- .Call(map_shape, x)
      map_check(f, list(p, q), r, list(.Call(map_variant, p, n, shape[[1L]]),
                                       if (!is.null(shape[[2L]])) list(0, shape[[2L]], NULL)), call, ...)
    }
    return(map_build(x, r))
  }
  q <- if (!is.null(p)) .Call(map_pattern, y, NULL, FALSE)
  m <- if (!is.null(q)) .Call(map_merge, x, y)
  # Beyond the budget, nothing is built but where the full vectors fit in it.
  if (!is.null(m$budget)) {
    if (full_bytes(x, y, n) > m$budget) map_refuse(too_many_runs(x, y, n, m), call)
    m <- NULL
  }
  if (is.null(m)) {
    r <- f(x, y, ...)
    map_fit(r, n, call)
    if (check && n) map_check(f, list(x, y), r, list(.Call(map_variant, x, n, 0), NULL), call, ...)
    return(r)
  }
  p <- p[m$ix]
  q <- q[m$iy]
  r <- f(p, q, ...)
  map_fit(r, length(p), call)
  if (check) {
    at <- merged_index(n, m$each, m$lens, m$span)
    probes <- list(.Call(map_variant, p, n, at(n) - 1), if (n <= 4096) list(0, at(seq_len(n)), NULL))
    map_check(f, list(p, q), r, probes, call, ...)
  }
  merged_build(n, m$each, m$lens, m$span)(r)
}

# Why a pair is refused whose merged runs would not fit in the budget:
# their count, or the common period over which they repeat, and what the
# full vectors would take.
too_many_runs <- function(x, y, n, m) {
  big <- function(v) format(v, big.mark = ",", scientific = FALSE)
  bytes <- full_bytes(x, y, n)
  full <- if (bytes >= 1e12) sprintf("%.1f TB", bytes / 1e12) else sprintf("%.1f GB", bytes / 1e9)
  what <- if (m$span < n) {
    sprintf("repeat together only every %s elements (their common period)", big(m$span))
  } else {
    "read their patterns together along their whole length"
  }
  sprintf(paste0("'x' and 'y' %s, in more than %s runs, more than fit in %.0f MB; their full ",
                 "vectors would take %s. To build them, call f(x[], y[])"),
          what, big(m$runs), m$budget / 2^20, full)
}

full_bytes <- function(x, y, n) {
  n * (type_bytes[[typeof(x)]] + type_bytes[[typeof(y)]])
}

# The merged run that positions i of the pair read (1-based).
merged_index <- function(n, each, lens, span) {
  function(i) {
    i <- (i - 1) %% span
    if (!is.null(each)) i %/% each + 1 else findInterval(i, cumsum(lens)) + 1
  }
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

# Stops unless f's result r can be the pattern of n elements.
map_fit <- function(r, n, call) {
  if (length(r) == n && !is.object(r) && (is.atomic(r) || is.list(r) && !is.pairlist(r))) return()
  why <- unfit(r, n)
  if (!is.null(why)) map_refuse(paste("'f'", why), call)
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

# f, which gave r on args, must give r at the positions of each probe: f of
# args read at those positions, through `[` on both sides (so that what `[`
# keeps of f's attributes counts and what it drops does not). A probe is
# list(head, tail, values): see map_variant() and map_shape() in C. The
# probes' warnings and messages repeat the first call's and are muffled; an
# error in them fails the check.
map_check <- function(f, args, r, probes, call, ...) {
  at <- function(pr, k) {
    got <- if (k == 1L) pr[[3L]] else .Call(map_take, args[[k]], pr[[1L]], pr[[2L]])
    if (is.null(got)) args[[k]][probe_index(pr)] else got
  }
  run <- function(pr) {
    if (is.null(pr)) NULL else if (length(args) == 2L) f(at(pr, 1L), at(pr, 2L), ...) else f(at(pr, 1L), ...)
  }
  a <- withCallingHandlers(list(run(probes[[1L]]), run(probes[[2L]])), warning = muffle,
                           message = muffle, error = function(e) probe_failed(e, call))
  if (.Call(map_agree_all, a, r, probes)) map_settle(a, r, probes, call)
}

# Stops unless each probe's result a[[k]] that the routine could not
# compare at once is, through `[`, r at the probe's positions.
map_settle <- function(a, r, probes, call) {
  for (k in seq_along(probes)) {
    pr <- probes[[k]]
    if (is.null(pr) || !.Call(map_agree_all, a[k], r, probes[k])) next
    ak <- a[[k]]
    if (length(ak) == pr[[1L]] + length(pr[[2L]]) &&
        identical(ak[seq_along(ak)], r[probe_index(pr)])) next
    map_not_elementwise(if (k == 1L) {
      "on its elements in another order, some repeated, it gave other values than at those positions of f(pattern)"
    } else {
      "on the pattern with x's own counts cut down, it gave other values than f(pattern) repeated alike"
    }, call)
  }
}

probe_failed <- function(e, call) {
  map_not_elementwise(paste0("on its elements in another order, some repeated, it failed (",
                             conditionMessage(e), ")"), call)
}

muffle <- function(c) tryInvokeRestart(if (inherits(c, "warning")) "muffleWarning" else "muffleMessage")

map_not_elementwise <- function(why, call) {
  map_refuse(paste0("'f' is not element-wise on this pattern: ", why, ". To pair a vector ",
                    "with 'x', give it as 'y =', not in '...'; 'check = FALSE' skips this ",
                    "check for an 'f' known to be element-wise"), call)
}

probe_index <- function(pr) c(if (pr[[1L]] > 0) seq.int(pr[[1L]], 1), pr[[2L]])
