\name{ostina-options}
\alias{ostina-options}
\title{Options of the ostina package}
\description{
  The options that change what objects of this package do, each set with
  \code{options()} and read when it matters (not once at load). A value
  an option cannot use is named in an ordinary warning, once a session,
  given inside the call that reads it, and the default is used instead;
  \code{options(warn = 2)} makes that warning an error that leaves the
  object as it was.
}
\section{The options}{
  \describe{
    \item{\code{ostina.verbose}}{\code{TRUE} or \code{"message"},
      \code{"warning"} or \code{"error"}: tell, with a condition of that
      kind, each time an object of 1 MiB or more builds its full vector
      or is copied into a plain one, with its type, length, bytes and
      the reason. Unset or \code{FALSE}: tell nothing. See
      \sQuote{Told when it builds} in \code{\link{cyclo}}.}
    \item{\code{ostina.view}}{\code{TRUE} or \code{FALSE}: whether a
      data pointer may be a view (one tile mapped again and again) rather
      than the full vector. The default is \code{TRUE} on Linux and
      \code{FALSE} on macOS, FreeBSD and Windows; other systems have no
      views. See \sQuote{Data pointers} in \code{\link{cyclo}} and
      \code{vignette("views", package = "ostina")}.}
    \item{\code{ostina.threads}}{a whole number \eqn{\ge 1}{>= 1}: the
      threads that build a full vector or fill a large subset. The
      default is half the cores, at most 2 under \command{R CMD check
      --as-cran}, never more than \code{OMP_THREAD_LIMIT}; 1 turns
      threading off. See \sQuote{Threads} in \code{\link{cyclo}}.}
    \item{\code{ostina.serialize}}{\code{"compact"} or \code{"ordinary"}
      (the default): whether \code{serialize()}, \code{saveRDS()} and the
      workers of parallel, future, mirai and callr get compact objects as
      their pattern and counts, readable only where ostina is installed.
      See \sQuote{Saving and sending to other processes} in
      \code{\link{cyclo}}.}
    \item{\code{ostina.short_parent}}{a number \eqn{\ge 0}{>= 0}, by
      default 65,536: a pattern that R itself keeps compact (\code{1:n})
      is asked for its data once when it has at most this many elements;
      0 never asks. See \sQuote{Compact patterns} in \code{\link{cyclo}}.}
  }
}
\seealso{
  \code{\link{cyclo}}, \code{\link{cyclo_info}}.
}
\examples{
old <- options(ostina.verbose = "message")
x <- cyclo(c(1, 2, 3), times = c(1e5, 2e5, 1e5))  # run lengths: no view
y <- x + 1                                        # says that x builds
options(old)
}
\keyword{misc}
