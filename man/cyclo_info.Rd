\name{cyclo_info}
\alias{cyclo_info}
\title{What a compact repeated vector holds}
\description{
  \code{cyclo_info(x)} tells whether \code{x} is an object of this package
  and what it holds: still compact, as a pattern and counts (perhaps with
  a view of its full vector), a view written in places, or expanded into
  its full vector.
}
\usage{
cyclo_info(x)
}
\arguments{
  \item{x}{any R object.}
}
\value{
  \code{NULL} for anything this package did not make: ordinary vectors,
  R's own compact sequences such as \code{1:10}, \code{NULL}, what
  \code{cyclo()} returns as it is (an empty \code{x}), and what it
  returns from a \code{rep()} method that the package does not reproduce
  (grid's \code{unit}, a method of your own: see \sQuote{A drop-in for
  rep()} in \code{\link{cyclo}}); also, before
  R 4.6, for R's wrapper around an object of this package (see
  \sQuote{Attributes set later}). Otherwise a list:
  \item{state}{\code{"compact"}: the object answers from its pattern,
    also after a data pointer (\code{REAL_RO()}, \code{x + 1},
    \code{x == 5}, \code{sort()}), which is a view of one period's pages
    (see \sQuote{Data pointers} in \code{\link{cyclo}}), while no page of
    the view was written; \code{"view"}: pages of the view were written
    (\code{x[i] <- v}, C code through \code{REAL()}; for a character or
    list object, \code{s[i] <- "z"}, \code{l[[i]] <- v}), and the object is its
    pattern plus those pages (or, where the system cannot tell which pages
    were written, reads its view); \code{"expanded"}: the full vector has
    been built.}
  \item{type}{\code{typeof(x)}.}
  \item{length}{\code{length(x)}, a double when it passes the integer
    range.}
  \item{pattern}{while compact or in state \code{"view"}: the pattern
    (the \code{x} given to \code{cyclo()}, with the attributes it kept).}
  \item{times, each}{while compact: the counts of an object of whole
    periods; for run lengths, \code{times} holds one count for each
    element of the pattern and \code{each} is 1.}
  \item{each, length.out}{while compact: the counts of an object made with
    \code{length.out}, which has no \code{times}.}
  \item{wrapped}{\code{TRUE} when \code{x} is R's wrapper around an
    object of this package (from R 4.6, where R names the class of an
    object); the other fields then describe the object wrapped. Absent
    otherwise.}
  \item{bytes}{what the object holds now: the pattern (a pattern that is
    itself one of these objects, or one of R's compact sequences, by what
    it holds), the counts and the object's own record, as
    \code{utils::object.size()} counts them; once expanded, the full
    vector; and a view's tile, with the pages written (each a copy of its
    own).}
  \item{view, tile_bytes, mappings}{once a view was made: its plan,
    \code{"periodic"} or \code{"runs"} (see \code{\link{cyclo}}'s section
    on data pointers), the bytes of its tile and the number of mappings
    of it.}
  \item{pages_written, written_bytes}{once a writable pointer was handed
    out as a view, or an element assigned into a character or list
    object's view: the pages of the view written since, and their bytes
    (\code{NA} where the system cannot tell). Absent otherwise.}
  The pattern and counts build the object again:
  \code{do.call(cyclo, c(list(info$pattern), info[c("times", "each")]))},
  or with \code{"length.out"} in place of \code{"times"}.
}
\details{
  Saving a large compact object with \code{saveRDS()} writes its full
  vector; a double, integer, logical, complex or raw object is read
  through a view on Linux (and stays compact), and
  elsewhere built in memory first and stays built, while a character or
  list object is written element by element and stays compact. Saving
  its info instead keeps it compact, and it can be rebuilt in any session
  that has this package; see the example, and for processes that share
  the package \code{options(ostina.serialize = "compact")} under
  \code{\link{cyclo}}.
}
\section{Attributes set later}{
  Setting an attribute on a compact object that is bound to a name
  (\code{names(x) <- v}, \code{attr(x, "a") <- 1}, \code{class(x) <- },
  \code{levels(x) <- }, \code{structure(x, ...)}) makes R wrap it in an
  object of its own, which holds the attribute and reads the elements
  through the compact object underneath: nothing is built, and sorting
  and NA hints pass through, but the wrapper has no sum, minimum or
  maximum of its own, so \code{sum()}, \code{min()} and \code{max()} read
  every element (about 0.2 s for \eqn{10^8}{10^8} doubles, where the
  compact object answers in microseconds). To avoid
  it, give the names (and a factor's or a date's class) in the pattern:
  \code{cyclo(c(a = 1, b = 2), times = 1e8)} repeats the names without a
  wrapper. From R 4.6, \code{cyclo_info()} of a wrapper describes the
  object underneath, with \code{wrapped = TRUE}; the wrapper's own
  attributes are not in \code{pattern}. Before R 4.6 R cannot name a
  wrapper's class, and \code{cyclo_info()} gives \code{NULL} for it.
}
\seealso{
  \code{\link{cyclo}}.
}
\examples{
x <- cyclo(c(a = 0.5, b = 1.5), times = 1e9)
info <- cyclo_info(x)
str(info)
cyclo_info(1:10)                  # not this package's: NULL

# Save two billion doubles in a few hundred bytes, and rebuild them.
file <- tempfile(fileext = ".rds")
saveRDS(info[c("pattern", "times", "each")], file)
file.size(file)
args <- readRDS(file)
y <- cyclo(args$pattern, times = args$times, each = args$each)
identical(y[c(1, 2e9)], x[c(1, 2e9)])
unlink(file)

# An attribute set later wraps the object; the pattern can carry names.
v <- cyclo(c(1, 2), times = 50)
attr(v, "note") <- "set later"
cyclo_info(v)$wrapped  # TRUE from R 4.6 (NULL before: no info at all)
cyclo_info(cyclo(c(a = 1, b = 2), times = 50))$wrapped  # NULL: not wrapped

# Arithmetic builds the full vector, once.
z <- cyclo(c(1, 2, 3), times = 2)
cyclo_info(z)$state
w <- z * 10
cyclo_info(z)$state
}
\keyword{manip}
