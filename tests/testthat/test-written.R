# A writable pointer is not a write: an object whose view R was handed
# writable answers from its pattern while no page of it was written, and
# from its pattern and the pages written when they are few. The kernel says
# which pages were written, at every answer.

atomic <- c("double", "integer", "logical", "complex", "raw")
summed <- c("double", "integer", "logical")
ordered_types <- c("double", "integer")

# R code that asks for a writable pointer and only reads, by the types it
# takes.
reads <- list(
  `x == v` = list(function(x) x == x[[1]], atomic),
  `which(x == v)` = list(function(x) which(x == x[[1]]), atomic),
  `x[x == v]` = list(function(x) x[x == x[[1]]], atomic),
  `c(x)` = list(function(x) c(x), atomic),
  `serialize()` = list(function(x) serialize(x, NULL), atomic),
  `saveRDS()` = list(function(x) {
    f <- tempfile()
    on.exit(unlink(f))
    saveRDS(x, f)
    readRDS(f)
  }, atomic),
  `sort()` = list(function(x) sort(x), c("double", "integer", "logical", "complex")),
  `order()` = list(function(x) order(x), c("double", "integer", "logical", "complex")),
  `cumsum()` = list(function(x) cumsum(x), c("double", "integer", "logical", "complex")),
  `range()` = list(function(x) range(x, na.rm = TRUE), summed),
  `var()` = list(function(x) var(x, na.rm = TRUE), summed)
)

# What a compact object answers from its pattern, against the plain vector.
expect_answers <- function(x, want, type, info, windows = TRUE) {
  if (type %in% summed) {
    expect_identical(sum(x), sum(want), info = info)
    expect_identical(sum(x, na.rm = TRUE), sum(want, na.rm = TRUE), info = info)
  }
  if (type %in% ordered_types) {
    expect_identical(min(x, na.rm = TRUE), min(want, na.rm = TRUE), info = info)
    expect_identical(max(x), max(want), info = info)
  }
  expect_identical(anyNA(x), anyNA(want), info = info)
  n <- length(want)
  expect_identical(x[c(1, 2, n)], want[c(1, 2, n)], info = info)
  # a window of positions on no written page is a window of the pattern
  w <- x[1e5:1e6]
  expect_identical(is_compact(w), windows, info = info)
  expect_identical(w, want[1e5:1e6], info = info)
}

test_that("reads that ask for a writable pointer leave every atomic type compact", {
  skip_if_not(views_here(), "no views on this system")
  for (op in names(reads)) {
    f <- reads[[op]][[1]]
    for (type in reads[[op]][[2]]) {
      info <- paste(type, op)
      x <- big(type)
      want <- big_rep(type)
      expect_identical(f(x), f(want), info = info)
      expect_true(is_compact(x), info = info)
      if (type == "double") expect_identical(cyclo_info(x)$pages_written, 0, info = info)
      expect_answers(x, want, type, info)
      expect_identical(cyclo_info(x)$pattern, parents[[type]], info = info)
      # a copy is compact until it is written, and then holds one page more;
      # a coercion and f of the pattern are compact
      y <- x
      y[2] <- x[[1]]
      expect_identical(cyclo_info(y)$pages_written, 1, info = info)
      expect_true(is_compact(x), info = info)
      expect_true(is_compact(as.character(x)), info = info)
      m <- cyclo_map(x, is.na)
      expect_true(is_compact(m), info = info)
      expect_identical(m, is.na(want), info = info)
      bytes <- with_compact_serialization(serialize(x, NULL))
      expect_lt(length(bytes), 2048, label = info)
      back <- unserialize(bytes)
      expect_true(is_compact(back), info = info)
      expect_identical(back, want, info = info)
      expect_identical(x, want, info = info)
    }
  }
})

