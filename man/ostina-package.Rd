\name{ostina-package}
\alias{ostina}
\alias{ostina-package}
\docType{package}
\title{ostina: compact repeated vectors}
\description{
  \code{rep(x, times, each)} allocates \code{length(x) * each * times}
  elements. \code{\link{cyclo}(x, times, each, length.out)} returns the
  same result, \code{identical()} to \code{rep()}'s, but stores only
  \code{x}, the counts and the length, so a billion repeated doubles cost
  little more than their pattern. \code{\link{cyclo_info}(x)} tells what
  such an object holds, and \code{\link{cyclo_map}(x, f)} applies an
  element-wise function to the pattern, giving a new compact object.
}
\details{
  The result is an ALTREP object (R's alternative representation of
  vectors): R code sees an ordinary vector, and R asks the object for its
  length, its elements, runs of elements, its sum, minimum and maximum,
  and whether it is sorted or free of \code{NA}. The object answers from
  \code{x}. When R needs the elements in contiguous memory, on Linux the
  object gives a view (see below); only where no view can serve them (see
  \code{\link{cyclo}}), or where R assigns into an element and no view can
  take it, does the object build the full vector, once; it then keeps
  that and lets \code{x} go.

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
  Classed vectors built on these types keep what \code{rep()} keeps of
  them (a factor's class and levels, a date's class, a date-time's time
  zone); names are repeated into a compact character vector of their own.
  \code{cyclo_info(x)} shows the object's state.

  On Linux a data pointer (which arithmetic, comparisons and compiled
  code ask for) is a view of one period's pages mapped again and again,
  so nothing of the full length is built (\code{options(ostina.view)}; on
  macOS, FreeBSD and Windows only with \code{options(ostina.view = TRUE)}).
  Elsewhere the full vector is built on several threads
  (\code{options(ostina.threads)}), and with
  \code{options(ostina.serialize = "compact")} objects travel to other R
  processes (parallel, future, mirai) as their pattern and counts; see
  \code{\link{cyclo}}.

  The vignettes (\code{browseVignettes("ostina")}) are a tour
  (\code{vignette("ostina")}), the data pointers and views
  (\code{vignette("views", package = "ostina")}), data frames, saving and
  other R processes, and the benchmark's figures. The options are listed
  in \code{\link{ostina-options}}.

  \code{\link{cyclo}} describes the functions, the attributes kept,
  what builds the full vector and at what cost, and every error message.
  \code{object.size()} reports the full length of any ALTREP vector; use
  \code{cyclo_info(x)$bytes} or \code{gc()}, as below, to see what an
  object really holds.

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
