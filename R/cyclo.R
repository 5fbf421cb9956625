# cyclo(x, ...) gives what rep(x, ...) gives, held compact. The counts are
# read as rep() reads them, positionally in rep()'s order too. rep() keeps
# names and what the rep() method of x's class keeps, so the rest is dropped
# before the library carries its attributes; a method the package does not
# reproduce is called instead. The .Call results stay bound to `out` alone,
# so setting an attribute on them changes them in place and keeps them
# compact.
cyclo <- function(x, times = 1L, length.out = NA, each = 1L) {
  call <- sys.call()
  fun <- sys.function()
  env <- parent.frame()
  in_user_call(call, {
    keep <- rep_keeps(call, fun, environment(), env)
    if (is.null(keep)) {
      rep_as_given(call, fun, environment(), env)
    } else {
      refuse_parent(x, call)
      repeat_compact(x, times, each, length.out, keep)
    }
  })
}

cyclo_real <- function(x, times = 1L) {
  call <- sys.call()
  fun <- sys.function()
  env <- parent.frame()
  in_user_call(call, {
    keep <- rep_keeps(call, fun, environment(), env)
    if (!is.null(keep)) refuse_parent(x, call)
    if (typeof(x) != "double") .Call(make_rep_real, x, times) # refuses x
    if (is.null(keep)) rep_as_given(call, fun, environment(), env)
    else repeat_compact(x, times, 1L, NA, keep)
  })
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

# The user's call, a `...` in it expanded from the caller's frame, and the
# argument of fun that each of its arguments went to ("" for an empty one),
# in the call's order.
given_arguments <- function(call, fun, env) {
  if ("..." %in% all.names(call)) call <- do.call(substitute, list(call, env))
  args <- as.list(call)[-1L]
  marked <- call
  for (i in seq_along(args)) marked[[i + 1L]] <- i
  matched <- unlist(as.list(match.call(fun, marked))[-1L])
  formals <- names(matched)[match(seq_along(args), matched)]
  formals[vapply(args, identical, NA, quote(expr = ))] <- ""
  list(call = call, formals = formals)
}

# The argument that rep() dispatches on: the first of the call, x unless a
# count comes first by name. The call is matched only when its first
# argument is not plainly x.
dispatched_on <- function(call, fun, env) {
  tags <- names(call)
  plain <- is.null(tags) || (tags[2L] %in% c("", "x") && !"x" %in% tags[-(1:2)])
  if (length(call) > 1L && plain && !"..." %in% all.names(call)) return("x")
  first <- c(given_arguments(call, fun, env)$formals, "x")[1L]
  if (nzchar(first)) first else "x"
}

# What rep() keeps besides the names, as the method it dispatches to keeps
# it: NULL when that is a method the package does not reproduce, whose own
# result is returned instead.
rep_keeps <- function(call, fun, frame, env) {
  name <- dispatched_on(call, fun, env)
  on <- get(name, envir = frame)
  if (!is.object(on)) return(character())
  if (name != "x") return(NULL) # a count's class picks the method
  cls <- .class2(on) # an S4 object's classes are its class and what it extends
  if (isS4(on) && has_s4_rep(cls)) return(NULL)
  for (i in seq_along(cls)) {
    m <- rep_method(cls[i], env)
    if (is.null(m)) next
    # A method that calls NextMethod() may reach the method of a later class.
    later <- vapply(cls[-seq_len(i)], function(cl) !is.null(rep_method(cl, env)), NA)
    if (!reproduces(m, cls[i]) || any(later)) return(NULL)
    return(reproduced[[cls[i]]])
  }
  if (isS4(on)) "class" else character() # rep() keeps an S4 object's class
}

# The S3 method of rep() for a class, as R looks it up: from the caller's
# frame, then among the registered methods.
rep_method <- function(cl, env) {
  name <- paste0("rep.", cl)
  m <- get0(name, envir = env, mode = "function")
  if (is.null(m)) m <- get0(name, envir = .BaseNamespaceEnv[[".__S3MethodsTable__."]],
                            inherits = FALSE)
  m
}

# The rep() methods of R's own packages that the package reproduces, by
# class, with what each keeps besides the names. base's POSIXlt method is
# among them so that a POSIXlt is refused, not handed to it.
reproduced <- list(
  factor = c("levels", "class"), Date = "class", POSIXct = c("class", "tzone"),
  difftime = c("class", "units"), numeric_version = "class", POSIXlt = character(),
  roman = "class", bibentry = "class", person = "class"
)
in_utils <- c("roman", "bibentry", "person")

reproduces <- function(m, cl) {
  if (!cl %in% names(reproduced)) return(FALSE)
  ns <- if (cl %in% in_utils) getNamespace("utils") else .BaseNamespaceEnv
  identical(m, get0(paste0("rep.", cl), envir = ns, inherits = FALSE))
}

has_s4_rep <- function(cls) {
  methods::isGeneric("rep") && any(vapply(cls, methods::existsMethod, NA, f = "rep"))
}

# rep() with the arguments of the user's call, by the same names and in the
# same places, an empty one left empty; each value is the one cyclo() took,
# so nothing is evaluated twice. It is called from a child of the caller's
# frame, where it finds the methods the caller sees, and as R's own
# primitive, since `rep` may be bound to cyclo() itself.
rep_as_given <- function(call, fun, frame, env) {
  given <- given_arguments(call, fun, env)
  e <- new.env(parent = env)
  args <- lapply(given$formals, function(f) {
    if (!nzchar(f)) return(quote(expr = ))
    assign(f, get(f, envir = frame), envir = e)
    as.name(f)
  })
  names(args) <- names(given$call)[-1L]
  eval(as.call(c(.Primitive("rep"), args)), e)
}

repeat_compact <- function(x, times, each, length.out, keep) {
  # rep()'s order: length.out, then each (each refused before its
  # warnings), then an empty x (for which rep() reads no other count), then
  # x's type, then times; an each of 0 is refused last, when the length is
  # not 0.
  len <- length_out(length.out, x)
  # Refusals of each and of x come from the routine they would go to.
  route <- function(each = 1L) {
    if (!is.na(len)) refuse(x, each = each, length.out = len)
    refuse(x, times = if (length(times) > 1L) times else 1L, each = each)
  }
  each <- each_count(each, route, length(x))
  if (!is_served(x)) route()
  if (length(x) == 0L) {
    if (is.na(len) || len == 0) return(x)
    if (is.null(x)) {
      warning("'x' is NULL so the result will be NULL")
      return(NULL)
    }
    each <- 1 # an empty x is lengthened with NAs, whatever each says
  }
  if (is.na(len)) times <- times_count(times, x, each)
  # No element: an object of length 0 (with each = 0, times holds one
  # count or none).
  if (is.na(len) && length(times) <= 1L && (each == 0 || times == 0)) len <- 0
  if (identical(len, 0)) each <- 1

  p <- keep_only(x, keep)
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

# The largest count rep() takes: R's longest vector, 2^52.
count_max <- 2^52

# length.out as rep() reads it: its first element, NA (not given) when that
# is NA or infinite, cut to a whole number; a string is read as a number.
# Raw bytes, which rep() cannot read as one, are refused by the routine, and
# so is a length too long, before the warning about several values.
length_out <- function(v, x) {
  if (is.raw(v)) refuse(x, length.out = v)
  n <- first_number(v)
  if (is.finite(n) && n <= -1) refuse(x, length.out = -1)
  if (is.finite(n) && n >= count_max + 1) refuse(x, length.out = n)
  if (length(v) != 1L) warning("first element used of 'length.out' argument")
  if (!is.finite(n)) return(NA_real_)
  trunc(n) + 0 # + 0 turns -0 into 0
}

# each as rep() reads it: its first element, 1 when that is NA, infinite or
# does not convert to a count, cut to a whole number (which may be 0).
# route(-1L) refuses a negative one, one beyond 2^52 for a non-empty x, and
# raw bytes, which rep() cannot read as one, before the warning about
# several values.
each_count <- function(v, route, xlen) {
  if (is.raw(v)) route(-1L)
  e <- first_number(v)
  if (is.finite(e) && (e <= -1 || (xlen > 0 && e >= count_max + 1))) route(-1L)
  if (length(v) != 1L) warning("first element used of 'each' argument")
  if (!is.finite(e)) return(1)
  trunc(e)
}

# times as rep() reads it: one count, cut to a whole number (which may be
# 0), or one count for each element of rep(x, each = each), run lengths that
# the routine checks. Its class plays no part: a factor counts by its codes.
# An empty times is refused, except with an each of 0, which leaves no
# element to count; so is one count beyond 2^52 with it (otherwise the
# routine refuses the length).
times_count <- function(v, x, each) {
  if (length(v) != 1L) {
    if (length(v) == length(x) * each) return(v)
    if (length(v) == 0L) refuse(x, times = v)
    refuse_runs(x)
  }
  t <- if (typeof(v) == "integer") as.integer(unclass(v)) else as.double(unclass(v))
  if (is.na(t) || t <= -1 || (each == 0 && t >= count_max + 1)) refuse(x, times = -1L)
  trunc(t)
}

# The routine's refusal of run lengths of the wrong number, raised with a
# times of the wrong length, so that an each beyond the integer range is
# not coerced (with R's warning) first; a short one, so that refusing
# counts for a long x allocates nothing of its length.
refuse_runs <- function(x) .Call(make_cyclo_runs, x, numeric(if (length(x) == 2) 3 else 2), 1L)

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
