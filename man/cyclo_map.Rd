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
  dropped. A result whose class has a \code{rep()} method of its own that
  \code{cyclo()} hands over to (a grid unit, a class of the user's) is
  repeated by that method with \code{x}'s counts, and \code{f} still
  runs once on the pattern (its warnings show once).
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
  other attributes. A compact subset of a factor, \code{Date},
  \code{POSIXct}, \code{difftime} or any other class that
  \code{cyclo()} keeps compact holds its class on itself, over a pattern
  of none: \code{f} then takes the pattern with that class, where
  \code{cyclo()} keeps all of it. Any other \code{x} is its own pattern: a plain
  vector, an expanded object (read as a plain vector), an object on
  which an attribute other than its pattern's was set since it was made,
  and an object that R has wrapped to set attributes on a shared copy.
  \code{f(x, ...)} is then computed on the full vector, and checked on
  it alike. \code{f} must not take an argument named \code{y} or
  \code{check} through \code{...}.
}
\section{The check}{
  Unless \code{check = FALSE}, \code{f} is called again on probes of its
  pattern (the pattern elements \code{x} shows, or \code{x} itself), and
  each result, taken through \code{`[`} as \code{f}'s first result is,
  must be \code{identical()} to \code{f(pattern)} at the probe's
  positions, names and attributes included:
  \itemize{
    \item \strong{a variant}: the pattern backwards; for a pattern of up
      to 64 elements all of it once more; its largest element twice more
      and its smallest once more (by value, \code{NA} aside); as many more
      as bring the variant's length to the remainder of \code{length(x)}
      modulo 6 (to another remainder than the pattern's where the two
      share one); and last, the element that ends \code{x}. The order,
      the length and the multiplicities all differ from the pattern's.
    \item \strong{\code{x}'s own shape, cut down}: \code{x} itself when
      it has up to 4096 elements; else, for a pattern of up to 64
      elements, the same pattern with counts cut down: run lengths scaled
      to about 4096 in all (each run at least 1, keeping its share as
      far as it can), or \code{each} and the number of periods cut to
      between 2 and 7 with the same remainder modulo 6, and a cut
      object's remainder kept so that its last element is \code{x}'s.
  }
  So it catches a function whose values depend on the position, the
  order, the length, the other elements or chance, and in particular:
  the position of an extreme (\code{which.max()}, \code{which.min()}:
  the extreme is repeated), an aggregate over a pattern with \code{NA}s
  or under run lengths (\code{p - mean(p, na.rm = TRUE)},
  \code{scale()}, \code{median()}, \code{p / sum(p)}: the multiplicities
  of values that count change), the last element of a cut object
  (\code{p - p[length(p)]}: the variant ends as \code{x} does) and a
  length modulo 2, 3 or 6 (\code{if (length(p) \%\% 3 == 0)}). An
  argument in \code{...} as long as the pattern that pairs with it
  element by element fails as well: R recycles it along the probe, which
  it no longer matches. The probes are worked out, not drawn:
  \code{.Random.seed} is left alone (but for what \code{f} itself
  draws).

  It is one test, not a proof. It cannot see a threshold in the length
  beyond every probe (\code{if (length(p) > 1e6)} on a short pattern of
  a long \code{x}), an extreme by a measure of \code{f}'s own
  (\code{which.max(abs(p))} where that is neither the largest nor the
  smallest element) on a long pattern, where only those two are
  repeated, or a coincidence: a random \code{f} may pass by chance, and
  an aggregate whose value the repeated elements happen to leave as it
  is passes. A function that gives the same values for any order and
  multiplicities of the same elements passes and is right on this
  pattern: \code{factor(p)}, \code{format(p)}, \code{p / max(p)},
  \code{cummax()} of a pattern of one element. The probes' warnings and
  messages, which repeat the first call's, are muffled; an error in them
  fails the check.

  The check costs one call of \code{f} on a few elements more than the
  pattern, a copy of the pattern, and a comparison; and, for a short
  \code{x} or pattern, one more call on \code{x}'s shape cut down. Over a
  pattern of 10^6 that is about twice the time of \code{f(pattern)} for a
  costly \code{f} and two to three times for one as cheap as \code{p *
  2}, where the copy costs about as much as \code{f}.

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
    \item Where those runs, with the elements \code{f} takes along them,
      would not fit in 64 MB (about two million runs of doubles), nothing
      is built: \code{cyclo_map()} stops with an error that gives the
      common period or the runs and the bytes that the full vectors would
      take, and suggests \code{f(x[], y[])} to a caller who means to
      build them. Where the full vectors themselves fit in 64 MB, they
      are built and \code{f(x, y, ...)} is computed on them instead.
      \code{cyclo(1:1021, length.out = 1e9)} with \code{cyclo(1:1031,
      length.out = 1e9)}, whose common period is 1,052,651, stays
      compact.
    \item For any other \code{x} or \code{y}: \code{f(x, y, ...)} on the
      full vectors, which builds both.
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
  (MESSAGE)} where a probe raised an error; \dQuote{on the pattern with
  x's own counts cut down, it gave other values than f(pattern) repeated
  alike} where \code{x}'s shape showed it). A pair whose runs would not
  fit: \dQuote{cyclo_map: 'x' and 'y' repeat together only every N
  elements (their common period), in more than M runs, more than fit in
  64 MB; their full vectors would take S. To build them, call f(x[],
  y[])} (\dQuote{read their patterns together along their whole length}
  where either has run lengths). With \code{y} of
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
