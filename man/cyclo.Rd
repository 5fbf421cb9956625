\name{cyclo}
\alias{cyclo}
\alias{cyclo_real}
\title{Compact repeated vectors}
\description{
  \code{cyclo()} returns a vector that reads as
  \code{rep(x, times = times, each = each)} while storing only \code{x} and
  the two counts. \code{cyclo_real()} does the same for a double \code{x},
  with \code{each = 1}.
}
\usage{
cyclo(x, times = 1L, each = 1L)
cyclo_real(x, times = 1L)
}
\arguments{
  \item{x}{the pattern: a double, integer, logical, complex, raw, character
    or list vector.}
  \item{times}{the number of times the whole sequence is repeated: a
    positive integer (only its first element is used).}
  \item{each}{the number of times each element of \code{x} is repeated in
    place: a positive integer (only its first element is used).}
}
\value{
  A vector of the type of \code{x} and of length
  \code{length(x) * each * times}.
}
\examples{
x <- cyclo(c(1, 2, 3), times = 2, each = 2)
x
length(cyclo(1:10, times = 1e9))
}
