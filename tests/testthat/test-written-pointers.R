# Strings and list elements written as pages: R's assignment into a
# character or list object writes the element's pointer into its page of
# the view, and the object keeps the element for the collector. rep() and
# the same assignments are the oracle.

# 2^18 elements of 8 bytes: just over the 1 MiB a view needs.
pointer_parents <- list(character = c("a", NA, "ccc", "dd"), list = list(1, "b", NULL, list(2)))
big_ptr <- function(type) cyclo(pointer_parents[[type]], times = 2^16)
big_ptr_rep <- function(type) rep(pointer_parents[[type]], times = 2^16)

# A value made fresh, referenced by nothing else once assigned (x[[i]] <-
# it, in place: a helper function would assign into a copy).
fresh <- function(type, k) if (type == "character") paste0("fresh", k) else list(paste0("fresh", k), k)

test_that("assignments of new, NA and repeated elements write pages, against rep()", {
  skip_if_not(views_here(), "no views on this system")
  n <- 2^18
  cases <- list(
    new = list(2, function(type) fresh(type, 1)),
    na = list(3, function(type) if (type == "character") NA_character_ else NA),
    repeated = list(c(5, 6e4, n), function(type) if (type == "character") "z" else list("z")),
    own_value = list(1, function(type) pointer_parents[[type]][[1]]), # the pattern's own element
    twice = list(c(7, 7), function(type) fresh(type, 2)),
    last = list(n, function(type) fresh(type, 3))
  )
  for (type in names(pointer_parents)) {
    x <- big_ptr(type)
    want <- big_ptr_rep(type)
    for (case in names(cases)) {
      for (i in cases[[case]][[1]]) {
        v <- cases[[case]][[2]](type)
        x[[i]] <- v
        want[[i]] <- v
      }
      info <- paste(type, case)
      expect_identical(cyclo_info(x)$state, "view", info = info)
      expect_identical(x[c(1:8, n)], want[c(1:8, n)], info = info)
    }
    gc() # the fresh elements are held by the object alone
    expect_identical(x, want, info = type)
    expect_identical(cyclo_info(x)$pages_written, 3, info = type) # the first, at 6e4, the last
    expect_identical(cyclo_info(x)$pattern, pointer_parents[[type]], info = type)
    expect_identical(anyNA(x), anyNA(want), info = type)
    if (type == "character") {
      expect_identical(nchar(x), nchar(want))
      expect_identical(match(c("z", "fresh3"), x), match(c("z", "fresh3"), want))
    }
    # a window of unwritten pages is the pattern's; one over a written page
    # is read from the view
    expect_true(is_compact(x[1e5:2e5]), info = type)
    expect_identical(x[2:1e5], want[2:1e5], info = type)
  }
})

test_that("an element written over many times is let go; the table of elements stays small", {
  skip_if_not(views_here(), "no views on this system")
  for (type in names(pointer_parents)) {
    x <- big_ptr(type)
    want <- big_ptr_rep(type)
    for (k in 1:500) {
      x[[10]] <- fresh(type, k)
      x[[2e5 + k %% 3]] <- fresh(type, -k)
    }
    want[[10]] <- fresh(type, 500L)
    for (k in 498:500) want[[2e5 + k %% 3]] <- fresh(type, -k)
    gc()
    expect_identical(x, want, info = type)
    # what it holds: about what an object given the last four writes alone
    # holds, not the thousand elements written
    y <- big_ptr(type)
    y[[10]] <- fresh(type, 500L)
    for (k in 498:500) y[[2e5 + k %% 3]] <- fresh(type, -k)
    expect_lt(cyclo_info(x)$bytes - cyclo_info(y)$bytes, 8192, label = type)
  }
})

