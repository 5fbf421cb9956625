# What the help pages and the README say of each operation: it reads the
# object without building it, or it builds the full vector. Each case runs
# `op` where `x` is bound to a fresh object of the named kind (so that
# x[i] <- v assigns in place), from the pattern p repeated 25 times, then
# reads x's state.
build_patterns <- list(
  double = c(3, 1, 2, 5), integer = c(3L, 1L, 2L), logical = c(TRUE, FALSE, NA),
  complex = c(1i, 2), raw = as.raw(1:3), character = c("b", "a", NA), list = list(1, "a")
)

test_that("operations build the full vector, or leave it compact, as documented", {
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  compact <- list(
    double = alist(length(x), x[[2]], x[2:5], head(x), tail(x), rev(x), capture.output(print(x)),
                   mean(x), median(x), quantile(x), summary(x), anyNA(x), is.na(x), sum(x), min(x),
                   max(x), x %in% c(1, 2), table(x), unique(x), capture.output(str(x)),
                   data.frame(a = x), as.integer(x), as.character(x), {y <- x; y[1] <- 0},
                   (function(v) v[1] <- 0)(x),
                   with_compact_serialization(saveRDS(x, file))),
    integer = alist(sum(x), mean(x), table(x), as.double(x)),
    logical = alist(sum(x), which(x)),
    character = alist(paste(x), nchar(x), grepl("a", x), match("a", x), x %in% "a", factor(x),
                      table(x), sort(x), saveRDS(x, file), serialize(x, NULL)),
    list = alist(unlist(x), lapply(x, identity), saveRDS(x, file), {y <- x; y[[1]] <- 2},
                 x[[2]], setNames(x, seq_along(x))$`2`, sapply(x, length), vapply(x, length, 1L),
                 Map(length, x), mapply(length, x), Reduce(c, x), Filter(is.numeric, x),
                 do.call(list, x), capture.output(str(x)), split(x, seq_along(x) %% 2),
                 identical(x, rep(p, 25)), all.equal(x, x), rbind(x, x), lengths(x),
                 data.frame(i = seq_along(x), l = I(x))[2:3, ], serialize(x, NULL))
  )
  atomic <- c("double", "integer", "logical", "complex", "raw")
  builds <- c(
    lapply(setNames(nm = atomic), function(k) alist(c(x), identical(x, rep(p, 25)),
                                                    x[1] <- x[2], saveRDS(x, file),
                                                    serialize(x, NULL))),
    list(character = alist(x[1] <- "z", order(x)), list = alist(x[[1]] <- 2))
  )
  builds$double <- c(builds$double, alist(x + 1, x == 1, cumsum(x), range(x)))
  for (expected in c("compact", "expanded")) {
    cases <- if (expected == "compact") compact else builds
    for (kind in names(cases)) {
      for (op in cases[[kind]]) {
        env <- new.env(parent = environment())
        env$p <- build_patterns[[kind]]
        env$x <- cyclo(env$p, times = 25)
        suppressWarnings(eval(op, env))
        expect_identical(cyclo_info(env$x)$state, expected, info = paste(kind, deparse1(op)))
      }
    }
  }
})

test_that("a subset is compact when it walks a period or more, a plain vector otherwise", {
  x <- cyclo(build_patterns$double, times = 25)
  expect_true(is_compact(rev(x)))
  expect_true(is_compact(x[2:6]))
  expect_null(cyclo_info(x[2:4]))
  expect_true(is_compact(x))
})
