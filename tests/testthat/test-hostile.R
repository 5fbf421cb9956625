# Hostile input, sent straight to the .Call routines so that no check of the
# R functions stands in front of them.  Every case names the failure it
# guards against; each must give an object that reads as rep() or the
# routine's own error, never a crash, a hang or a wrong object.
make <- function(parent, times = 1L, each = 1L) {
  .Call(ostina:::make_cyclo, parent, times, each)
}
make_real <- function(parent, times = 1L) .Call(ostina:::make_rep_real, parent, times)

msg <- list(
  times = "make_cyclo: 'times' must be a positive integer",
  each = "make_cyclo: 'each' must be a positive integer",
  long = "make_cyclo: result would exceed the maximum vector length",
  real = "make_rep_real: parent must be a numeric (double) vector"
)
unsupported <- function(type) sprintf("make_cyclo: unsupported type '%s'", type)
carried <- c("class", "comment", "dim", "dimnames", "levels", "tsp")

# One case: the construction `call`, the failure mode it guards against, and
# its outcome: an error message, or the counts it must repeat the parent by.
refused <- function(guard, call, error, warning = NULL) {
  list(guard = guard, call = substitute(call), env = parent.frame(), error = error,
       warning = warning)
}
built <- function(guard, call, parent, times, each = 1, warning = NULL) {
  list(guard = guard, call = substitute(call), env = parent.frame(), parent = parent,
       times = times, each = each, warning = warning)
}

# Runs the case's call, keeping its warnings apart.
attempt <- function(case) {
  warnings <- character()
  value <- withCallingHandlers(
    tryCatch(eval(case$call, case$env), error = identity),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
  )
  list(value = value, warnings = warnings)
}

plain <- function(v) {
  if (is.null(attributes(v))) return(v) # keeps a compact parent compact
  nm <- names(v)
  attributes(v) <- NULL
  names(v) <- nm
  v
}
kept <- function(a) {
  a <- a[intersect(sort(names(a)), carried)]
  if (length(a)) a else NULL
}

# x must hold rep(parent, times, each): its type, length, carried attributes
# and values.  Long objects are compared at both ends, against the index
# arithmetic of rep() done in R.
expect_reads_as_rep <- function(x, parent, times, each, info) {
  n <- length(parent) * times * each
  expect_identical(typeof(x), typeof(parent), info = info)
  expect_identical(as.double(length(x)), n, info = info)
  expect_identical(kept(attributes(x)), kept(attributes(parent)), info = info)
  if (n <= 1e4) {
    expect_identical(.subset(x, seq_len(n)), rep(plain(parent), times = times, each = each),
                     info = info)
  } else {
    at <- c(1:50, n - 49:0)
    from <- (at - 1) %/% each %% length(parent) + 1
    expect_identical(.subset(x, at), .subset(plain(parent), from), info = info)
  }
}

check_cases <- function(cases) {
  for (case in cases) {
    info <- sprintf("%s (guards against: %s)", deparse1(case$call), case$guard)
    got <- attempt(case)
    if (is.null(case$error)) {
      if (inherits(got$value, "error")) {
        fail(sprintf("%s: unexpected error '%s'", info, conditionMessage(got$value)))
      } else {
        expect_reads_as_rep(got$value, case$parent, case$times, case$each, info)
      }
    } else {
      expect_s3_class(got$value, "error")
      expect_identical(conditionMessage(got$value), case$error, info = info)
    }
    if (is.null(case$warning)) {
      expect_identical(got$warnings, character(), info = info)
    } else {
      expect_match(got$warnings, case$warning, fixed = TRUE, all = FALSE, info = info)
    }
  }
}

setClass("HostileS4", representation(a = "numeric"))
setClass("HostileNum", contains = "numeric")
setClass("HostileInt", contains = "integer")

test_that("parents that are not served vectors are refused by their type", {
  mode <- "crash: a non-vector read as a vector"
  check_cases(list(
    refused(mode, make(`if`, 2L), unsupported("special")),
    refused(mode, make(pairlist(1, 2), 2L), unsupported("pairlist")),
    refused(mode, make(quote(f(x)), 2L), unsupported("language")),
    refused(mode, make(new("HostileS4", a = 1), 2L), unsupported("S4")),
    refused(mode, make(new("externalptr"), 2L), unsupported("externalptr")),
    refused(mode, make(compiler::compile(quote(1)), 2L), unsupported("bytecode")),
    refused("wrong message: the type named before the counts", make(sum, 0, 0), msg$times),
    refused(mode, make_real(NULL, 2L), msg$real),
    refused(mode, make_real(list(1), 2L), msg$real),
    refused(mode, make_real(1 + 0i, 2L), msg$real),
    refused("wrong object: a double view of integers", make_real(1:3, 2L), msg$real)
  ))
})

