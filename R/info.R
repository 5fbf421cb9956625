# What an object of this package holds, also under R's wrappers (from R
# 4.6, where R names their class): NULL for any other vector. The
# pattern and counts build it again with cyclo(); bytes counts the vectors
# it keeps, as utils::object.size() counts ordinary ones (a pattern that is
# itself one of these objects by what it holds), the two nodes of the
# object and its holder, and a view's pages (its tile, and the pages
# written through a writable pointer).
cyclo_info <- function(x) {
  info <- .Call(describe_cyclo, x)
  if (is.null(info)) return(NULL)
  mapped <- if (is.null(info$mapped)) 0 else info$mapped
  foreign <- if (is.null(info$foreign_bytes)) 0 else info$foreign_bytes
  info$bytes <- 2 * node_bytes + sum(vapply(info$held, held_bytes, 0)) + mapped + foreign
  info$held <- NULL
  info$mapped <- NULL
  info$foreign_bytes <- NULL
  info[!vapply(info, is.null, NA)]
}

node_bytes <- 56

held_bytes <- function(v) {
  inner <- cyclo_info(v)
  if (is.null(inner)) as.double(utils::object.size(v)) else inner$bytes
}

is_compact_object <- function(v) identical(cyclo_info(v)$state, "compact")
