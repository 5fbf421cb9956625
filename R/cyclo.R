# cyclo(x, ...) gives what rep(x, ...) gives, held compact. The counts are
# read as rep() reads them, positionally in rep()'s order too; rep() keeps
# names and what the rep() method of x's class keeps, so the rest is dropped
# before the library carries its attributes. The .Call results stay bound
# to `out` alone, so setting an attribute on them changes them in place and
# keeps them compact.
cyclo <- function(x, times = 1L, length.out = NA, each = 1L) {
  call <- sys.call()
  refuse_parent(x, call)
  in_user_call(call, repeat_compact(x, times, each, length.out, parent.frame()))
}

cyclo_real <- function(x, times = 1L) {
  call <- sys.call()
  refuse_parent(x, call)
  if (typeof(x) != "double") .Call(make_rep_real, x, times) # refuses x
  in_user_call(call, repeat_compact(x, times, 1L, NA, parent.frame()))
}

# rep() turns a data frame into a bare list of its columns, and repeats a
# POSIXlt through its own method, component by component, where the
# library would repeat the components themselves: both are refused, so
# that neither is lost or malformed.
refuse_parent <- function(x, call) {
  msg <- if (is.data.frame(x)) {
    "'x' is a data frame; repeat its columns instead"
  } else if (inherits(x, "POSIXlt")) {
    "'x' is a POSIXlt date-time; convert it with as.POSIXct() first"
  }
  if (!is.null(msg)) stop(simpleError(msg, call))
}

# Errors and warnings name the user's call, as rep()'s do, not one inside
# the package.
in_user_call <- function(call, code) {
  withCallingHandlers(code,
    warning = function(w) {
      warning(simpleWarning(conditionMessage(w), call))
      invokeRestart("muffleWarning")
    },
    error = function(e) stop(simpleError(conditionMessage(e), call))
  )
}

repeat_compact <- function(x, times, each, length.out, env) {
  # rep()'s order: length.out and each, then an empty x (for which rep()
  # reads no other count), then x's type, then times.
  len <- length_out(length.out, x)
  # Refusals of each and of x come from the routine they would go to.
  route <- function(each = 1L) {
    if (!is.na(len)) refuse(x, each = each, length.out = len)
    refuse(x, times = if (length(times) > 1L) times else 1L, each = each)
  }
  each <- each_count(each, route)
  if (!is_served(x)) route()
  if (length(x) == 0L) {
    if (is.na(len) || len == 0) return(x)
    if (is.null(x)) {
      warning("'x' is NULL so the result will be NULL")
      return(NULL)
    }
    each <- 1 # an empty x is lengthened with NAs, whatever each says
  }
  if (is.na(len)) times <- times_count(times, x)
  # No element: an object of length 0.
  if (is.na(len) && length(times) == 1L && (times == 0 || each == 0)) len <- 0
  if (identical(len, 0)) each <- 1

  keep <- kept_attributes(x, env)
  p <- if (is.null(keep)) x else keep_only(x, keep)
  imax <- .Machine$integer.max
  out <- if (!is.na(len)) {
    if (each <= imax) .Call(make_cyclo_len, p, as.integer(each), len)
    else .Call(make_cyclo_wide, p, NA_real_, each, len)
  } else if (length(times) != 1L) {
    .Call(make_cyclo_runs, p, times, as.integer(each))
  } else if (times <= imax && each <= imax) {
    .Call(make_cyclo, p, as.integer(times), as.integer(each))
  } else {
    .Call(make_cyclo_wide, p, times, each, NA_real_)
  }
  # The library carries a class and levels; a difftime's units and a
  # POSIXct's time zone are put back here. A difftime without its units is
  # no longer a difftime, and a POSIXct without its time zone shows other
  # times.
  if (is.null(keep)) keep <- c("units"[inherits(x, "difftime")], "tzone"[inherits(x, "POSIXct")])
  for (a in keep[!keep %in% c("class", "levels")]) attr(out, a) <- attr(x, a)
  out
}

served_types <- c("logical", "integer", "double", "complex", "raw", "character", "list", "NULL")
is_served <- function(x) typeof(x) %in% served_types

# The library's own refusal of a count (given as -1) or of x's type, raised
# by the routine that the count or x would have gone to.
refuse <- function(x, times = 1L, each = 1L, length.out = NULL) {
  if (!is.null(length.out)) .Call(make_cyclo_len, x, each, length.out)
  else if (length(times) > 1L) .Call(make_cyclo_runs, x, times, each)
  else .Call(make_cyclo, x, times, each)
}

# rep()'s reading of a single count (asReal): the first element as a double,
# NA when there is none or it is not atomic; a string is read as a number,
# with R's warning when it is not one.
first_number <- function(v) {
  if (!is.atomic(v) || length(v) == 0L) return(NA_real_)
  as.double(unclass(v)[1L])
}

# length.out as rep() reads it: its first element, NA (not given) when that
# is NA or infinite, cut to a whole number; a string is read as a number.
# Raw bytes, which rep() cannot read as one, are refused by the routine.
length_out <- function(v, x) {
  if (is.raw(v)) refuse(x, length.out = v)
  if (length(v) != 1L) warning("first element used of 'length.out' argument")
  n <- first_number(v)
  if (!is.finite(n)) return(NA_real_)
  if (n <= -1) refuse(x, length.out = -1)
  trunc(n) + 0 # + 0 turns -0 into 0
}

# each as rep() reads it: its first element, 1 when that is NA or does not
# convert to a count, cut to a whole number (which may be 0); route(-1L)
# refuses a negative one, and raw bytes, which rep() cannot read as one.
each_count <- function(v, route) {
  if (is.raw(v)) route(-1L)
  if (length(v) != 1L) warning("first element used of 'each' argument")
  e <- first_number(v)
  if (!is.finite(e)) return(1)
  if (e <= -1) route(-1L)
  trunc(e)
}

# times as rep() reads it: one count, cut to a whole number (which may be
# 0), or the counts of run lengths, which the routine checks. An empty times
# is refused. Its class plays no part: a factor counts by its codes.
times_count <- function(v, x) {
  if (length(v) > 1L) return(v)
  if (length(v) == 0L) refuse(x, times = v)
  t <- if (typeof(v) == "integer") as.integer(unclass(v)) else as.double(unclass(v))
  if (is.na(t) || t <= -1) refuse(x, times = -1L)
  trunc(t)
}

# The attributes that rep() keeps besides the names: those that the rep()
# method of x's class sets in base R and its default packages, and none for
# a class without a method. NULL for a class whose rep() method lies
# elsewhere, and for an S4 object (rep() keeps its class): the library then
# carries what it carries.
kept_attributes <- function(x, env) {
  if (isS4(x)) return(NULL)
  for (cl in oldClass(x)) {
    m <- utils::getS3method("rep", cl, optional = TRUE, envir = env)
    if (is.null(m)) next
    if (!environmentName(environment(m)) %in% base_packages) return(NULL)
    return(switch(cl, factor = c("levels", "class"), POSIXct = c("class", "tzone"),
                  difftime = c("class", "units"), "class"))
  }
  character()
}
base_packages <- c("base", "utils", "stats", "graphics", "grDevices", "methods", "datasets")

# x with its names and the attributes in keep alone; x itself when it has no
# others, so that a compact x is not copied. A one-dimensional array's
# names are its dimnames.
keep_only <- function(x, keep) {
  a <- attributes(x)
  if (all(names(a) %in% c("names", keep))) return(x)
  kept <- a[names(a) %in% keep]
  nm <- names(x)
  attributes(x) <- if (is.null(nm)) kept else c(list(names = nm), kept)
  x
}
