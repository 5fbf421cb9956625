\name{cyclo}
\alias{cyclo}
\alias{cyclo_real}
\title{Compact repeated vectors}
\description{
  \code{cyclo()} returns a vector that behaves as
  \code{rep(x, times = times, each = each)}, or with \code{length.out} as
  \code{rep(x, each = each, length.out = length.out)}, while storing only
  \code{x}, the counts and the length. Its elements are computed from
  \code{x} when R reads them; the full vector is built only when R needs it
  in contiguous memory.
  \code{cyclo_real()} is the same for a double \code{x}, with \code{each = 1}.
}
\usage{
cyclo(x, times = 1L, each = 1L, length.out = NA)
cyclo_real(x, times = 1L)
}
\arguments{
  \item{x}{the pattern: a double, integer, logical, complex, raw, character
    or list vector, classed or not (a factor, a \code{Date}, a
    \code{POSIXct} or a \code{difftime}, for example). For
    \code{cyclo_real()}, a double vector. Data frames and \code{POSIXlt}
    date-times are refused (see \sQuote{Errors and warnings}).}
  \item{times}{either the number of times the whole sequence is repeated:
    one positive whole number, converted as by \code{as.integer()}; or, as
    in \code{rep()}, one count for each element of
    \code{rep(x, each = each)}: whole numbers \eqn{\ge 0}{>= 0} (fractions
    are cut), see \sQuote{Run lengths}.}
  \item{each}{the number of times each element of \code{x} is repeated in
    place: a positive whole number, converted and read as \code{times} is.}
  \item{length.out}{the length of the result: \code{NA} (the default) or
    \code{NaN} when not given; otherwise one finite number \eqn{\ge 0}{>= 0},
    at most \eqn{2^{52}}{2^52}, cut to a whole number as \code{rep()} cuts
    it (\code{7.9} gives 7). The sequence of \code{x} with each element
    repeated \code{each} times is then recycled, or cut, to that length,
    and \code{times} is ignored, as \code{rep()} ignores it. An empty
    \code{x} gives \code{NA}s of its type, as in \code{rep()}
    (\code{NULL} elements for a list, \code{00} for raw). Unlike
    \code{rep()}, which converts a string and uses the first of several
    values, anything else is an error (see \sQuote{Errors and warnings}).}
}
\value{
  A vector of the type of \code{x} and of length
  \code{length(x) * each * times}, or \code{length.out} when that is
  given (either may exceed \eqn{2^{31} - 1}{2^31 - 1}), whose elements,
  names and carried attributes are those of
  \code{rep(x, times = times, each = each)} or
  \code{rep(x, each = each, length.out = length.out)}. It is an ALTREP
  object: R code sees an ordinary vector, and \code{.Internal(inspect())}
  shows its state (compact, with its pattern and counts, or expanded). For
  an object made with \code{length.out} the counts are \code{each} and the
  number of periods begun, the last of which may be cut, and the line ends
  with the length.
}
\section{Attributes}{
  The result carries six attributes of \code{x}: \code{class},
  \code{dim}, \code{dimnames}, \code{levels}, \code{tsp} and
  \code{comment}. Names are repeated as the elements are, into a compact
  character vector of the same kind. A \code{difftime} keeps its
  \code{units}, without which it would not be one, and a \code{POSIXct}
  its \code{tzone}, without which it would show its times in the
  session's time zone. Every other attribute is dropped.

  A \code{dim} or \code{tsp} fits only when \code{each * times} is 1, that
  is for a matrix, array or time series repeated once (with
  \code{length.out}: when \code{each} is 1 and \code{length.out} is
  \code{length(x)}); otherwise R itself refuses to set it (see below).
}
\section{When the full vector is built}{
  Length, single elements (\code{x[[i]]}), subsets (\code{x[i]},
  \code{head()}, \code{tail()}, \code{rev()}), printing, \code{mean()},
  \code{anyNA()}, \code{is.na()} and many character and list functions
  (\code{paste()}, \code{nchar()}, \code{grepl()}, \code{unlist()},
  \code{lapply()}) read the object without building it.

  The full vector is built when R asks for a pointer to the object's data:
  arithmetic and comparisons (\code{x + 1}, \code{x == 1}),
  \code{cumsum()}, \code{range()}, \code{sort()} (but see
  \sQuote{Sortedness}), \code{quantile()}, \code{identical()} with
  another vector, in-place assignment \code{x[i] <- v} of an atomic
  object, \code{serialize()} and \code{saveRDS()} of an atomic object,
  and, for character objects, \code{match()}, \code{\%in\%},
  \code{factor()} and \code{table()}. It is also built on assignment into
  an element of a character or list object. It is built once: this costs
  one allocation of the full length (8 bytes an element for doubles,
  8 GB for \eqn{10^9}{10^9} of them) and one pass over it; the object
  keeps it from then on and releases \code{x}. If the allocation fails, R reports its own error
  (\dQuote{cannot allocate vector of size \dots}) and the object stays
  compact and usable.
}
\section{Copies, coercions and subsets}{
  A copy of a compact object is a new compact object over the same
  \code{x}: \code{y <- x; y[1] <- 0}, or a function that assigns into its
  argument, builds the full vector of the copy alone, and the original
  stays compact and unchanged. Names of a copy change alone too. (A deep
  copy of a list, which only C code asks for, is made by R element by
  element, since it must own its elements.)

  \code{as.integer()}, \code{as.double()}, \code{as.logical()},
  \code{as.complex()}, \code{as.raw()}, \code{as.character()},
  \code{as.list()}, \code{as.vector(x, mode)}, \code{storage.mode<-} and
  \code{mode<-} coerce \code{x} once, with R's own coercion, and return a
  compact object of the new type with the same counts: the values and
  warnings (\dQuote{NAs introduced by coercion}, once) are base R's. A
  factor gives what base R gives (\code{as.integer()} its codes). Two
  cases are left to R, which coerces element by element at the full
  length, as base R does: a list pattern whose coercion warns or fails
  (base R then warns once per element), a pattern whose coercion warns of
  an element the object leaves out (cut short by \code{length.out}, or
  with a count of 0), an object shorter than its pattern (coerced faster
  element by element), and an object with attributes
  other than names coerced from or to a list (base R keeps only the
  names there).

  \code{x[i]} is filled straight from \code{x}, runs of consecutive
  positions a block at a time; \code{head()}, \code{tail()} and other
  subsets do the same. A subscript that walks whole periods
  (\code{length(x) * each} elements) in order or in reverse from the
  start of a run, as \code{rev()} does, gives a compact object instead.
}
\section{Run lengths}{
  With more than one count, \code{cyclo(x, times = counts, each = each)}
  is \code{rep(x, times = counts, each = each)}: element \code{i} of
  \code{rep(x, each = each)} is repeated \code{counts[i]} times, and a
  count of 0 drops it. This expands frequency tables and undoes run-length
  encodings (\code{cyclo(r$values, r$lengths)} is
  \code{inverse.rle(r)}) without building the result: the object keeps
  \code{x} and the cumulative counts (8 bytes an element of \code{x}),
  and may describe up to \eqn{2^{52}}{2^52} elements. An element read
  finds its run by a binary search, and reads in order find it at once.
  Sums are the kept elements times their counts (the integer overflow rule
  below applies), minima and maxima look only at elements with a count
  above zero, and a sorted \code{x} stays sorted. Names are repeated by the
  same counts.
}
\section{Compact patterns}{
  A pattern that R itself keeps compact (\code{1:n}, \code{seq_len(n)},
  \code{as.double(1:n)}, a deferred \code{as.character(1:n)}, or an
  object of this package) is asked for its data once, when the object is
  built, if it has at most 65,536 elements: that builds the pattern (4 KB
  for \code{1:1000}) and makes every later element read as fast as from an
  ordinary vector. A longer compact pattern stays compact and is read
  through its own elements and regions, so \code{cyclo(cyclo(1:3, 1e8))}
  holds a few hundred bytes. \code{options(ostina.short_parent = n)} moves
  the bound to \code{n} elements (0: never ask). A compact list pattern is
  always read through its elements.
}
\section{Sums, minima and maxima}{
  \code{sum()}, \code{min()} and \code{max()} of a compact double or
  integer object, given alone (with or without \code{na.rm}), are answered
  from \code{x} without building anything: the minimum and maximum are
  those of \code{x}, and the sum is the sum of \code{x} times
  \code{each * times}. With \code{length.out}, only the part of \code{x}
  that the result holds counts: the sum adds the whole periods and the cut
  one, and the minimum and maximum are those of the first elements of
  \code{x} when the result holds less than one period (an \code{NA} or
  an extreme that the cut leaves out does not count). For that, the first
  elements of \code{x} that the cut period holds are copied once into an
  ordinary vector, shorter than \code{x}.
  \code{NA} and \code{na.rm} behave as in base R.
  The sum of a logical object is read through its elements, also without
  building it.

  An integer sum outside the integer range is returned as a double with
  the warning \dQuote{integer overflow in cyclo sum; returning double};
  base R returns the same double without a warning. (When R's own sum of
  the part of \code{x} added is already past the range, its double is
  scaled without the warning.)
}
\section{Sortedness}{
  A pattern that R knows to be sorted (\code{1:n}, \code{seq_len(n)}, the
  result of \code{sort()}), repeated in place (\code{times = 1}, any
  \code{each}), keeps R's sortedness hint, and so does a pattern of
  length 1; \code{sort()}, \code{order()} and \code{is.unsorted()} then
  take their fast paths and do not build the object. With
  \code{length.out}, a sorted pattern keeps the hint while the result
  holds at most one period of it (any \code{each}).
}
\section{Saving and memory}{
  \code{saveRDS()}, \code{save()} and \code{serialize()} write the object
  as an ordinary vector with the same values and attributes, and it
  reloads as one. (Atomic objects are built in memory first.)

  \code{object.size()} reports the full length for any ALTREP vector:
  about 800 MB for \eqn{10^8}{10^8} doubles repeated from a pattern of 8 KB.
  \code{lobstr::obj_size()} and \code{gc()} show what is really held.
}
\section{Errors and warnings}{
  \describe{
    \item{\code{'x' is a data frame; repeat its columns instead}}{From
      both functions: a repeated data frame would keep its class without its
      row names.}
    \item{\code{'x' is a POSIXlt date-time; convert it with as.POSIXct() first}}{From
      both functions: the elements of a \code{POSIXlt} are its components,
      not its times.}
    \item{\code{make_rep_real: parent must be a numeric (double) vector}}{From
      \code{cyclo_real()}, for any \code{x} that is not double; checked
      before \code{times}.}
    \item{\code{make_cyclo: 'times' must be a positive integer}}{When
      \code{times} is empty, \code{NA}, zero or negative after conversion
      (a string that is not a number also gets R's warning \dQuote{NAs
      introduced by coercion}).}
    \item{\code{make_cyclo: 'each' must be a positive integer}}{The same
      for \code{each}, checked after \code{times}.}
    \item{\code{make_cyclo_len: 'length.out' must be one finite number >= 0}}{When
      \code{length.out} is given but is negative, infinite, not a number
      (a string, a logical \code{TRUE}, \code{NULL}) or more than one
      value.}
    \item{\code{make_cyclo_len: 'each' must be a positive integer}}{As for
      \code{make_cyclo}, when \code{length.out} is given; checked before
      \code{length.out}.}
    \item{\code{make_cyclo: unsupported type 'TYPE'}}{When \code{x} is
      not one of the seven vector types; \code{TYPE} is
      \code{typeof(x)}, such as \code{NULL}, \code{closure} or
      \code{environment}.}
    \item{\code{make_cyclo: result would exceed the maximum vector length}}{When
      \code{length(x) * each * times} is more than \eqn{2^{52}}{2^52}.}
    \item{\code{make_cyclo_len: unsupported type 'TYPE'}}{The same, when
      \code{length.out} is given.}
    \item{\code{make_cyclo_len: result would exceed the maximum vector length}}{When
      \code{length.out} is more than \eqn{2^{52}}{2^52}.}
    \item{\code{make_cyclo_runs: 'times' must hold one count for each element of rep(x, each = each)}}{When
      more than one count is given and their number is not
      \code{length(x) * each}.}
    \item{\code{make_cyclo_runs: 'times' must hold counts >= 0, not NA or infinite}}{When
      a count is \code{NA}, \code{NaN}, infinite or -1 or less (a count
      between -1 and 0 is cut to 0, as in \code{rep()}).}
    \item{\code{make_cyclo_runs: result would exceed the maximum vector length}}{When
      the counts add up to more than \eqn{2^{52}}{2^52}.}
    \item{\code{make_cyclo_runs: 'each' must be a positive integer}}{As
      \code{make_cyclo}'s, when counts are given.}
    \item{\code{make_cyclo_runs: unsupported type 'TYPE'}}{As
      \code{make_cyclo}'s, when counts are given.}
    \item{\code{dims [product N] do not match the length of object [M]}}{R's
      own error, for a matrix or array repeated more than once.}
    \item{\code{invalid time series parameters specified}}{R's own error,
      for a time series repeated more than once.}
    \item{\code{integer overflow in cyclo sum; returning double}}{A
      warning; see \sQuote{Sums, minima and maxima}.}
  }
  Errors and warnings of R's own \code{sum()}, \code{min()} and
  \code{max()} (\code{min()} of an empty vector, \code{sum()} of a factor)
  pass through unchanged.
}
\note{
  Needs R 4.3 or later.
}
\seealso{
  \code{\link{rep}}; \link{ostina} for an overview.
}
\examples{
x <- cyclo(c(1, 2, 3), times = 2, each = 2)
x
x[c(1, 5, 12)]

# Names and classes come along.
cyclo(c(a = 1L, b = 2L), times = 2)
cyclo(factor(c("lo", "hi"), levels = c("lo", "hi")), each = 2)
cyclo(as.Date("2026-01-01") + 0:1, times = 2)

# Recycled or cut to a length, as rep(x, each, length.out = ).
cyclo(c(TRUE, FALSE), length.out = 5)
cyclo(1:3, each = 2, length.out = 8)

# A billion doubles from a pattern of four.
big <- cyclo(c(0.25, 0.5, 0.75, 1), times = 2.5e8)
length(big)
big[[1e9]]
sum(big)
max(big)
format(object.size(big), units = "auto")  # counts the full length
if (requireNamespace("lobstr", quietly = TRUE)) lobstr::obj_size(big)

# One count for each element, as rep() takes them.
r <- rle(c("a", "a", "b", "c", "c", "c"))
cyclo(r$values, r$lengths)
labels <- cyclo(c("low", "mid", "high"), times = c(2e6, 0, 5e6))
length(labels)
table(labels[c(1, 2e6, 2e6 + 1, 7e6)])

# An integer sum beyond the integer range comes back as a double.
s <- withCallingHandlers(
  sum(cyclo(.Machine$integer.max, times = 2)),
  warning = function(w) {
    message("warning: ", conditionMessage(w))
    invokeRestart("muffleWarning")
  }
)
s

cyclo_real(c(0.5, 1.5), times = 3)
try(cyclo_real(1:3))
try(cyclo(1:3, times = 0))
}
\keyword{manip}
