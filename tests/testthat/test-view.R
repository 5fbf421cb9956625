# Data pointers as views: the full vector as one tile of whole periods
# mapped again and again (Linux). Objects of at least 1 MiB whose tile is a
# small share of them get one; others, other systems and every failure build
# the full vector.

test_that("C code reads every type through a view and the object stays compact", {
  skip_if_not(views_here(), "no views on this system")
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  for (type in names(parents)) {
    x <- big(type)
    want <- big_rep(type)
    expect_identical(.Call(r$copy_by_pointer, x, 0L), want, info = type)
    expect_true(is_compact(x), info = type)
    expect_identical(.Call(r$copy_by_pointer, x, 1L), want, info = type) # Dataptr_or_null
    expect_identical(x[c(1, 5, length(x))], want[c(1, 5, length(want))], info = type)
    expect_identical(x, want, info = type)
    # the tile alone is held: far less than the full vector
    expect_lt(cyclo_info(x)$bytes, as.double(object.size(want)) / 16, label = type)
  }
  # A list's own reader, both ways
  x <- big("list")
  expect_identical(.Call(r$read_by_pointer, x, 0L), big_rep("list"))
  expect_true(is_compact(x))
  # R's own readers: arithmetic reads only, and so does identical() from
  # R 4.6 (R 4.5 asks it for a writable pointer)
  x <- big("double")
  expect_identical(x + 1, big_rep("double") + 1)
  expect_true(is_compact(x))
  expect_true(identical(x, big_rep("double")))
  if (getRversion() >= "4.6.0") expect_true(is_compact(x))
})

test_that("a read-only view keeps the hints and sums of the pattern", {
  skip_if_not(views_here(), "no views on this system")
  x <- cyclo(c(5, 5, 5), times = 1e6) # constant: sorted, no NA
  invisible(x + 1)
  expect_true(is_compact(x))
  expect_true(fast_sort(x))
  expect_identical(sum(x), 1.5e7)
  x[1] <- 5 # a write of a page's own value counts as a write
  expect_true(is_view(x))
  expect_false(fast_sort(x))
  expect_identical(sum(x), 1.5e7)
  expect_match(capture.output(.Internal(inspect(x)))[1], "view written: [0-9]+]$")
})

test_that("a write through the pointer changes that element alone", {
  skip_if_not(views_here(), "no views on this system")
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  for (type in names(written_value)) {
    v <- written_value[[type]]
    x <- big(type)
    before <- .Call(r$dup, x) # a copy taken before the write
    other <- big(type) # an object of the same pattern, with a view of its own
    invisible(.Call(r$copy_by_pointer, other, 0L))
    want <- big_rep(type)
    i <- length(x) - 3
    .Call(r$write_by_pointer, x, i, v)
    want[i] <- v
    expect_true(is_view(x), info = type)
    expect_identical(x[[i]], v, info = type)
    expect_identical(x[c(i - 1, i + 1)], want[c(i - 1, i + 1)], info = type)
    expect_identical(.Call(r$get_region, x, i - 2, 4), want[(i - 2):(i + 1)], info = type)
    expect_identical(.Call(r$copy_by_pointer, x, 0L), want, info = type)
    expect_identical(.Call(r$copy_by_pointer, x, 1L), want, info = type)
    if (type %in% c("double", "integer")) expect_identical(sum(x), sum(want), info = type)
    expect_identical(x, want, info = type)
    expect_identical(before, big_rep(type), info = type)
    expect_identical(other, big_rep(type), info = type)
    # the pages written are held on top of the tile
    expect_gt(cyclo_info(x)$bytes, cyclo_info(other)$bytes, label = type)
  }
  # x[i] <- v in R on a copy: the copy gets its own view, the original is untouched
  x <- big("double")
  y <- x
  y[3] <- -1
  expect_true(is_view(y))
  expect_identical(y[1:4], c(1.5, NA, -1, Inf))
  expect_identical(x[1:4], c(1.5, NA, -3, Inf))
  expect_true(is_compact(x))
  expect_identical(x, big_rep("double"))
})

test_that("character and list views hand out the parent's elements; assignment writes the view", {
  skip_if_not(views_here(), "no views on this system")
  for (type in c("character", "list")) {
    x <- big(type)
    want <- big_rep(type)
    expect_identical(x, want, info = type)
    if (type == "character") {
      expect_identical(match(x, "ccc")[1:4], match(want, "ccc")[1:4])
      expect_true(is_compact(x))
      expect_identical(order(x)[1:3], order(want)[1:3]) # read element by element
    }
    x[[2]] <- want[[1]] # Set_elt writes the element into its page of the view
    want[[2]] <- want[[1]]
    # R 4.5 holds an object that order() has seen as shared, and copies it
    # into a plain vector before it assigns
    expect_true(is_view(x) || (getRversion() < "4.6.0" && is.null(cyclo_info(x))), info = type)
    expect_identical(x, want, info = type)
  }
})