test_that("a read-only pointer kept by C code reads the new element", {
  r <- view_routines()
  for (type in names(pointer_parents)) {
    x <- big_ptr(type)
    want <- big_ptr_rep(type)
    # before any write; an expectation on x between here and the write
    # could leave x referenced, and R would assign into a copy
    invisible(.Call(r$hold_ro, x))
    x[[2]] <- fresh(type, 1)
    want[[2]] <- fresh(type, 1)
    gc()
    expect_identical(.Call(r$read_held, 2), want[[2]], info = type)
    expect_identical(.Call(r$read_held, 3), want[[3]], info = type)
    expect_identical(.Call(r$copy_by_pointer, x, 0L), want, info = type)
    expect_identical(cyclo_info(x)$state, "view", info = type)
    # a writable pointer of strings builds: R's write barrier would not see
    # writes through it (R gives none of a list)
    if (type == "list") next
    invisible(.Call(r$ask_writable, x))
    gc()
    expect_identical(.Call(r$read_held, 2), want[[2]], info = type) # the view stays, and its elements
    expect_true(is_expanded(x), info = type)
    expect_identical(x, want, info = type)
    x[[4]] <- fresh(type, 2)
    want[[4]] <- fresh(type, 2)
    gc()
    expect_identical(x, want, info = type)
  }
})

test_that("copies of a written object are written alike, and apart", {
  r <- view_routines()
  for (type in names(pointer_parents)) {
    x <- big_ptr(type)
    want <- big_ptr_rep(type)
    x[[5]] <- fresh(type, 1)
    want[[5]] <- fresh(type, 1)
    y <- x
    y[[3e4]] <- fresh(type, 2) # a copy: the pattern, x's page, and its own
    want_y <- want
    want_y[[3e4]] <- fresh(type, 2)
    gc()
    expect_identical(cyclo_info(y)[c("state", "pages_written")], list(state = "view", pages_written = 2),
                     info = type)
    expect_identical(y, want_y, info = type)
    expect_identical(x, want, info = type)
    expect_identical(cyclo_info(x)$pages_written, 1, info = type)
    # R's duplicate() is deep: a list owns its elements, and is plain
    d <- .Call(r$dup, x)
    expect_identical(d, want, info = type)
    expect_identical(is.null(cyclo_info(d)), type == "list", info = type)
    # a coercion reads element by element
    expect_identical(as.list(x), as.list(want), info = type)
  }
})

test_that("written objects serialize as pattern and pages, and come back alike", {
  skip_if_not(views_here(), "no views on this system")
  for (type in names(pointer_parents)) {
    x <- big_ptr(type)
    want <- big_ptr_rep(type)
    for (i in c(2, 2e5)) {
      x[[i]] <- fresh(type, i)
      want[[i]] <- fresh(type, i)
    }
    bytes <- with_compact_serialization(serialize(x, NULL))
    expect_lt(length(bytes), 32768, label = type) # two pages of 512 elements
    back <- unserialize(bytes)
    expect_identical(cyclo_info(back)[c("state", "pages_written")],
                     list(state = "view", pages_written = 2), info = type)
    expect_identical(back, want, info = type)
    f <- tempfile()
    with_compact_serialization(saveRDS(x, f))
    back <- readRDS(f)
    unlink(f)
    expect_identical(cyclo_info(back)$state, "view", info = type)
    expect_identical(back, want, info = type)
    # ordinary serialization reads element by element: x stays as it was
    back <- unserialize(serialize(x, NULL))
    expect_null(cyclo_info(back), info = type)
    expect_identical(back, want, info = type)
    expect_identical(cyclo_info(x)$state, "view", info = type)
    # a damaged stream fails with an error, never a wrong object
    for (cut in c(length(bytes) %/% 2, length(bytes) - 20)) {
      expect_error(unserialize(bytes[seq_len(cut)]), info = paste(type, cut))
    }
  }
})