test_that("a pattern's hints hold after a writable pointer, until a page is written", {
  skip_if_not(views_here(), "no views on this system")
  x <- cyclo(c(5, 5, 5), times = 1e6) # constant: sorted, no NA
  invisible(x == 5)
  expect_identical(cyclo_info(x)$pages_written, 0)
  expect_true(fast_sort(x))
  expect_true(fast_sort(x, na.last = FALSE)) # the NA hint
  x[2] <- 5 # the same value, but a write
  expect_true(is_view(x))
  expect_false(fast_sort(x))
  expect_false(anyNA(x))
  x[3] <- NA
  expect_true(anyNA(x))
  expect_false(fast_sort(x, na.last = FALSE))
})

# Positions on three pages: the first, one inside, the last (partial) one.
scattered <- function(n) c(1, 70000, n)

test_that("an object written in a few pages is its pattern plus those pages", {
  skip_if_not(views_here(), "no views on this system")
  for (type in atomic) {
    v <- written_value[[type]]
    x <- big(type)
    want <- big_rep(type)
    n <- length(want)
    x[scattered(n)] <- v
    want[scattered(n)] <- v
    info <- cyclo_info(x)
    expect_identical(info$state, "view", info = type)
    expect_identical(info$pages_written, 3, info = type)
    expect_identical(info$pattern, parents[[type]], info = type)
    expect_answers(x, want, type, type)
    w <- x[2:1e6] # over a written page: read from the view
    expect_null(cyclo_info(w), info = type)
    expect_identical(w, want[2:1e6], info = type)
    expect_identical(x, want, info = type)
    # a copy: a view of its own with those pages copied, and one more written
    page <- info$written_bytes / 3
    y <- x
    y[n] <- v # on the last page, already written
    y[3e5] <- v
    want_y <- want
    want_y[c(n, 3e5)] <- v
    expect_identical(cyclo_info(y)$pages_written, 4, info = type)
    expect_lte(cyclo_info(y)$bytes, info$bytes + page + 4096, label = type)
    expect_identical(y, want_y, info = type)
    expect_identical(x, want, info = type)
    # serialized: the pattern, the counts and the pages
    bytes <- with_compact_serialization(serialize(x, NULL))
    expect_lt(length(bytes), 3 * page + 2048, label = type)
    back <- unserialize(bytes)
    expect_identical(cyclo_info(back)$pages_written, 3, info = type)
    expect_identical(back, want, info = type)
    # f of the pattern, then of the elements written
    m <- cyclo_map(x, is.na)
    expect_identical(cyclo_info(m)$state, "view", info = type)
    expect_identical(cyclo_info(m)$pattern, is.na(parents[[type]]), info = type)
    expect_identical(m, is.na(want), info = type)
  }
})

test_that("the kernel's page scan and the pagemap's entries find the same pages", {
  skip_if_not(views_here(), "no views on this system")
  x <- big("double")
  want <- big_rep("double")
  n <- length(x)
  x[c(scattered(n), 2:600)] <- 0 # stretches of one page and of two
  want[c(scattered(n), 2:600)] <- 0
  by_scan <- cyclo_info(x)[c("state", "pages_written")]
  Sys.setenv(OSTINA_VIEW_FAIL = "scan") # read eight bytes a page instead
  on.exit(Sys.unsetenv("OSTINA_VIEW_FAIL"))
  expect_identical(cyclo_info(x)[c("state", "pages_written")], by_scan)
  expect_identical(c(sum(x, na.rm = TRUE), min(x, na.rm = TRUE)), c(sum(want, na.rm = TRUE), min(want, na.rm = TRUE)))
  expect_identical(with_compact_serialization(unserialize(serialize(x, NULL))), want)
})

