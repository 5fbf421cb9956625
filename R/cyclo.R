# cyclo(x, ...) gives what rep(x, ...) gives, held compact. The counts are
# read as rep() reads them, positionally in rep()'s order too, by one
# routine called from here, so that its errors and warnings name the
# user's call; rep() takes, evaluates and ignores any other argument. rep()
# keeps names and what the rep() method of x's class keeps, so the rest is
# dropped before the library carries its attributes; a method the package
# does not reproduce is called instead. Only an object can have a method:
# a plain call looks for none.
cyclo <- function(x, times = 1L, length.out = NA, each = 1L, ...) {
  out <- .Call(rep_compact, x, times, length.out, each, if (...length()) list(...), NULL)
  # No return(): code that runs this body inside a wrapper of its own (as
  # make dropin does) gets its value at the end.
  if (is.symbol(out)) {
    # an object: what rep() keeps, or the result of the method it calls
    keep <- .Call(rep_reproduced, x, sys.call(), parent.frame(), reproduced)
    if (is.null(keep)) keep <- rep_object()
    out <- if (is.list(keep)) keep[[1L]] else .Call(rep_compact, x, times, length.out, each, NULL, keep)
  }
  out
}

# In cyclo()'s frame: what rep() keeps besides the names, or list(its
# result) when rep() hands x to a method the package does not reproduce.
rep_object <- function() {
  # cyclo()'s frame by its number, not the one below this on the stack,
  # which is another when cyclo()'s body runs inside a tryCatch()
  frame <- parent.frame()
  call <- sys.call(sys.parent())
  fun <- sys.function(sys.parent())
  env <- parent.frame(2L)
  keep <- rep_keeps(call, fun, frame, env)
  if (is.null(keep)) list(in_user_call(call, rep_as_given(call, fun, frame, env))) else keep
}

cyclo_real <- function(x, times = 1L) {
  call <- sys.call()
  fun <- sys.function()
  env <- parent.frame()
  in_user_call(call, {
    keep <- rep_keeps(call, fun, environment(), env)
    # a data frame or a POSIXlt is refused first, as cyclo() refuses it
    if (!is.null(keep) && (is.data.frame(x) || inherits(x, "POSIXlt"))) {
      .Call(rep_compact, x, times, NA, 1L, NULL, keep)
    }
    if (typeof(x) != "double") .Call(make_rep_real, x, times) # refuses x
    if (is.null(keep)) rep_as_given(call, fun, environment(), env)
    else .Call(rep_compact, x, times, NA, 1L, NULL, keep)
  })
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

# The user's call, a `...` in it expanded as R expands it (from the
# caller's frame or the frame it encloses that holds one), and the argument
# of fun that each of its arguments went to ("" for an empty one, "..." for
# one fun takes and ignores), in the call's order.
given_arguments <- function(call, fun, env) {
  if ("..." %in% all.names(call)) {
    dots <- eval(quote((function(...) environment())(...)), env)
    call <- do.call(substitute, list(call, dots))
  }
  args <- as.list(call)[-1L]
  marked <- call
  for (i in seq_along(args)) marked[[i + 1L]] <- i
  matched <- as.list(match.call(fun, marked, expand.dots = FALSE))[-1L]
  formals <- character(length(args))
  for (f in names(matched)) formals[unlist(matched[[f]])] <- f
  formals[vapply(args, identical, NA, quote(expr = ))] <- ""
  list(call = call, formals = formals)
}

# The argument that rep() dispatches on: the first of the call, x unless a
# count comes first by name. The call is matched only when its first
# argument is not plainly x.
dispatched_on <- function(call, fun, env) {
  tags <- names(call)
  plain <- is.null(tags) || ((tags[2L] == "" || tags[2L] == "x") && !any(tags[-(1:2)] == "x"))
  if (length(call) > 1L && plain && !any(all.names(call) == "...")) return("x")
  first <- c(given_arguments(call, fun, env)$formals, "x")[1L]
  if (nzchar(first)) first else "x"
}

# What rep() keeps besides the names, as the method it dispatches to keeps
# it: NULL when that is a method the package does not reproduce, whose own
# result is returned instead.
rep_keeps <- function(call, fun, frame, env) {
  name <- dispatched_on(call, fun, env)
  on <- if (name == "...") eval(quote(..1), frame) else get(name, envir = frame)
  if (!is.object(on)) return(character())
  if (name != "x") return(NULL) # a count's class picks the method
  cls <- .class2(on) # an S4 object's classes are its class and what it extends
  s4 <- isS4(on)
  if (s4 && has_s4_rep(cls)) return(NULL)
  found <- NULL
  table <- .BaseNamespaceEnv[[".__S3MethodsTable__."]]
  for (name in paste0("rep.", cls)) {
    # the S3 method, as R looks it up: from the caller's frame, then among
    # the registered methods
    m <- get0(name, envir = env, mode = "function")
    if (is.null(m)) m <- table[[name]]
    if (is.null(m)) next
    # A method that calls NextMethod() may reach the method of a later class.
    if (!is.null(found)) return(NULL)
    found <- name
    method <- m
  }
  if (is.null(found)) return(if (s4) "class" else character()) # rep() keeps an S4 object's class
  found <- substring(found, 5L)
  if (!identical(method, reproduced_method(found))) return(NULL)
  reproduced[[found]]
}

# The rep() methods of R's own packages that the package reproduces, by
# class, with what each keeps besides the names (the routine finds base's
# for the common cases). base's POSIXlt method is among them so that a
# POSIXlt is refused, not handed to it.
reproduced <- list(
  factor = c("levels", "class"), Date = "class", POSIXct = c("class", "tzone"),
  difftime = c("class", "units"), numeric_version = "class", POSIXlt = character(),
  roman = "class", bibentry = "class", person = "class"
)
in_utils <- c("roman", "bibentry", "person")

# R's own method for a class the package reproduces (NULL for another),
# looked up once a session.
reproduced_method <- local({
  methods <- list()
  function(cl) {
    if (is.null(reproduced[[cl]])) return(NULL)
    m <- methods[[cl]]
    if (is.null(m)) {
      ns <- if (cl %in% in_utils) getNamespace("utils") else .BaseNamespaceEnv
      m <- methods[[cl]] <<- get(paste0("rep.", cl), envir = ns, inherits = FALSE)
    }
    m
  }
})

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
  dots <- if ("..." %in% given$formals) eval(quote(list(...)), frame)
  e <- new.env(parent = env)
  k <- 0L
  args <- lapply(given$formals, function(f) {
    if (!nzchar(f)) return(quote(expr = ))
    if (f == "...") {
      k <<- k + 1L
      f <- paste0(".cyclo_dot", k)
      assign(f, dots[[k]], envir = e)
    } else {
      assign(f, get(f, envir = frame), envir = e)
    }
    as.name(f)
  })
  names(args) <- names(given$call)[-1L]
  eval(as.call(c(.Primitive("rep"), args)), e)
}

# The types the classes serve and the bytes of one element of each, as the
# library's type table holds them (src/cyclo.h); a test checks that the two
# agree. NULL is served too: rep() gives NULL for it.
type_bytes <- c(double = 8, integer = 4, logical = 4, complex = 16, raw = 1, character = 8, list = 8)
served_types <- c(names(type_bytes), "NULL")
is_served <- function(x) typeof(x) %in% served_types