test_that("served parents holding extreme values repeat them exactly", {
  mode <- "wrong object: a value changed on the way through"
  dbl <- c(NaN, NA, Inf, -Inf, -0, .Machine$double.xmax, 5e-324)
  int <- c(.Machine$integer.max, -.Machine$integer.max, NA, 0L)
  cplx <- c(complex(real = NaN, imaginary = 1), complex(real = 1, imaginary = NA), 0i)
  chr <- c("", NA, "\u00e9t\u00e9", iconv("caf\u00e9", "UTF-8", "latin1"),
           strrep("x", 1e4), "a\x80b")
  Encoding(chr[6]) <- "bytes"
  lst <- list(NULL, sum, globalenv(), quote(a), quote(f(x)), new("externalptr"),
              new("HostileS4", a = 1), make(1:3, 2L), list(list()))
  check_cases(list(
    built(mode, make(dbl, 2L, 3L), dbl, 2, 3),
    built(mode, make(int, 3L, 2L), int, 3, 2),
    built(mode, make(cplx, 2L, 2L), cplx, 2, 2),
    built(mode, make(as.raw(0:255), 3L, 2L), as.raw(0:255), 3, 2),
    built(mode, make(chr, 2L, 2L), chr, 2, 2),
    built(mode, make(lst, 2L, 2L), lst, 2, 2),
    built(mode, make_real(dbl, 3L), dbl, 3),
    built("wrong object: an S4 double refused or changed",
          make_real(new("HostileNum", 1:2 / 3), 2L), new("HostileNum", 1:2 / 3), 2)
  ))
  # encodings survive: the same CHARSXPs come back
  expect_identical(Encoding(make(chr, 2L)[c(9, 10, 12)]), Encoding(chr[c(3, 4, 6)]))
})

test_that("parents that are ALTREP objects, these classes included, read through", {
  mode <- "crash or wrong object: a parent without a data pointer"
  seq <- 1:10
  long_seq <- 1:2^31 # a compact double sequence longer than any int index
  check_cases(list(
    built(mode, make(seq, 2L, 3L), seq, 2, 3),
    built("index wrap: a parent longer than 2^31", make(long_seq, 2L), long_seq, 2)
  ))
  for (type in names(parents)) {
    compact <- make(setNames(parents[[type]], letters[seq_along(parents[[type]])]), 2L, 2L)
    expanded <- make(parents[[type]], 3L)
    expanded[[1]] <- parents[[type]][[2]]
    check_cases(list(
      built(mode, make(compact, 2L, 3L), compact[seq_along(compact)], 2, 3),
      built(mode, make(expanded, 2L), expanded[seq_along(expanded)], 2)
    ))
  }
  expect_identical(sum(make(long_seq, 2L)), 2^31 * (2^31 + 1))
})