test_that("cyclo_map() of a written object runs f on the pattern and the written elements together", {
  skip_if_not(views_here(), "no views on this system")
  x <- cyclo(c(4, 9, 16), times = 1e6)
  want <- rep(c(4, 9, 16), times = 1e6)
  x[c(2, 2e6)] <- c(-1, 25)
  want[c(2, 2e6)] <- c(-1, 25)
  expect_warning(got <- cyclo_map(x, sqrt), "NaNs produced")
  expect_identical(got, suppressWarnings(sqrt(want)))
  expect_identical(cyclo_info(got)$state, "view")
  # f that read all of their argument's values: what they see of x must
  # take in the values written, or f be refused
  fs <- list(
    as.character = as.character,
    odd = function(p) if (any(p < 0)) as.character(p) else p,
    sign_flip = function(p) if (any(p < 0)) p * 0 else p * 2,
    nrm = function(v) v / max(v),
    span = function(v) (v - min(v)) / diff(range(v)),
    named = function(v) setNames(v * 2, NULL)
  )
  for (k in names(fs)) {
    got <- cyclo_map(x, fs[[k]])
    expect_identical(got, fs[[k]](want), info = k)
    if (is.double(got)) expect_identical(cyclo_info(got)$state, "view", info = k)
  }
  # the example: written past the largest value, or the last element
  y <- cyclo(c(4, 9, 16), times = 1e6)
  y[5] <- 32
  expect_identical(cyclo_map(y, fs$nrm)[1000], fs$nrm(rep(c(4, 9, 16), 1e6))[1000] / 2)
  y[length(y)] <- 64
  want_y <- rep(c(4, 9, 16), 1e6)
  want_y[c(5, 3e6)] <- c(32, 64)
  expect_identical(cyclo_map(y, fs$nrm), fs$nrm(want_y))
  # names of the written positions go with their values
  z <- cyclo(c(a = 1, b = 2, c = 3, d = 4), times = 2^19)
  z[2^20 + 3] <- 10
  want_z <- rep(c(a = 1, b = 2, c = 3, d = 4), times = 2^19)
  want_z[2^20 + 3] <- 10
  expect_identical(cyclo_map(z, function(v) v / max(v)), want_z / 10)
  expect_identical(cyclo_map(z, function(v) paste(names(v), v)), paste(names(want_z), want_z))
  # an f whose values hang on how often each value comes stays refused
  for (f in list(function(v) v - mean(v), function(v) v / sum(v), cumsum)) {
    expect_error(cyclo_map(x, f), "'f' is not element-wise on this pattern")
  }
})

test_that("NA, NaN and -0 written over the pattern's values", {
  skip_if_not(views_here(), "no views on this system")
  cases <- list(
    na = list(c(0, 1, 2, 3), 5, NA_real_),
    nan = list(c(0, 1, 2, 3), 6, NaN),
    both = list(c(0, 1, 2, 3), c(5, 1e6), c(NaN, NA)), # NA (or NaN: long double is lost under valgrind)
    zero = list(c(0, 1, 2, 3), 7, -0),
    inf = list(c(0, 1, 2, 3), 8, -Inf),
    int_na = list(c(0L, 1L, 2L, 3L), 5, NA_integer_),
    lgl_na = list(c(TRUE, FALSE), 5, NA)
  )
  for (case in names(cases)) {
    p <- cases[[case]][[1]]
    at <- cases[[case]][[2]]
    x <- cyclo(p, times = 2^21 / 4)
    want <- rep(p, times = 2^21 / 4)
    x[at] <- cases[[case]][[3]]
    want[at] <- cases[[case]][[3]]
    expect_true(is_view(x), info = case)
    expect_identical(is.na(sum(x)), is.na(sum(want)), info = case)
    if (case != "both") expect_identical(sum(x), sum(want), info = case)
    expect_identical(sum(x, na.rm = TRUE), sum(want, na.rm = TRUE), info = case)
    expect_identical(anyNA(x), anyNA(want), info = case)
    if (!is.logical(p)) {
      expect_identical(min(x), min(want), info = case)
      expect_identical(max(x, na.rm = TRUE), max(want, na.rm = TRUE), info = case)
    }
    expect_identical(x, want, info = case)
  }
  x <- cyclo(c(0, 1, 2, 3), times = 2^19)
  x[6] <- -0
  expect_identical(1 / x[[6]], -Inf)
  expect_identical(1 / with_compact_serialization(unserialize(serialize(x, NULL)))[[6]], -Inf)
})

