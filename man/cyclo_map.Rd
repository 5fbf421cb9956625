\name{cyclo_map}
\alias{cyclo_map}
\title{Element-wise functions of a compact repeated vector, kept compact}
\description{
  \code{cyclo_map(x, f, ...)} gives \code{f(x, ...)} for an element-wise
  \code{f} without building \code{x}: \code{f} is applied to the pattern
  alone, and its result is repeated with \code{x}'s counts (\code{times}
  and \code{each}, \code{length.out}, or run lengths) as a new compact
  object. R calls no method of the object for arithmetic, so \code{x * 2}
  builds the full vector of \code{x} and then a second one for the
  result; \code{cyclo_map(x, function(p) p * 2)} costs the pattern's
  length, whatever the length of \code{x}.
}
\usage{
cyclo_map(x, f, ..., y)
}
\arguments{
  \item{x}{a compact object made by \code{\link{cyclo}()}, or any vector
    (see \sQuote{Details}).}
  \item{f}{a function, or the name of one, that takes the pattern (a
    vector as long as the pattern, with its names and class) and returns
    one value for each of its elements.}
  \item{\dots}{further arguments, passed to \code{f} as they are. They are
    not repeated: each must be a single value or a vector as long as the
    pattern, never one as long as \code{x} (that makes \code{f} return the
    wrong number of values, which is an error).}
  \item{y}{optional, by name only: a second object with the same counts
    and pattern length as \code{x}; \code{f} then takes both patterns,
    \code{f(pattern of x, pattern of y, ...)}.}
}
\value{
  While \code{x} is compact, a compact object of the type of
  \code{f(pattern)}, of \code{length(x)}, holding that result and
  \code{x}'s counts; \code{x} itself stays compact. Otherwise
  \code{f(x, ...)} (or \code{f(x, y, ...)}).

  The result of \code{f(pattern)} keeps what \code{rep()} keeps of it, as
  in \code{cyclo()}: its names (repeated), a factor's class and levels,
  the class of a \code{Date}, a \code{POSIXct} with its time zone, a
  \code{difftime} with its units. \code{dim} and other attributes are
  dropped.
}
\details{
  \strong{The rule.} For an element-wise \code{f}, one whose value at each
  position depends on the element at that position alone, as in
  \code{p * 2}, \code{sqrt(p)}, \code{round(p, 1)}, \code{p > 1},
  \code{is.na(p)}, \code{as.character(p)}, \code{paste0("id_", p)} or
  \code{ifelse(p > 5, "hi", "lo")}, \code{cyclo_map(x, f)} is
  \code{identical()} to \code{f(x)} computed on the full vector. For any
  other \code{f} it gives another result, without warning:
  \code{cumsum()}, \code{rev()}, \code{sort()}, \code{diff()},
  \code{scale()} and the like are not element-wise. \code{format()} pads
  its values to a common width, so it agrees only when every pattern
  element appears in \code{x}; \code{factor(p)} without \code{levels}
  likewise takes its levels from the pattern.

  \code{f} sees every pattern element, also those that \code{x} leaves
  out (a zero run length, an object shorter than its pattern), so it may
  warn or fail where \code{f(x)} would not.

  \strong{Which objects stay compact.} \code{x} must be a compact object
  (\code{cyclo_info(x)$state == "compact"}) whose attributes come from
  its pattern, as those of \code{cyclo()}'s results and of compact
  subsets (\code{rev(x)}, \code{head(x, n)} for whole periods) do: names
  that are themselves compact with \code{x}'s counts, and the pattern's
  other attributes. Anything else is given to \code{f} as it is, and
  \code{f(x, ...)} is computed on the full vector: a plain vector, an
  expanded object (read as a plain vector), an object on which an
  attribute other than its pattern's was set since it was made, and an
  object that R has wrapped to set attributes on a shared copy. With \code{y}, both must be
  such objects with the same counts and pattern length (the same
  \code{times} and \code{each}, \code{length.out}, or run lengths), or
  \code{f(x, y, ...)} is computed on the full vectors. \code{f} must not
  take an argument named \code{y} through \code{...}.
}
\section{Errors}{
  Where \code{x} is compact, \code{f(pattern)} must return one value per
  pattern element, of a type \code{cyclo()} serves. Otherwise
  \code{cyclo_map()} stops with an error that names what \code{f}
  returned:
  \itemize{
    \item \dQuote{cyclo_map: 'f' returned N values for a pattern of M; it
      must return one per pattern element} (\dQuote{1 value} for one)
    \item \dQuote{cyclo_map: 'f' returned an object of type 'TYPE'; it must
      return an atomic vector or a list} (a function, \code{NULL}, an
      environment, an expression vector, \dots)
    \item \dQuote{cyclo_map: 'f' returned a data frame; return one of its
      columns}
    \item \dQuote{cyclo_map: 'f' returned a POSIXlt date-time; convert it
      with as.POSIXct() in 'f'}
  }
  Errors and warnings of \code{f} itself reach the caller as they are.
}
\seealso{
  \code{\link{cyclo}}, \code{\link{cyclo_info}}.
}
\examples{
ids <- cyclo(1:1000, times = 1e6)      # a billion ids, held as 1000
labels <- cyclo_map(ids, function(p) paste0("id_", p))
length(labels)
labels[c(1, 2, 1e9)]
cyclo_info(labels)$state               # compact, and so is ids

x <- cyclo(c(a = 1, b = 4, c = 9), times = 2, each = 2)
cyclo_map(x, sqrt)                      # names as sqrt() gives them
cyclo_map(x, `+`, c(10, 20, 30))        # one extra value per pattern element
cyclo_map(x, function(p) ifelse(p > 2, "big", "small"))

# Two objects of the same counts.
y <- cyclo(c(100, 200, 300), times = 2, each = 2)
cyclo_map(x, `+`, y = y)

# Not element-wise: cumsum() of the pattern is not cumsum() of x.
identical(cyclo_map(x, cumsum), cumsum(rep(c(a = 1, b = 4, c = 9), 2, each = 2)))
}
\keyword{manip}