test_that("counts of every kind are normalised by R's coercion or refused", {
  coerce_range <- "NAs introduced by coercion to integer range"
  # Before R 4.6.1, R coerces a symbol to NULL, with a warning: a count of no
  # elements. R 4.6.1 refuses the coercion itself, as rep()'s own count
  # (coerced to double there) shows: what the running R does decides which
  # refusal to expect.
  null_count <- "stray error: the length of NULL read"
  symbol_warning <- "'symbol' object cannot be coerced to type 'integer'"
  symbol_error <- tryCatch(suppressWarnings({ rep(1, quote(a)); NULL }), error = function(e) {
    m <- conditionMessage(e)
    if (startsWith(m, "'symbol' object cannot be coerced")) sub("'double'", "'integer'", m)
  })
  check_cases(list(
    refused("wrong object: NaN taken as a count", make(1:3, NaN), msg$times),
    refused("overflow wrap: Inf cast to int", make(1:3, Inf), msg$times, coerce_range),
    refused("overflow wrap: -Inf cast to int", make(1:3, 1L, -Inf), msg$each, coerce_range),
    refused("overflow wrap: -2^31 cast to int", make(1:3, -2^31), msg$times, coerce_range),
    refused("overflow wrap: 1e10 cast to int", make(1:3, 1e10), msg$times, coerce_range),
    refused("wrong object: a fraction taken as 1", make(1:3, 0.999), msg$times),
    refused("wrong object: a tiny count taken as 1", make(1:3, 1L, 1e-300), msg$each),
    refused("wrong object: a negative fraction", make(1:3, -0.5), msg$times),
    refused("wrong object: FALSE as a count", make(1:3, FALSE), msg$times),
    refused("wrong object: an empty string", make(1:3, ""), msg$times),
    refused("wrong object: NA string", make(1:3, 1L, NA_character_), msg$each),
    refused("wrong object: zero byte", make(1:3, as.raw(0)), msg$times),
    refused("crash: element 0 of an empty list", make(1:3, list()), msg$times),
    refused("wrong object: NA then a valid count", make(1:3, c(NA, 2L)), msg$times),
    refused("wrong message: R's coercion warning lost", make(1:3, list("a")), msg$times,
            "NAs introduced by coercion"),
    if (is.null(symbol_error)) refused(null_count, make(1:3, quote(a)), msg$times, symbol_warning)
    else refused(null_count, make(1:3, quote(a)), symbol_error),
    if (is.null(symbol_error)) refused(null_count, make(1:3, 1L, quote(a)), msg$each, symbol_warning)
    else refused(null_count, make(1:3, 1L, quote(a)), symbol_error),
    refused("crash: a language object as a count", make(1:3, quote(f(1))),
            "'language' object cannot be coerced to type 'integer'"),
    refused("crash: an expression as a count", make(1:3, expression(2)),
            "'list' object cannot be coerced to type 'integer'"),
    refused("crash: a list of vectors as a count", make(1:3, list(1:2)),
            "'list' object cannot be coerced to type 'integer'"),
    refused("crash: a closure as a count", make(1:3, function() 2),
            "cannot coerce type 'closure' to vector of type 'integer'"),
    refused("crash: an environment as a count", make(1:3, 1L, globalenv()),
            "environments cannot be coerced to other types"),
    refused("crash: an S4 object as a count", make(1:3, new("HostileS4", a = 2)),
            "no method for coercing this S4 class to a vector"),
    refused("crash: an external pointer as a count", make(1:3, new("externalptr")),
            "cannot coerce type 'externalptr' to vector of type 'integer'"),
    built("wrong object: a complex count", make(1:3, 2 + 0i), 1:3, 2),
    built("wrong object: R's warning lost", make(1:3, 2 + 3i), 1:3, 2,
          warning = "imaginary parts discarded in coercion"),
    built("wrong object: a raw count", make(1:3, 1L, as.raw(2)), 1:3, 1, 2),
    built("wrong object: a list count", make(1:3, list(2)), 1:3, 2),
    built("wrong object: a pairlist count", make(1:3, pairlist(2)), 1:3, 2),
    built("wrong object: R's string rules", make(1:3, " 2 ", "0x3"), 1:3, 2, 3),
    built("wrong object: a factor's labels used", make(1:3, factor("9")), 1:3, 1),
    built("wrong object: later elements used", make(1:3, c(2L, NA)), 1:3, 2),
    built("wrong object: an S4 integer count", make(1:3, new("HostileInt", 3L)), 1:3, 3),
    built("hang: a long count vector coerced whole", make(1:3, make(2L, 2^30, 2L)), 1:3, 2),
    built("wrong object: a count that is one of these objects", make(1:3, make(2, 3L)), 1:3, 2),
    built("off by one at the largest int", make(7L, .Machine$integer.max), 7L, 2^31 - 1),
    built("off by one at the largest int", make_real(7, .Machine$integer.max), 7, 2^31 - 1)
  ))
})

test_that("no length product wraps into a short object", {
  mode <- "overflow wrap: a short object from a huge request"
  p32 <- 1:2^32 # length 2^32, so 2^32 * 2^16 * 2^16 is 2^64 = 0 in 64 bits
  p33 <- 1:2^33
  p31 <- 1:2^31
  max_len <- make(1, 2^26, 2^26)
  check_cases(list(
    refused(mode, make(p32, 2^16, 2^16), msg$long),
    refused(mode, make(p33, 2^31 - 1, 2^31 - 1), msg$long),
    refused(mode, make(1, 2^31 - 1, 2^31 - 1), msg$long),
    refused(mode, make(max_len, 2L), msg$long),
    refused(mode, make(p31, 2^21 + 1), msg$long),
    refused(mode, make_real(as.double(p33), 2^19 + 1), msg$long),
    refused(mode, make(setNames(1:2, c("a", "b")), 2^26, 2^26), msg$long),
    built("overflow wrap: the largest length refused", make(p31, 2^21), p31, 2^21),
    built("overflow wrap: 32-bit product", make(c(1, 2, 3), 2^30, 2L), c(1, 2, 3), 2^30, 2)
  ))
})