test_that("each fallback, and the option off, builds the full vector", {
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  # The steps made to fail, by the names the layer of this system gives
  # them (the list at the top of each src/os_*.cpp): the tile's file or
  # section, its size, a copy of the tile, and the library's own limit.
  steps <- if (.Platform$OS.type == "windows") {
    c(tile = "section", size = "section", copy = "mapview", limit = "limit")
  } else if (Sys.info()[["sysname"]] == "Linux") {
    c(tile = "memfd", size = "ftruncate", copy = "mmap", limit = "limit")
  } else {
    c(tile = "open", size = "ftruncate", copy = "mmap", limit = "limit")
  }
  cases <- list(
    tile = function() cyclo(c(1, 2, 3), times = 1e6),
    size = function() cyclo(c(1, 2, 3), times = 1e6),
    copy = function() cyclo(c(1, 2, 3), times = 1e6),
    limit = function() cyclo(c(1, 2, 3), times = 1e6),
    small = function() cyclo(c(1, 2, 3), times = 4e4), # under 1 MiB
    period = function() cyclo(as.double(1:1e5), times = 10), # its tile is too large a share
    each = function() cyclo(as.double(1:1e4), each = 100), # runs under a page, no period
    runs = function() cyclo(as.double(1:1e5), times = rep(10, 1e5)),
    off = function() cyclo(c(1, 2, 3), times = 1e6)
  )
  for (case in names(cases)) {
    x <- cases[[case]]()
    info <- cyclo_info(x)
    want <- do.call(rep, c(list(info$pattern), info[intersect(names(info), c("times", "each", "length.out"))]))
    if (case %in% names(steps)) Sys.setenv(OSTINA_VIEW_FAIL = steps[[case]])
    op <- options(ostina.view = case != "off")
    got <- .Call(r$copy_by_pointer, x, 0L)
    options(op)
    Sys.unsetenv("OSTINA_VIEW_FAIL")
    expect_true(is_expanded(x), info = case)
    expect_identical(got, want, info = case)
    expect_identical(x, want, info = case)
  }
  # Dataptr_or_null builds nothing where no view can be made
  x <- cyclo(c(1, 2, 3), times = 4e4)
  expect_null(.Call(r$copy_by_pointer, x, 1L))
  expect_true(is_compact(x))
})

test_that("options(ostina.view) other than TRUE or FALSE warns once and uses views", {
  skip_if_not(views_here(), "no views on this system")
  # In a fresh process, since the warning comes once a session.
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  code <- substitute({
    library(ostina, lib.loc = LIB)
    options(ostina.view = "no", warn = 1)
    x <- cyclo(as.double(1:10), times = 2e5)
    y <- x + 1
    z <- cyclo(as.double(1:10), times = 2e5) + 1
    cat(cyclo_info(x)$state, identical(y, z), "\n")
  }, list(LIB = dirname(find.package("ostina"))))
  writeLines(deparse(code), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, stderr = TRUE)
  msg <- "options(ostina.view = \"no\") is neither TRUE nor FALSE: the default is used"
  expect_identical(sum(grepl(msg, out, fixed = TRUE)), 1L)
  expect_true("compact TRUE " %in% out)
})

# What the process holds, in MB: its proportional set size and its page
# tables (RSS counts a page once for every mapping of it); NA where the
# system does not say.
held_mb <- function() {
  kb <- function(file, key) {
    line <- grep(paste0("^", key, ":"), tryCatch(readLines(file), error = function(e) ""), value = TRUE)
    if (length(line) == 1) as.numeric(gsub("[^0-9]", "", line)) else NA
  }
  (kb("/proc/self/smaps_rollup", "Pss") + kb("/proc/self/status", "VmPTE")) / 1024
}

test_that("many large views fit within the mapping limit and hold little", {
  skip_if_not(views_here(), "no views on this system")
  skip_on_cran()
  r <- pointer_routines()
  skip_if(is.null(r), "no C compiler")
  maps <- function() .Call(ostina:::view_maps)
  gc()
  before <- maps()
  mb <- held_mb()
  xs <- lapply(1:50, function(k) cyclo(as.double(1:1000) + k, times = 2e4)) # 160 MB each
  last <- vapply(xs, function(x) .Call(r$last_by_pointer, x), 0)
  expect_identical(last, 1000 + 1:50)
  expect_true(all(vapply(xs, is_compact, NA)))
  held <- sum(vapply(xs, function(x) cyclo_info(x)$bytes, 0))
  expect_lt(held, 512 * 2^20)
  if (!is.na(mb)) expect_lt(held_mb() - mb, 512)
  limit <- tryCatch(as.numeric(readLines("/proc/sys/vm/max_map_count")), error = function(e) 65530)
  expect_lte(maps() - before, limit / 2)
  expect_identical(xs[[50]][[2e7]], 1050)
  rm(xs)
  gc()
  expect_identical(maps(), before) # unmapped when collected
})

test_that("forked children read the view", {
  skip_if_not(views_here(), "no views on this system")
  skip_on_os("windows")
  x <- big("double")
  y <- big("integer")
  invisible(x + 0)
  y[2] <- 7L # a written view
  got <- parallel::mclapply(1:2, function(i) list(sum(x + 0, na.rm = TRUE), y[1:3], sum(y, na.rm = TRUE)),
                            mc.cores = 2)
  want <- big_rep("integer")
  want[2] <- 7L
  for (g in got) {
    expect_identical(g[[1]], sum(big_rep("double") + 0, na.rm = TRUE))
    expect_identical(g[[2]], want[1:3])
    expect_identical(g[[3]], sum(want, na.rm = TRUE))
  }
})

test_that("serialization writes the compact state, and the pages written", {
  skip_if_not(views_here(), "no views on this system")
  x <- big("double")
  invisible(x + 0) # a read-only view
  back <- with_compact_serialization(unserialize(serialize(x, NULL)))
  expect_true(is_compact(back))
  expect_identical(back, big_rep("double"))
  x[1] <- 0
  want <- big_rep("double")
  want[1] <- 0
  bytes <- with_compact_serialization(serialize(x, NULL))
  expect_lt(length(bytes), 8192)
  back <- unserialize(bytes)
  expect_true(is_view(back))
  expect_identical(cyclo_info(back)$pages_written, 1)
  expect_identical(back, want)
  # ordinary serialization asks for a writable pointer and only reads
  y <- big("integer")
  back <- unserialize(serialize(y, NULL))
  expect_null(cyclo_info(back))
  expect_identical(back, big_rep("integer"))
  expect_true(is_compact(y))
})
