# Data frames of compact columns: every combination of some vectors, as
# expand.grid() gives it, and the rows of a data frame repeated, as
# x[rep(seq_len(nrow(x)), ...), , drop = FALSE] gives them. Base R builds
# each column with `[` at a repeated index; for a vector whose `[` keeps what
# rep() keeps (a plain vector, a factor, a Date ...) that column is
# cyclo()'s, and any other column is built with `[` as base R builds it.

cyclo_grid <- function(..., KEEP.OUT.ATTRS = TRUE, stringsAsFactors = TRUE) {
  call <- sys.call()
  args <- list(...)
  if (length(args) == 1L && is.list(args[[1L]])) args <- args[[1L]]
  d <- lengths(args)
  rows <- prod(d)
  refuse_rows("cyclo_grid: the grid", rows, call)
  # No argument, or no row: nothing to hold, and expand.grid()'s own result
  # (its NULL arguments drop out of it as they do).
  if (length(args) == 0L || rows == 0) {
    return(expand.grid(..., KEEP.OUT.ATTRS = KEEP.OUT.ATTRS, stringsAsFactors = stringsAsFactors))
  }
  nargs <- length(args)
  nmc <- paste0("Var", seq_len(nargs))
  nm <- names(args)
  if (!is.null(nm) && any(named <- nzchar(nm))) nmc[named] <- nm[named]
  cols <- vector("list", nargs)
  names(cols) <- nmc
  if (KEEP.OUT.ATTRS) {
    dn <- vector("list", nargs)
    names(dn) <- nmc
  }
  # Column i repeats each element of its vector once for every combination
  # of the vectors before it, and the whole of it once for every
  # combination of those after it.
  each <- 1
  for (i in seq_len(nargs)) {
    x <- args[[i]]
    if (KEEP.OUT.ATTRS) dn[[i]] <- paste0(nmc[i], "=", if (is.numeric(x)) format(x) else x)
    nx <- length(x)
    if (stringsAsFactors && is.character(x)) x <- factor(x, levels = unique(x))
    times <- rows / (each * nx)
    if (known_subset(x)) {
      # The counts are whole numbers in the integer range: the grid has no
      # more rows.
      at <- .Call(make_cyclo, seq_len(nx), as.integer(times), as.integer(each))
      col <- .Call(map_over, at, x, subset_ref(x))
    } else if (repeats_as_subset(x)) {
      col <- cyclo(x, times = times, each = each)
      if (!is.null(a <- subset_order(attributes(col), x))) attributes(col) <- a
    } else {
      col <- x[rep.int(rep.int(seq_len(nx), rep.int(each, nx)), times)]
    }
    cols[[i]] <- col
    each <- each * nx
  }
  if (KEEP.OUT.ATTRS) attr(cols, "out.attrs") <- list(dim = d, dimnames = dn)
  structure(cols, class = "data.frame", row.names = .set_row_names(as.integer(rows)))
}

cyclo_rows <- function(x, times = 1L, length.out = NA, each = 1L) {
  call <- sys.call()
  if (!is.data.frame(x)) {
    stop(simpleError("cyclo_rows: 'x' must be a data frame; cyclo() repeats a vector", call))
  }
  n <- .row_names_info(x, 2L)
  # No row to repeat: rep() reads no count, and the result is as small as
  # the index it comes from.
  if (n == 0L) return(in_user_call(call, rows_at(x, rep(seq_len(n), times, length.out, each))))
  # The counts are read, checked and warned about once, as rep() reads
  # them, by the index they make; every column is repeated with the counts
  # that index holds.
  index <- in_user_call(call, cyclo(seq_len(n), times, length.out, each))
  rows <- length(index)
  refuse_rows("cyclo_rows: the result", rows, call)
  counts <- NULL # cyclo_info()'s, read for a column built otherwise
  count <- function() if (is.null(counts)) counts <<- cyclo_info(index) else counts
  full <- function() repeat_by(seq_len(n), count())
  if (rows == 0 || !subsets_as_data_frame(x)) return(rows_at(x, full()))
  i <- NULL # the full index, built for the first column that needs it
  at <- function() if (is.null(i)) i <<- full() else i
  cols <- lapply(seq_along(x), function(j) {
    xj <- .subset2(x, j)
    if (length(dim(xj)) == 2L) {
      xj[at(), , drop = FALSE]
    } else if (!is.list(xj) && known_subset(xj)) {
      # Repeated as the index is, without cyclo()'s reading of the counts.
      .Call(map_over, index, xj, subset_ref(xj))
    } else if (!is.list(xj) && repeats_as_subset(xj)) {
      col <- repeat_by(xj, count(), cyclo)
      if (!is.null(a <- subset_order(attributes(col), xj))) attributes(col) <- a
      col
    } else {
      xj[at()]
    }
  })
  # In the order `[.data.frame` gives them: x's own but the row names and
  # class, then those.
  a <- attributes(x)
  cl <- a$class
  a$class <- a$row.names <- NULL
  a$row.names <- .set_row_names(as.integer(rows))
  a$class <- cl
  attributes(cols) <- a
  cols
}