test_that("very long objects of every type read correctly at their end", {
  for (type in names(parents)) {
    p <- setNames(parents[[type]], paste0("n", seq_along(parents[[type]])))
    x <- make(p, 2^30, 3L)
    n <- length(x)
    expect_identical(n, length(p) * 3 * 2^30, info = type)
    k <- length(p)
    expect_identical(x[[n]], p[[k]], info = type)
    expect_identical(x[n - 3:0], rep(p[k - 1:0], each = 3)[3:6], info = type)
    expect_identical(names(x)[n], names(p)[k], info = type)
  }
})

test_that("very long objects sum, and find their extremes, from the parent", {
  x <- make(c(1.5, -2, 4), 2^30, 3L)
  expect_identical(sum(x), 3.5 * 3 * 2^30)
  expect_identical(c(min(x), max(x)), c(-2, 4))
  i <- make(c(5L, -1L, 3L), 2^30)
  expect_silent(s <- sum(i))
  expect_identical(s, 7 * 2^30)
  expect_identical(c(min(i), max(i)), c(-1L, 5L))
  expect_identical(sum(make(c(1L, -1L), 2^30, 2L)), 0L)
  expect_identical(sum(make(c(NA, 1L), 2^30, 2L)), NA_integer_)
  expect_silent(s <- sum(make(c(NA, 1L), 2^30, 2L), na.rm = TRUE))
  expect_identical(s, 2^31)
  expect_true(is_compact(x))
  expect_true(is_compact(i))
})

test_that("a failed expansion leaves an object of every type compact and usable", {
  v <- list(double = 0, integer = 0L, logical = FALSE, complex = 0i, raw = as.raw(0),
            character = "z", list = list("z"))
  for (type in names(parents)) {
    p <- parents[[type]][1:2]
    x <- make(p, 2^25, 2^26) # 2^52 elements: no address space holds them
    assign_failed <- tryCatch({
      x[[1]] <- v[[type]][[1]]
      FALSE
    }, error = function(e) grepl("cannot allocate", conditionMessage(e)))
    expect_true(assign_failed, info = type)
    expect_true(is_compact(x), info = type)
    expect_identical(length(x), 2^52, info = type)
    expect_identical(x[[2^52]], p[[2]], info = type)
    expect_identical(x[[2^26 + 1]], p[[2]], info = type)
  }
})

# R's own compact 1:5 read back from a stream whose length field was
# damaged: its length is -5. R reads it without a check; every period over
# it would be negative (sums that never end, offsets that overflow).
negative_length <- function(stream) {
  field <- tail(serialize(c(5, 1, 1), NULL, version = 3), 24) # its state: n, start, step
  n <- length(field)
  at <- Find(function(i) identical(stream[i:(i + n - 1L)], field),
             seq_len(length(stream) - n + 1L))
  stream[at] <- as.raw(0xc0) # the sign bit of n
  stream
}

test_that("a parent of negative length is refused wherever a parent is taken", {
  p <- unserialize(negative_length(serialize(1:5, NULL)))
  expect_identical(length(p), -5L)
  msg <- "'x' has a negative length, so it is malformed"
  for (call in list(quote(cyclo(p, length.out = 12)), quote(cyclo(p, 2)),
                    quote(cyclo(p, each = 2)), quote(cyclo(p, c(1, 2))))) {
    expect_refused(call, paste("cyclo:", msg))
  }
  expect_error(make(p, 2L), paste("make_cyclo:", msg), fixed = TRUE)
  expect_error(.Call(ostina:::make_cyclo_len, p, 1L, 12), paste("make_cyclo_len:", msg),
               fixed = TRUE)
  expect_error(.Call(ostina:::make_cyclo_runs, p, 1:5, 1L), paste("make_cyclo_runs:", msg),
               fixed = TRUE)
  s <- with_compact_serialization(serialize(cyclo(1:5, length.out = 12), NULL))
  expect_error(unserialize(negative_length(s)),
               "malformed state for class 'cyclo_int': 'pattern' has a negative length",
               fixed = TRUE)
})
