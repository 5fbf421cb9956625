\name{ostina-package}
\alias{ostina}
\alias{ostina-package}
\docType{package}
\title{ostina: compact repeated vectors}
\description{
  \code{rep(x, times, each)} allocates \code{length(x) * each * times}
  elements. \code{\link{cyclo}(x, times, each)} returns a vector that
  behaves as that result but stores only \code{x} and the two counts, so a
  billion repeated doubles cost little more than their pattern;
  \code{cyclo(x, each, length.out = n)} does the same for
  \code{rep(x, each = each, length.out = n)}.
}
\details{
  The result is an ALTREP object (R's alternative representation of
  vectors): R code sees an ordinary vector, and R asks the object for its
  length, its elements, runs of elements, its sum, minimum and maximum,
  and whether it is sorted or free of \code{NA}. The object answers from
  \code{x}. Only when R needs the elements in contiguous memory, or
  assigns into an element of a character vector or list, does the object
  build the full vector, once; it then keeps that and lets \code{x} go.

  There is one class for each of the seven vector types:
  \tabular{ll}{
    \code{typeof(x)} \tab class \cr
    double \tab \code{cyclo_real} \cr
    integer \tab \code{cyclo_int} \cr
    logical \tab \code{cyclo_lgl} \cr
    complex \tab \code{cyclo_cplx} \cr
    raw \tab \code{cyclo_raw} \cr
    character \tab \code{cyclo_str} \cr
    list \tab \code{cyclo_list} \cr
  }
  Classed vectors built on these types (factors, dates, date-times,
  matrices repeated once) keep their class; names are repeated into a
  compact character vector of their own. The class in use and the
  object's state show in \code{.Internal(inspect(x))}.

  \code{\link{cyclo}} describes the functions, the attributes carried,
  what builds the full vector and at what cost, and every error message.
  \code{object.size()} reports the full length of any ALTREP vector; use
  \code{gc()}, as below, or \code{lobstr::obj_size()} to see what an object
  really holds.

  The package needs R 4.3 or later.
}
\examples{
pattern <- seq(0.5, 500, by = 0.5)    # 1000 doubles: 8 KB
w <- cyclo(pattern, times = 2)        # the first call loads the package's code

# The most memory R's vectors took while each line ran, in bytes.
before <- gc(reset = TRUE)["Vcells", "max used"]
x <- cyclo(pattern, times = 1000)     # reads as a million doubles
(gc()["Vcells", "max used"] - before) * 8   # a few KB: x refers to pattern

before <- gc(reset = TRUE)["Vcells", "max used"]
y <- rep(pattern, times = 1000)
(gc()["Vcells", "max used"] - before) * 8   # 8 MB

x[c(1, 1000, 1001, 1e6)]
sum(x) == sum(y)
all.equal(x[1:5000], y[1:5000])
}
\keyword{package}
