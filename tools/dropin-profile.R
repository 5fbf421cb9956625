# Site profile of every R that make dropin starts (R_PROFILE). Both runs
# load ostina and run every closure of R's own packages uncompiled with the
# JIT off (R_ENABLE_JIT=0): compiled code inlines rep(), rep.int() and
# rep_len(), so only uncompiled code reaches a new binding of them. Both
# bind base's three to the same wrappers, closures with cyclo()'s formals
# (rep) or R's own (rep.int, rep_len), so that what a script sees of them
# is alike; the control (DROPIN_MODE=control) answers through R's own
# functions, the routed run (DROPIN_MODE=routed) through cyclo(). The two
# runs differ in nothing else.
#
# Each call that cyclo() answers is counted, and whether its result is
# compact. When cyclo() raises an error, R's own function is asked the same
# question with the same (already evaluated) arguments: if it fails too,
# its error is raised, so that the script goes on as in the control, and
# the pair of messages is logged; if it gives a value, that value is
# returned, so that the rest of the file is still compared, and the refusal
# is logged (a POSIXlt) or the fault is (anything else). The log is written
# into DROPIN_LOG when R exits, one tab-separated line per event.
local({
  lib <- Sys.getenv("DROPIN_LIB")
  log_file <- Sys.getenv("DROPIN_LOG")
  routed <- identical(Sys.getenv("DROPIN_MODE"), "routed")
  loadNamespace("ostina", lib.loc = lib)

  # A closure's uncompiled copy: the same formals, body, environment and
  # attributes, without the byte code.
  uncompiled <- function(f) {
    if (typeof(f) != "closure" || isS4(f) ||
        typeof(.Internal(bodyCode(f))) != "bytecode") return(f)
    g <- eval(call("function", formals(f), body(f)), environment(f))
    attributes(g) <- attributes(f)
    g
  }
  # Only ordinary bindings: getting a delayed one would force it, which a
  # test can see (R 4.6's internal getBindingType), and an active one runs.
  ordinary <- function(name, env) {
    type <- tryCatch(.Internal(getBindingType(as.name(name), env)), error = function(e) NULL)
    if (is.null(type)) !bindingIsActive(name, env) else identical(type, "regular")
  }
  replace_all <- function(env) {
    for (name in ls(env, all.names = TRUE)) {
      if (!ordinary(name, env)) next
      f <- get(name, envir = env, inherits = FALSE)
      g <- uncompiled(f)
      if (identical(f, g)) next
      locked <- bindingIsLocked(name, env)
      if (locked) unlockBinding(name, env)
      assign(name, g, envir = env)
      if (locked) lockBinding(name, env)
    }
  }
  # A namespace's functions and its registered S3 methods.
  uncompile_ns <- function(ns) {
    replace_all(ns)
    tab <- get0(".__S3MethodsTable__.", envir = ns, inherits = FALSE)
    if (is.environment(tab)) replace_all(tab)
  }
  uncompile_ns(.BaseNamespaceEnv)
  # ostina itself stays compiled: it is what is measured. compiler is what
  # would compile, and the JIT is off.
  for (p in c("datasets", "graphics", "grDevices", "grid", "methods", "parallel",
              "splines", "stats", "stats4", "tcltk", "tools", "utils")) {
    if (isNamespaceLoaded(p)) uncompile_ns(asNamespace(p))
    else setHook(packageEvent(p, "onLoad"), function(pkg, ...) uncompile_ns(asNamespace(pkg)))
  }
  # Unseeded random numbers would differ between the runs.
  set.seed(20261219)

  state <- new.env()
  state$calls <- 0
  state$compact <- 0
  # Calls that reached cyclo() and those it failed: what is neither was
  # returned past the count (a return() in cyclo()'s body would do it).
  state$entered <- 0
  state$failed <- 0
  enter <- function() state$entered <- state$entered + 1
  fail <- function() state$failed <- state$failed + 1
  state$events <- character()
  info <- ostina::cyclo_info
  is_compact <- function(r) !is.null(info(r))
  event <- function(kind, call, mine, theirs = "") {
    one <- function(s) gsub("[\t\n]", " ", paste(s, collapse = " "))
    state$events <- c(state$events, paste(kind, one(deparse(call, nlines = 3L)),
                                          one(mine), one(theirs), sep = "\t"))
  }
  # The answer of cyclo() (got) to `call`, or R's own (base(), a function
  # of no argument) when cyclo() raised an error.
  # The call is taken at once: sys.call() evaluated later, inside an eval()
  # in the wrapper's frame, would give that eval()'s call.
  answer <- function(call, got, base) {
    force(call)
    if (!inherits(got, "error")) {
      state$calls <- state$calls + 1
      if (is_compact(got)) state$compact <- state$compact + 1
      return(got)
    }
    state$failed <- state$failed + 1
    theirs <- in_call(call, base)
    if (raised(theirs)) {
      if (!identical(conditionMessage(got), conditionMessage(theirs[[1L]])))
        event("message", call, conditionMessage(got), conditionMessage(theirs[[1L]]))
      return(theirs)
    }
    x <- get("x", envir = parent.frame())
    event(if (inherits(x, "POSIXlt")) "refusal" else "fault", call, conditionMessage(got))
    theirs
  }
  caught <- function(e) e
  # The error is raised in the frame of rep() itself, so that R's traceback
  # (its "Calls:" line) is the control's.
  raised <- function(r) inherits(r, "dropin_raise")

  force_given <- function(env, fmls) {
    for (a in fmls) {
      if (a == "...") eval(quote(list(...)), env)
      else if (!eval(call("missing", as.name(a)), env)) get(a, envir = env)
    }
  }
  # R's rep() of the given arguments, by name, from their evaluated
  # promises: a function of no argument, whose errors and warnings name
  # the user's call, as rep()'s own do.
  base_rep <- function(env, fmls) {
    function() {
      given <- Filter(function(a) a == "..." || !eval(call("missing", as.name(a)), env), fmls)
      args <- lapply(given, as.name)
      names(args) <- ifelse(given == "...", "", given)
      eval(as.call(c(list(.Primitive("rep")), args)), env)
    }
  }
  # R's own answer (base()) to `call`, warnings naming that call; an error
  # comes back to be raised by the wrapper.
  in_call <- function(call, base) {
    force(call)
    tryCatch(withCallingHandlers(base(), warning = function(w) {
      warning(simpleWarning(conditionMessage(w), call))
      invokeRestart("muffleWarning")
    }), error = function(e) {
      e$call <- call
      structure(list(e), class = "dropin_raise")
    })
  }
  # A warning that the library raises in cyclo()'s body names the innermost
  # closure's call, which inside the wrapper is one of tryCatch()'s or
  # withCallingHandlers()'s, where cyclo() called directly names its own
  # call: such a warning names the user's call instead.
  renamed <- function(call) {
    force(call)
    function(w) {
      at <- conditionCall(w)
      if (is.call(at) && as.character(at[[1L]])[1L] %in% c("doTryCatch", "withCallingHandlers")) {
        warning(simpleWarning(conditionMessage(w), call))
        invokeRestart("muffleWarning")
      }
    }
  }
  # rep() is cyclo() itself with its body inside answer(): its call, frame
  # and formals stay the user's, as cyclo() reads them. The arguments are
  # evaluated first, as rep() evaluates them, so that an error of theirs is
  # raised as it is. It is compiled, before rep is rebound, like the
  # package's own cyclo().
  cyclo <- ostina::cyclo
  fmls <- names(formals(cyclo))
  routed_rep <- cyclo
  # Arguments that rep() takes and ignores reach a cyclo() without `...`
  # through one of the wrapper's own, where they are a fault to log, not
  # an error that ends the file.
  extra <- if (!"..." %in% fmls) {
    formals(routed_rep) <- c(formals(cyclo), alist(... = ))
    bquote(if (...length()) {
      if (.(routed)) {
        .(enter)()
        .(fail)()
        .(event)("fault", sys.call(), "cyclo() takes no such argument")
      }
      .dropin_r <- .(in_call)(sys.call(), .dropin_base)
      if (.(raised)(.dropin_r)) stop(.dropin_r[[1L]])
      return(.dropin_r)
    })
  }
  all <- names(formals(routed_rep))
  body(routed_rep) <- bquote({
    .(force_given)(environment(), .(all))
    .dropin_base <- .(base_rep)(environment(), .(all))
    .(extra)
    if (.(routed)) .(enter)()
    .dropin_r <- if (.(routed)) .(answer)(sys.call(), tryCatch(withCallingHandlers(.(body(cyclo)),
      warning = .(renamed)(sys.call())), error = .(caught)), .dropin_base)
                 else .(in_call)(sys.call(), .dropin_base)
    if (.(raised)(.dropin_r)) stop(.dropin_r[[1L]])
    .dropin_r
  })
  environment(routed_rep) <- environment(cyclo)
  routed_rep <- compiler::cmpfun(routed_rep)

  # rep.int() and rep_len() drop names, except where they dispatch to a
  # rep() method (of a class other than factor).
  keeps_names <- function(x) {
    is.object(x) && !is.factor(x) &&
      any(vapply(class(x), function(cl) !is.null(utils::getS3method("rep", cl, optional = TRUE)), NA))
  }
  own_method <- function(x, generic) {
    is.object(x) &&
      any(vapply(class(x), function(cl) !is.null(utils::getS3method(generic, cl, optional = TRUE)), NA))
  }
  unnamed <- function(r, x) {
    if (!is.null(names(r)) && !keeps_names(x)) names(r) <- NULL
    r
  }
  base_int <- .BaseNamespaceEnv$rep.int
  base_len <- .BaseNamespaceEnv$rep_len
  # The arguments are evaluated first, as R's functions evaluate them.
  routed_int <- function(x, times) {
    force(x)
    force(times)
    if (!routed || own_method(x, "rep.int")) r <- in_call(sys.call(), function() base_int(x, times))
    else {
      enter()
      r <- answer(sys.call(), tryCatch(unnamed(cyclo(x, times), x), error = caught),
                  function() base_int(x, times))
    }
    if (raised(r)) stop(r[[1L]])
    r
  }
  routed_len <- function(x, length.out) {
    force(x)
    force(length.out)
    if (!routed || own_method(x, "rep_len")) r <- in_call(sys.call(), function() base_len(x, length.out))
    else {
      enter()
      r <- answer(sys.call(), tryCatch(unnamed(cyclo(x, length.out = length.out), x), error = caught),
                  function() base_len(x, length.out))
    }
    if (raised(r)) stop(r[[1L]])
    r
  }
  routed_int <- compiler::cmpfun(routed_int)
  routed_len <- compiler::cmpfun(routed_len)

  for (name in c("rep", "rep.int", "rep_len")) {
    unlockBinding(name, baseenv())
    assign(name, switch(name, rep = routed_rep, rep.int = routed_int, rep_len = routed_len),
           envir = baseenv())
    lockBinding(name, baseenv())
  }

  # Written at exit, and so after whatever the script removed or changed.
  reg.finalizer(state, function(s) {
    cat(sprintf("calls\t%d\t%d\t%d\t%d\t%d", s$calls, s$compact, Sys.getpid(), s$entered, s$failed),
        s$events,
        file = log_file, sep = "\n", append = TRUE)
  }, onexit = TRUE)
  invisible()
})
