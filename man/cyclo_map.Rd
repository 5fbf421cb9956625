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
  length, whatever the length of \code{x}. Unless told not to, it checks
  that \code{f} is element-wise, so that a function that is not is
  refused rather than silently wrong.
}
\usage{
cyclo_map(x, f, ..., y, check = TRUE)
}
\arguments{
  \item{x}{a compact object made by \code{\link{cyclo}()}, or any vector
    (see \sQuote{Details}).}
  \item{f}{a function, or the name of one, that takes the pattern (a
    vector as long as the pattern, with its names and class) and returns
    one value for each of its elements.}
  \item{\dots}{further arguments, passed to \code{f} as they are: single
    values, or arguments that do not pair with the pattern element by
    element, such as \code{levels} for \code{factor()}. A vector meant to
    pair with \code{x} goes in \code{y}; in \code{\dots} it fails the
    check (see \sQuote{The check}).}
  \item{y}{optional, by name only: a second vector as long as \code{x};
    \code{f} then takes both, \code{f(x, y, ...)}, computed as described
    under \sQuote{Pairs}.}
  \item{check}{\code{TRUE} (the default) to check that \code{f} is
    element-wise on this pattern before its result is used; \code{FALSE}
    to skip the check, for an \code{f} known to be element-wise.}
}
\value{
  While \code{x} is compact, a compact object of the type of
  \code{f(pattern)}, of \code{length(x)}, holding that result and
  \code{x}'s counts; \code{x} itself stays compact. For any other
  \code{x}, \code{f(x, ...)} itself. With \code{y}, see \sQuote{Pairs}.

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
  \code{identical()} to \code{f(x)} computed on the full vector, but for
  the attributes that \code{rep()} drops. \code{cumsum()}, \code{rev()},
  \code{sort()}, \code{diff()}, \code{rank()}, \code{scale()},
  \code{seq_along()}, \code{p - mean(p)} and the like are not
  element-wise: the check refuses them.

  \code{f} sees each pattern element that \code{x} shows, and only those:
  an element whose run length is 0, or that lies past the end of an
  object shorter than its pattern, is left out. So functions of the
  pattern as a whole that the check lets through, \code{factor(p)}
  without \code{levels}, \code{format(p)} (which pads to a common width),
  \code{p / max(p)}, agree with \code{f(x)} too, and an element that
  \code{x} does not show cannot make \code{f} warn or fail.

  \strong{Which objects stay compact.} \code{x} must be a compact object
  (\code{cyclo_info(x)$state == "compact"}) whose attributes come from
  its pattern, as those of \code{cyclo()}'s results and of compact
  subsets (\code{rev(x)}, \code{head(x, n)} for whole periods) do: names
  that are themselves compact with \code{x}'s counts, and the pattern's
  other attributes. Any other \code{x} is its own pattern: a plain
  vector, an expanded object (read as a plain vector), an object on
  which an attribute other than its pattern's was set since it was made,
  and an object that R has wrapped to set attributes on a shared copy.
  \code{f(x, ...)} is then computed on the full vector, and checked on
  it alike. \code{f} must not take an argument named \code{y} or
  \code{check} through \code{...}.
}
\section{The check}{
  Unless \code{check = FALSE}, \code{f} is called a second time, on its
  pattern (the pattern elements \code{x} shows, or \code{x} itself)
  shuffled: turned round by one more than half its length, with its
  first element twice more and its second once more, so that the order,
  the length and the multiplicities all change. That result, taken
  through \code{`[`} as \code{f}'s first result is, must be
  \code{identical()} to \code{f(pattern)} at the shuffled positions,
  names and attributes included. An element-wise \code{f} always passes;
  one whose values depend on the position, the length, the order, the
  other elements or chance fails, on a pattern of one element too when
  it depends on the length (\code{seq_along()}, \code{runif()}). An
  argument in \code{...} as long as the pattern that pairs with it
  element by element fails as well: R recycles it along the shuffled
  pattern, which it no longer matches. The shuffled indices are worked
  out, not drawn: \code{.Random.seed} is left alone (but for what
  \code{f} itself draws).

  A function that gives the same values for any order and
  multiplicities of the same elements passes, and is right on this
  pattern: \code{cummax()} of a pattern of one element, \code{p -
  mean(p)} of a constant one. It is one test, not a proof: a function
  that is not element-wise can pass it by coincidence, as \code{p -
  mean(p)} would for a pattern whose added three elements have the
  pattern's mean. The second call's warnings and messages,
  which repeat the first call's, are muffled; an error in it fails the
  check.

  The check costs one more call of \code{f} on three elements more than
  the pattern, a shuffled copy of the pattern, and a comparison: about
  twice the time of \code{f(pattern)} for a costly \code{f}, up to about
  2.5 times for one as cheap as \code{p * 2}, where the copy costs about
  as much as \code{f}.

  With \code{check = FALSE}, a compact \code{x} gives \code{f(pattern,
  ...)} repeated with \code{x}'s counts, whatever \code{f} is (so an
  argument in \code{...} as long as the pattern pairs with it), and any
  other \code{x} gives \code{f(x, ...)} (so such an argument is recycled
  along \code{x}). The two agree only for an element-wise \code{f} and
  arguments that do not pair with the pattern: the check is what makes
  the answer the same whatever the state of \code{x}.
}
\section{Pairs}{
  With \code{y}, \code{x} and \code{y} must have the same length, or
  \code{cyclo_map()} stops (R's recycling of unequal lengths is not a
  compact pattern). The result is \code{identical()} to \code{f(x, y,
  ...)} on the full vectors for an element-wise \code{f}, with the names
  \code{f} gives; the check runs on both arguments, shuffled alike.
  \itemize{
    \item Both compact with the same counts and pattern length: \code{f}
      takes both patterns, and the result has \code{x}'s counts.
    \item Both compact and repeated by \code{times} and \code{each} or
      \code{length.out}: \code{f} runs over one common period (the least
      common multiple of \code{length(pattern) * each} of each), as runs
      along which both read one pattern element each, and the result
      repeats it to the length. \code{cyclo(1:1000, times = 1e9)} with
      \code{cyclo(as.double(1:999), length.out = 1e12)} has a common
      period of 999,000: \code{f} runs on 999,000 pairs, not 10^12.
    \item Both compact, either with run lengths: the runs of both are
      merged, in one pass over them, and the result is a run-length
      object.
    \item Where those runs would be more than 2^20 (1,048,576) or eight
      times the two patterns' lengths together, whichever is larger, and
      for any other \code{x} or \code{y}: \code{f(x, y, ...)} on the
      full vectors, which builds both. Where R cannot allocate them, its
      error (\dQuote{cannot allocate vector of size ...}) stops the call.
  }
}
\section{Errors}{
  \code{f(pattern)} must return one value per pattern element, of a type
  \code{cyclo()} serves. Otherwise \code{cyclo_map()} stops with an error
  that names what \code{f} returned:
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
  Where the check fails: \dQuote{cyclo_map: 'f' is not element-wise on
  this pattern: on its elements in another order, some repeated, it gave
  other values than at those positions of f(pattern). To pair a vector
  with 'x', give it as 'y =', not in '...'; 'check = FALSE' skips this
  check for an 'f' known to be element-wise} (\dQuote{it failed
  (MESSAGE)} where the second call raised an error). With \code{y} of
  another length: \dQuote{cyclo_map: 'x' and 'y' have different lengths
  (N and M); give 'y' as long as 'x'}. \code{check} other than
  \code{TRUE} or \code{FALSE}: \dQuote{cyclo_map: 'check' must be TRUE or
  FALSE}.

  Errors and warnings of \code{f}'s first call reach the caller as they
  are.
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
cyclo_map(x, round, digits = 1)         # a single value goes to f as it is
cyclo_map(x, function(p) ifelse(p > 2, "big", "small"))

# Not element-wise: refused.
try(cyclo_map(x, cumsum))

# A vector to pair with x goes in y, as long as x.
y <- cyclo(c(10, 20, 30), times = 2, each = 2)
cyclo_map(x, `+`, y = y)
cyclo_map(x, `+`, y = cyclo(c(100, 200), times = 6))   # other counts

# Pairs of other counts over 10^12 elements: f runs on a common period
# of 999,000.
big <- cyclo_map(cyclo(1:1000, times = 1e9), `+`,
                 y = cyclo(as.double(1:999), length.out = 1e12))
big[c(1, 1e12)]
cyclo_info(big)$state
}
\keyword{manip}