test_that("NaNs of other payloads and zeros of either sign written before and after the pattern's", {
  skip_if_not(views_here(), "no views on this system")
  skip_if(nzchar(Sys.getenv("OSTINA_VALGRIND")), "valgrind adds long doubles as doubles")
  nan_ff <- readBin(as.raw(rep(0xff, 8)), "double")
  n <- 2^21 / 1024
  # pattern, positions written, values written
  cases <- list(
    ff_after_na = list(c(NA, 1:1023), 5000, nan_ff),
    na_after_ff = list(c(nan_ff, 1:1023), 5000, NA),
    na_before_ff = list(c(1:1023, nan_ff), 1, NA),
    ff_and_na = list(as.double(1:1024), c(5000, 9000), c(NA, nan_ff)),
    nan_na = list(as.double(1:1024), c(3, 70000), c(NaN, NA)),
    inf_both = list(c(Inf, 1:1023), 5000, -Inf),
    inf_nan = list(c(Inf, 1:1023), c(5000, 1e5), c(-Inf, NaN)),
    zero_first = list(as.double(0:1023), 1, -0),
    zero_later = list(as.double(0:1023), 1025, -0),
    neg_zero_pattern = list(c(-0, 1:1023), 1, 0),
    zero_past_kept = list(c(1, -0, 2:1023), c(1, 2, 5000), c(5, 5, 0)),
    both_written = list(as.double(1:1024), c(7000, 9000), c(-0, 0)),
    max_zero = list(-as.double(0:1023), 1, -0)
  )
  for (case in names(cases)) {
    p <- as.double(cases[[case]][[1]])
    x <- cyclo(p, times = n)
    want <- rep(p, times = n)
    x[cases[[case]][[2]]] <- cases[[case]][[3]]
    want[cases[[case]][[2]]] <- cases[[case]][[3]]
    expect_true(is_view(x), info = case)
    expect_bits(list(sum(x), mean(x), min(x), max(x), sum(x, na.rm = TRUE)),
                list(sum(want), mean(want), min(want), max(want), sum(want, na.rm = TRUE)),
                info = case)
    expect_bits(list(min(x, na.rm = TRUE), max(x, na.rm = TRUE)),
                list(min(want, na.rm = TRUE), max(want, na.rm = TRUE)), info = case)
    expect_true(is_view(x), info = case)
  }
})

test_that("writes that cover a whole period, every position of an element, or the last page", {
  skip_if_not(views_here(), "no views on this system")
  # Element 1 of 1:16, each 512, fills one page of each period: written
  # everywhere, it is gone from the minimum.
  x <- cyclo(as.double(1:16), each = 512, times = 32)
  want <- rep(as.double(1:16), each = 512, times = 32)
  ones <- which(want == 1)
  x[ones] <- 100
  want[ones] <- 100
  info <- cyclo_info(x)
  if (info$written_bytes / info$pages_written == 4096) expect_identical(info$pages_written, 32)
  expect_identical(min(x), 2)
  expect_identical(max(x), 100)
  expect_identical(sum(x), sum(want))
  # a whole period of a pattern longer than a page
  x <- cyclo(as.double(1:1000), times = 300)
  want <- rep(as.double(1:1000), times = 300)
  x[1001:2000] <- 0
  want[1001:2000] <- 0
  expect_identical(c(sum(x), min(x), max(x)), c(sum(want), min(want), max(want)))
  # the last, partial page of an object cut to a length, with runs
  x <- cyclo(as.double(1:100), each = 3, length.out = 2e6 + 5)
  want <- rep(as.double(1:100), each = 3, length.out = 2e6 + 5)
  x[length(x)] <- 1e6
  want[length(want)] <- 1e6
  expect_identical(cyclo_info(x)$pages_written, 1)
  expect_identical(c(sum(x), max(x)), c(sum(want), max(want)))
  expect_identical(with_compact_serialization(unserialize(serialize(x, NULL))), want)
  expect_identical(x, want)
})