test_that("written states of strings and lists are checked field by field", {
  field <- function(cls, msg) paste0("cyclo_Unserialize: malformed state for class '", cls, "': ", msg)
  within <- "'written' stretches must be whole numbers, in order, apart and within the length"
  types <- list(cyclo_str = list(16L, c("a", "b", "c"), c("x", NA), "character"),
                cyclo_list = list(19L, list(1, "b", NULL), list(NULL, "y"), "list"))
  for (cls in names(types)) {
    t <- types[[cls]]
    state <- function(patch, length = NULL) {
      list(t[[2]], if (is.null(length)) 4L else NA_integer_, 1L, length, NULL, patch)
    }
    # valid: positions 2 and 3 (0-based 1, 2) of 12, and of 11 when cut
    want <- rep(t[[2]], times = 4)
    want[2:3] <- t[[3]]
    expect_identical(unserialize(stream_of(cls, state(list(1, 2, t[[3]])), type = t[[1]])), want)
    expect_identical(unserialize(stream_of(cls, state(list(1, 2, t[[3]]), length = 11), type = t[[1]])),
                     want[1:11])
    cases <- list(
      list(state(list(1, 2, c(1, 2))), sprintf("'written' values must be a %s vector", t[[4]])),
      list(state(list(1, 2, if (cls == "cyclo_str") list("x", "y") else c("x", "y"))),
           sprintf("'written' values must be a %s vector", t[[4]])),
      list(state(list(11, 2, t[[3]])), within),
      list(state(list(-1, 2, t[[3]])), within),
      list(state(list(c(4, 1), c(1, 1), t[[3]])), within),
      list(state(list(1, 3, t[[3]])), "'written' values must have one element for each written position"),
      list(state(list(1, 2, t[[3]]), length = 2), within),
      list(state(list(1L, 2, t[[3]])), "'written' starts and lengths must be double vectors of one length, not empty")
    )
    for (case in cases) {
      err <- tryCatch(unserialize(stream_of(cls, case[[1]], type = t[[1]])), error = identity)
      expect_s3_class(err, "error")
      expect_identical(conditionMessage(err), field(cls, case[[2]]), info = deparse1(case[[1]]))
    }
  }
  # a state large enough for a view comes back as one
  skip_if_not(views_here(), "no views on this system")
  back <- unserialize(stream_of("cyclo_str", list(c("a", "b"), 2^17, 1L, NULL, NULL,
                                                  list(c(0, 2^18 - 1), c(1, 1), c("x", "y"))), type = 16L))
  want <- rep(c("a", "b"), 2^17)
  want[c(1, 2^18)] <- c("x", "y")
  expect_identical(cyclo_info(back)[c("state", "pages_written")], list(state = "view", pages_written = 2))
  expect_identical(back, want)
})

test_that("cyclo_map() over a written character object runs f on the pattern and the elements written", {
  skip_if_not(views_here(), "no views on this system")
  x <- big_ptr("character")
  want <- big_ptr_rep("character")
  x[c(2, 2e5)] <- c("zz", paste0("q", 1))
  want[c(2, 2e5)] <- c("zz", paste0("q", 1))
  for (f in list(toupper, nchar, is.na, function(s) paste0(s, "!"))) {
    got <- cyclo_map(x, f)
    expect_identical(got, f(want))
    expect_identical(cyclo_info(got)$state, "view")
  }
  expect_identical(cyclo_info(cyclo_map(x, toupper))$pattern, toupper(pointer_parents$character))
  expect_error(cyclo_map(x, function(s) rev(s)), "'f' is not element-wise on this pattern")
  l <- big_ptr("list")
  want_l <- big_ptr_rep("list")
  l[[4]] <- 99
  want_l[[4]] <- 99
  got <- cyclo_map(l, function(v) vapply(v, length, 0L))
  expect_identical(got, vapply(want_l, length, 0L))
  expect_identical(cyclo_info(got)$state, "view")
})

test_that("list assignments keep R's meaning: [[<- of a value, [<- of list(NULL), [[<- of NULL", {
  skip_if_not(views_here(), "no views on this system")
  x <- big_ptr("list")
  want <- big_ptr_rep("list")
  x[[4]] <- 99
  want[[4]] <- 99
  x[5] <- list(NULL)
  want[5] <- list(NULL)
  x[[6]] <- list(paste0("deep", 1), 2)
  want[[6]] <- list(paste0("deep", 1), 2)
  x[[6]][[2]] <- 3 # an element of an element: R copies it, then assigns it back
  want[[6]][[2]] <- 3
  gc()
  expect_identical(cyclo_info(x)$state, "view")
  expect_identical(x, want)
  expect_identical(big_ptr("list")[[6]], "b") # the pattern's element is untouched
  x[[7]] <- NULL # removes the element: a new, shorter, plain list
  want[[7]] <- NULL
  expect_identical(x, want)
})