# The attributes a of a column, a repetition of x, in the order that `[`
# gives them (a factor's levels before its class, where rep() puts them
# after), so that the frame serializes to base R's bytes; NULL when they
# are in it. The caller sets them on its own fresh column, which R then
# changes in place: one handed to a function would be shared, and wrapped.
subset_order <- function(a, x) {
  if (length(a) < 2L) return(NULL)
  ref <- subset_ref(x)
  ord <- order(match(names(a), ref, nomatch = length(ref) + 1L))
  if (identical(ord, seq_along(a))) NULL else a[ord]
}
subset_orders <- new.env(parent = emptyenv())

# The names of the attributes that `[` gives a subset of x, in its order.
# That of R's own classes is known once seen.
subset_ref <- function(x) {
  if (is.null(attributes(x))) return(character())
  key <- paste(class(x), collapse = " ")
  ref <- subset_orders[[key]]
  if (is.null(ref)) {
    ref <- names(attributes(x[0L]))
    if (!is.null(base_subsets[[key]])) assign(key, ref, envir = subset_orders)
  }
  ref
}

# A data frame holds at most .Machine$integer.max rows: more is refused
# before anything of their length is made.
refuse_rows <- function(what, rows, call) {
  if (rows <= .Machine$integer.max) return(invisible())
  big <- function(v) format(v, big.mark = ",", scientific = v >= 1e15)
  stop(simpleError(sprintf("%s would have %s rows, more than a data frame can hold (%s)", what,
                           big(rows), big(.Machine$integer.max)), call))
}

# What base R gives: the rows of x at i, with automatic row names.
rows_at <- function(x, i) {
  r <- x[i, , drop = FALSE]
  row.names(r) <- NULL
  r
}

# v repeated with the counts that cyclo_info() gives of an object (rep()'s
# reading of them, done once): by rep(), or by cyclo().
repeat_by <- function(v, counts, by = rep) {
  if (!is.null(counts$length.out)) {
    by(v, length.out = counts$length.out, each = counts$each)
  } else {
    by(v, times = counts$times, each = counts$each)
  }
}

# Whether cyclo(x, ...) is identical() to x[i] for i the same repetition of
# seq_along(x), as expand.grid() and `[.data.frame` build a column. A plain
# vector's `[` keeps its names alone, as rep() does; for anything else
# (a class, other attributes) a repetition of x by small counts decides,
# before identical() takes its data pointer.
repeats_as_subset <- function(x) {
  if (known_subset(x)) return(TRUE)
  probe <- tryCatch(cyclo(x, times = 2L, each = 2L), error = function(e) NULL)
  is_compact_object(probe) && identical(probe, x[rep.int(rep(seq_along(x), each = 2L), 2L)])
}
# A plain vector, or one of R's own classes whose `[` and rep() keep the
# same attributes, with no other attribute: known without a probe.
known_subset <- function(x) {
  a <- names(attributes(x))
  if (is.atomic(x) && all(a == "names")) return(TRUE)
  own <- base_subsets[[paste(class(x), collapse = " ")]]
  is.atomic(x) && !is.null(own) && !isS4(x) && all(a %in% own)
}
base_subsets <- list(factor = c("names", "levels", "class"),
                     `ordered factor` = c("names", "levels", "class"), Date = c("names", "class"),
                     `POSIXct POSIXt` = c("names", "class", "tzone"),
                     difftime = c("names", "class", "units"))

# Whether x[i, , drop = FALSE] and row.names<- are base R's data frame
# methods: a subclass with its own is subset by its own, as it is.
subsets_as_data_frame <- function(x) {
  if (identical(oldClass(x), "data.frame") && !isS4(x)) return(TRUE)
  !isS4(x) && dispatches_to(x, "[", `[.data.frame`) &&
    dispatches_to(x, "row.names<-", `row.names<-.data.frame`)
}
dispatches_to <- function(x, generic, method) {
  for (cl in class(x)) {
    m <- utils::getS3method(generic, cl, optional = TRUE)
    if (!is.null(m)) return(identical(m, method))
  }
  FALSE
}