test_that("an answer is never stale: C code writes through a pointer it kept", {
  skip_if_not(views_here(), "no views on this system")
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  for (type in summed) {
    x <- big(type)
    want <- big_rep(type)
    held <- .Call(r$hold_pointer, x)
    expect_true(is_compact(x), info = type)
    expect_identical(sum(x, na.rm = TRUE), sum(want, na.rm = TRUE), info = type)
    v <- written_value[[type]]
    .Call(r$write_held, held, 10, v)
    want[10] <- v
    expect_identical(sum(x, na.rm = TRUE), sum(want, na.rm = TRUE), info = type)
    expect_true(is_view(x), info = type)
    y <- .Call(r$dup, x) # the copy has the write
    expect_identical(y[[10]], v, info = type)
    expect_identical(with_compact_serialization(unserialize(serialize(x, NULL))), want, info = type)
    .Call(r$write_held, held, 1e6, v) # again, on another page
    want[1e6] <- v
    expect_identical(cyclo_info(x)$pages_written, 2, info = type)
    expect_identical(sum(x, na.rm = TRUE), sum(want, na.rm = TRUE), info = type)
    expect_identical(y[[1e6]], big_rep(type)[[1e6]], info = type) # the copy is not
  }
})

test_that("forked children write their own pages; the parent is untouched", {
  skip_if_not(views_here(), "no views on this system")
  skip_on_os("windows")
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  x <- big("double")
  held <- .Call(r$hold_pointer, x) # writable, written nowhere
  got <- parallel::mclapply(1:2, function(i) {
    if (i == 1) .Call(r$write_held, held, 10, -1) else x[20] <- -2 # through x's view; a copy
    list(sum(x, na.rm = TRUE), cyclo_info(x)$pages_written)
  }, mc.cores = 2)
  want <- big_rep("double")
  for (i in 1:2) {
    w <- want
    w[i * 10] <- -i
    expect_identical(got[[i]], list(sum(w, na.rm = TRUE), 1))
  }
  expect_true(is_compact(x))
  expect_identical(sum(x, na.rm = TRUE), sum(want, na.rm = TRUE))
  expect_identical(x, want)
})

test_that("where the written pages cannot be told, a writable view answers through R", {
  skip_if_not(views_here(), "no views on this system")
  Sys.setenv(OSTINA_VIEW_FAIL = "pagemap")
  on.exit(Sys.unsetenv("OSTINA_VIEW_FAIL"))
  x <- big("double")
  want <- big_rep("double")
  invisible(x == 1)
  info <- cyclo_info(x)
  expect_identical(info$state, "view")
  expect_identical(info$pages_written, NA_real_)
  expect_null(info$pattern)
  expect_answers(x, want, "double", "pagemap", windows = FALSE)
  z <- cyclo(c(5, 5, 5), times = 1e6) # constant: sorted while compact
  invisible(z == 5)
  expect_false(fast_sort(z))
  y <- x
  y[1] <- 0
  expect_false(is_compact(y) || is_view(y))
  want_y <- want
  want_y[1] <- 0
  expect_identical(y, want_y)
  expect_null(cyclo_info(with_compact_serialization(unserialize(serialize(x, NULL)))))
  m <- cyclo_map(x, is.na)
  expect_null(cyclo_info(m))
  expect_identical(m, is.na(want))
  expect_identical(x, want)
  # a view that cannot be made writable: the full vector is built
  Sys.setenv(OSTINA_VIEW_FAIL = "protect")
  x <- big("integer")
  expect_identical(x == 3L, big_rep("integer") == 3L)
  expect_true(is_expanded(x))
  expect_identical(x, big_rep("integer"))
})

# The mappings of views in this process, by their permissions.
view_mappings <- function() {
  maps <- tryCatch(readLines("/proc/self/maps"), error = function(e) character())
  perms <- substr(sub("^\\S+ ", "", grep("ostina-view", maps, value = TRUE)), 1, 4)
  table(factor(perms, levels = c("r--p", "rw-p")))
}

committed_mb <- function() {
  line <- grep("^Committed_AS:", tryCatch(readLines("/proc/meminfo"), error = function(e) ""), value = TRUE)
  if (length(line) == 1) as.numeric(gsub("[^0-9]", "", line)) / 1024 else NA
}