test_that("where no view can take an assignment, it builds, and ostina.verbose says why", {
  skip_if_not(views_here(), "no views on this system")
  msg <- function(why) paste0("builds its full vector: R assigns into a character element, which no view ",
                              "can take: ", why)
  x <- big_ptr("character")
  op <- options(ostina.view = FALSE, ostina.verbose = TRUE)
  expect_message(x[2] <- "z", msg("options(ostina.view = FALSE) turns views off"), fixed = TRUE)
  options(op)
  expect_true(is_expanded(x))
  want <- big_ptr_rep("character")
  want[2] <- "z"
  expect_identical(x, want)
  # under 1 MiB: built without a word
  s <- cyclo(c("a", "b"), times = 1000)
  op <- options(ostina.verbose = TRUE)
  expect_silent(s[1] <- "z")
  options(op)
  expect_true(is_expanded(s))
  # the views' budget used up
  Sys.setenv(OSTINA_VIEW_FAIL = "limit")
  l <- big_ptr("list")
  l[[3]] <- 1
  Sys.unsetenv("OSTINA_VIEW_FAIL")
  expect_true(is_expanded(l))
  want <- big_ptr_rep("list")
  want[[3]] <- 1
  expect_identical(l, want)
})

test_that("where the written pages cannot be told, elements still go into the view, then it builds", {
  skip_if_not(views_here(), "no views on this system")
  Sys.setenv(OSTINA_VIEW_FAIL = "pagemap")
  on.exit(Sys.unsetenv("OSTINA_VIEW_FAIL"))
  x <- big_ptr("character")
  want <- big_ptr_rep("character")
  x[2] <- "z"
  want[2] <- "z"
  first <- cyclo_info(x)[c("state", "pages_written")]
  # the table of elements can no longer be made again: built once it doubles
  for (k in 1:40) {
    x[3] <- paste0("f", k)
    want[3] <- paste0("f", k)
    if (k == 20) at_20 <- cyclo_info(x)$state
  }
  gc()
  expect_identical(first, list(state = "view", pages_written = NA_real_))
  expect_identical(at_20, "view")
  expect_true(is_expanded(x))
  expect_identical(x, want)
})

test_that("forked children write their own pages; the parent is untouched", {
  skip_if_not(views_here(), "no views on this system")
  skip_on_os("windows")
  x <- big_ptr("character")
  x[2] <- "parent"
  got <- parallel::mclapply(1:2, function(i) {
    x[i * 10] <- paste0("child", i)
    gc()
    list(x[c(2, i * 10)], cyclo_info(x)$state, cyclo_info(x)$pages_written)
  }, mc.cores = 2)
  for (i in 1:2) expect_identical(got[[i]], list(c("parent", paste0("child", i)), "view", 1))
  want <- big_ptr_rep("character")
  want[2] <- "parent"
  expect_identical(x, want)
})

test_that("an assignment into 10^8 strings or list elements builds nothing", {
  skip_if_not(views_here(), "no views on this system")
  skip_on_cran()
  s <- cyclo(c("a", "b", "c"), times = 1e8 / 3 + 1)
  used <- vector_bytes_used(s[2] <- "z")
  expect_lt(used, 8e6)
  expect_identical(cyclo_info(s)$state, "view")
  expect_lt(cyclo_info(s)$bytes, 2^20)
  expect_identical(s[1:4], c("a", "z", "c", "a"))
  l <- cyclo(list(1, "b", NULL), times = 1e8 / 3 + 1)
  used <- vector_bytes_used(l[[4]] <- 99)
  expect_lt(used, 8e6)
  expect_identical(cyclo_info(l)$state, "view")
  expect_identical(l[3:5], list(NULL, 99, "b"))
})
