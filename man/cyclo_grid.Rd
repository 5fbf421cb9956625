\name{cyclo_grid}
\alias{cyclo_grid}
\title{Every combination of some vectors, as a data frame of compact columns}
\description{
  \code{cyclo_grid(...)} is \code{identical()} to \code{expand.grid(...)}
  with the same arguments, but each column is a compact object: the
  column of the \eqn{i}-th vector is that vector with each element
  repeated once for every combination of the vectors before it, and the
  whole repeated once for every combination of those after it, which
  \code{\link{cyclo}(x, times = , each = )} holds without building it. A
  design of three vectors of 1,000 values each (\eqn{10^9} rows: 16 GB
  of columns from \code{expand.grid()}) takes about 230 kB and a few
  milliseconds. It serializes to the same bytes as
  \code{expand.grid()}'s result (its attributes, and a factor column's,
  in the same order), so that \code{dput()} and a cache keyed on a hash
  of the object see the same thing.
}
\usage{
cyclo_grid(..., KEEP.OUT.ATTRS = TRUE, stringsAsFactors = TRUE)
}
\arguments{
  \item{\dots}{vectors, factors or other objects with a \code{[} method,
    named or not (unnamed ones become \code{Var1}, \code{Var2}, ... by
    position), or a single list of them (a data frame too), as in
    \code{expand.grid()}.}
  \item{KEEP.OUT.ATTRS}{as in \code{expand.grid()}: whether to add the
    \code{"out.attrs"} attribute, a list of \code{dim} (the lengths) and
    \code{dimnames} (labels \code{"name=value"}, numbers through
    \code{format()}).}
  \item{stringsAsFactors}{as in \code{expand.grid()}: whether character
    vectors become factors, with their levels in order of appearance
    (\code{factor(x, levels = unique(x))}); the factor is then the
    pattern of the compact column.}
}
\value{
  What \code{expand.grid()} gives: a data frame with one column per
  argument and one row per combination, the first vector varying
  fastest, with automatic row names (\code{.set_row_names(n)}) and,
  unless \code{KEEP.OUT.ATTRS = FALSE}, the \code{"out.attrs"}
  attribute.
}
\details{
  \strong{Which columns are compact.} \code{expand.grid()} builds each
  column with \code{[} at a repeated index. A column is compact when
  \code{cyclo()} gives what \code{[} gives: for a plain vector (names
  included), a factor, a \code{Date}, a \code{POSIXct}, a \code{difftime},
  a matrix (whose \code{[} drops its dimensions, as \code{rep()} does) or
  a list. A vector whose \code{[} keeps what \code{rep()} drops, or
  gives something else, is built as \code{expand.grid()} builds it, in
  full: a \code{POSIXlt} date-time, an \code{I()} (\code{AsIs}) vector,
  a one-dimensional array (\code{[} keeps it an array), a factor with
  \code{contrasts}, a class of another package. Which is decided on a
  repetition of the vector by small counts, compared with \code{[}'s
  result by \code{identical()}; the column itself is never built to
  decide.

  \strong{No argument, or no row.} With no argument, or an argument of
  length 0 (\code{NULL} too), there is no row to hold, and the result is
  \code{expand.grid()}'s own, as it is.

  \strong{At most \code{.Machine$integer.max} rows.} A data frame holds
  at most \eqn{2^{31} - 1}{2^31 - 1} rows: a grid of more is refused,
  with its number of rows, before anything is allocated.
  (\code{expand.grid()} itself fails there, or sooner, with
  \dQuote{cannot allocate vector}.)

  \strong{Costs.} The columns hold their vectors and two counts (about
  1 kB each beyond the vector); the labels of \code{"out.attrs"} are
  ordinary strings, one per element of each vector, and with three
  vectors of 1,000 they are most of what the grid holds (about 210 kB of
  230 kB) and of the time it takes to make (\code{format()} of the
  numbers): \code{KEEP.OUT.ATTRS = FALSE} leaves them out.
}
\section{What users do next}{
  Measured on R 4.6.1, on a grid of \eqn{10^7} rows
  (\code{cyclo_grid(a = seq(0.5, 500, by = 0.5), b = 1:1000, f = paste0("m", 1:10))}),
  by the state of each column afterwards (\code{cyclo_info(col)$state});
  every result is \code{identical()} to that on \code{expand.grid()}'s.

  These keep every column compact:
  \itemize{
    \item \code{nrow()}, \code{dim()}, \code{head()}, \code{tail()},
      \code{str()}, \code{df[i, ]} of a few rows, \code{df$a[i]}:
      from the patterns, at once.
    \item \code{sum()}, \code{min()} and \code{max()} of a double or
      integer column, also in \code{with(df, sum(a))}: from the pattern.
    \item \code{\link{cyclo_map}()} on a column: a new compact column.
    \item \code{print()} of a grid of more than
      \code{getOption("max.print") / ncol(df)} rows (33,333 for three
      columns): R formats the first of them alone.
    \item \code{summary()}, \code{table()} of two columns, \code{split()}
      of the data frame (its pieces are ordinary data frames) and
      \code{aggregate()} with a formula read every element without
      building the columns, in at most about 1.5 times their time on the
      plain data frame.
  }
  These build the full vector of a column they use, once, in one
  allocation of its length; the column is expanded afterwards:
  \itemize{
    \item \code{print()} of a shorter grid builds its numeric columns
      (R formats them whole).
    \item \code{subset(df, a < 1)}, \code{df[df$a < 1, ]} and any
      arithmetic or comparison build the columns they compute on.
    \item \code{split(df$a, df$f)} and \code{tapply()} (also in
      \code{with()}) build the column they split.
    \item \code{aggregate(df["a"], by = df["f"], FUN)} builds the
      grouping column.
    \item \code{as.matrix()} builds the numeric columns.
  }
}
\section{Errors}{
  \describe{
    \item{\code{cyclo_grid: the grid would have N rows, more than a data frame can hold (2,147,483,647)}}{When
      the product of the lengths exceeds \code{.Machine$integer.max}.}
  }
  Other errors are \code{expand.grid()}'s, from the same arguments.
}
\seealso{
  \code{\link{expand.grid}}; \code{\link{cyclo_rows}()} for the rows of
  a data frame repeated; \code{\link{cyclo}()}, \code{\link{cyclo_info}()}.
}
\examples{
g <- cyclo_grid(effect = c(0.2, 0.5, 0.8), n = c(20L, 50L), method = c("t", "wilcoxon"))
g
identical(g, expand.grid(effect = c(0.2, 0.5, 0.8), n = c(20L, 50L),
                         method = c("t", "wilcoxon")))

# A design of a billion rows, held in about 230 kB.
big <- cyclo_grid(effect = seq(0.01, 10, by = 0.01), n = 1:1000, seed = 1:1000)
nrow(big)
big[c(1, 1e9), ]
sum(big$effect)
cyclo_info(big$seed)$state
}