test_that("a view only read is mapped read-only, and charges nothing to the commit limit", {
  skip_if_not(views_here(), "no views on this system")
  skip_on_cran()
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  gc()
  before <- view_mappings()
  mb <- committed_mb()
  x <- cyclo(as.double(1:1000), times = 1e6) # 10^9 doubles, 8 GB
  expect_identical(.Call(r$last_by_pointer, x), 1000)
  read <- view_mappings() - before
  expect_gt(read[["r--p"]], 1)
  expect_identical(read[["rw-p"]], 0L)
  if (!is.na(mb)) expect_lt(committed_mb() - mb, 1024)
  held <- .Call(r$hold_pointer, x)
  written <- view_mappings() - before
  expect_identical(written[["rw-p"]], read[["r--p"]])
  expect_true(is_compact(x))
  .Call(r$write_held, held, 1e9, -1)
  expect_identical(x[[1e9]], -1)
  expect_identical(c(min(x), max(x)), c(-1, 1000))
  rm(x, held)
  gc()
  expect_identical(view_mappings(), before)
})

test_that("dead views are given back before a view is refused", {
  skip_if_not(views_here(), "no views on this system")
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  maps <- function() .Call(ostina:::view_maps)
  limit <- tryCatch(as.numeric(readLines("/proc/sys/vm/max_map_count")), error = function(e) 65530)
  gc()
  before <- maps()
  # Enough objects, one alive at a time, to fill the views' budget (half the
  # limit) one and a half times over, were the dead ones not collected.
  x <- cyclo(c(1, 2, 3, 4), times = 2^18)
  invisible(.Call(r$last_by_pointer, x))
  each <- maps() - before
  states <- character(ceiling(1.5 * limit / 2 / each))
  for (i in seq_along(states)) {
    x <- cyclo(c(1, 2, 3, 4), times = 2^18)
    invisible(.Call(r$last_by_pointer, x))
    states[i] <- cyclo_info(x)$state
  }
  expect_identical(unique(states), "compact")
  expect_lt(maps() - before, limit / 4)
  # Objects of 10^9 doubles, one at a time: their tiles keep their size.
  tiles <- vapply(1:30, function(i) {
    y <- cyclo(as.double(1:1000) + i, times = 1e6)
    invisible(.Call(r$last_by_pointer, y))
    if (!is_compact(y)) return(NA)
    cyclo_info(y)$bytes
  }, 0)
  expect_false(anyNA(tiles))
  expect_lt(max(tiles), 2 * min(tiles))
  rm(x)
  gc()
  expect_identical(maps(), before)
})

test_that("written states put together at random give an object or the method's error", {
  pattern <- c(1.5, 2, -3)
  valid <- list(pattern, 4L, 1L, NULL, NULL, list(c(1, 7), c(2, 3), c(9, 8, 7, 6, 5)))
  pool <- list(NULL, 0, 1, 2, 11, 12, -1, 0.5, NA_real_, NaN, Inf, 2^53, 1L, NA_integer_, "1", TRUE,
               c(0, 5), c(5, 0), c(1, 1), c(2, 2), c(0, 2, 4), 9, c(9, 8), c(9, 8, 7), numeric(0),
               list(0, 1, 9), list(0, 1), list(c(0, 5), c(1, 2), c(9, 8, 7)))
  # what the state stands for, as rep() and assignment make it
  oracle <- function(state) {
    v <- if (is.null(state[[4]])) rep(state[[1]], times = state[[2]], each = state[[3]])
         else rep(state[[1]], each = state[[3]], length.out = state[[4]])
    w <- state[[6]]
    at <- unlist(Map(function(a, n) a + seq_len(n), w[[1]], w[[2]]))
    v[at] <- w[[3]]
    v
  }
  set.seed(39)
  for (i in 1:400) {
    state <- valid
    for (k in seq_len(sample(1:2, 1))) {
      if (runif(1) < 0.7) {
        state[[6]][sample(3, 1)] <- pool[sample.int(length(pool), 1)]
      } else {
        state[sample(2:6, 1)] <- pool[sample.int(length(pool), 1)]
      }
    }
    got <- tryCatch(unserialize(stream_of("cyclo_real", state)), error = identity)
    info <- deparse1(state)
    if (inherits(got, "error")) {
      expect_match(conditionMessage(got), "^cyclo_Unserialize: malformed state", info = info)
    } else {
      expect_identical(got, oracle(state), info = info)
    }
  }
})
