\name{cyclo_rows}
\alias{cyclo_rows}
\title{The rows of a data frame repeated, as a data frame of compact columns}
\description{
  \code{cyclo_rows(x, ...)} repeats the rows of the data frame \code{x}
  as \code{rep()} repeats their indices, with automatic row names: it is
  \code{identical()} to
  \preformatted{r <- x[rep(seq_len(nrow(x)), times, length.out, each), , drop = FALSE]
row.names(r) <- NULL
r}
  but its columns are compact objects (\code{\link{cyclo}(column, ...)}),
  and neither the index nor the columns are built. With one count per row,
  a frequency table becomes its individual records:
  \code{cyclo_rows(d[, 1:3], times = d$Freq)}, for
  \code{d <- as.data.frame(UCBAdmissions)}, gives the 4,526 applicants.
  The result serializes to the same bytes as that expression's (the
  frame's attributes in the order \code{names}, \code{row.names},
  \code{class}, and a factor column's \code{levels} before its
  \code{class}), so that \code{dput()} and a cache keyed on a hash of the
  object see the same thing.
}
\usage{
cyclo_rows(x, times = 1L, length.out = NA, each = 1L)
}
\arguments{
  \item{x}{a data frame (a subclass too).}
  \item{times, length.out, each}{the counts, as \code{rep()} and
    \code{cyclo()} take them for the row indices, by name or by position
    in that order: \code{times} one count, or one count per row (per
    element of \code{rep(seq_len(nrow(x)), each = each)}); \code{each}
    the repetitions of each row in place; \code{length.out} the number of
    rows of the result.}
}
\value{
  A data frame of \code{length(rep(seq_len(nrow(x)), times, length.out,
  each))} rows with \code{x}'s columns, class (a subclass too) and
  other attributes, as \code{[} keeps them, and automatic row names
  (\code{.set_row_names(n)}). Columns keep their names, classes and
  attributes as \code{[} keeps them.
}
\details{
  \strong{Which columns are compact.} \code{[} of a data frame subsets
  each column with \code{[}. A column is compact when \code{cyclo()}
  gives what \code{[} gives: a plain vector, a factor, a \code{Date}, a
  \code{POSIXct}, a \code{difftime}. A list column, a matrix column
  (subset by rows), a data frame column, and a column whose \code{[}
  keeps what \code{rep()} drops or gives something else (a
  \code{POSIXlt}, an \code{I()} column, a factor with \code{contrasts},
  a class of another package) are subset as \code{[} subsets them, from
  the full index, which is then built once for all such columns. Which
  is decided on a repetition of the column by small counts, compared
  with \code{[}'s result by \code{identical()}.

  \strong{Counts.} They are read, checked and warned about once, as
  \code{rep()} reads them (\code{?cyclo} lists how), and every column is
  repeated by the same counts. Zero counts and \code{length.out = 0}
  give the data frame of no row that \code{[} gives.

  \strong{Base R's own subsetting where it must.} A data frame class
  with its own \code{[} or \code{row.names<-} method (a tibble, a
  \code{data.table}), an S4 data frame, and a data frame of no row, are
  subset by the expression above as they are: their result is that of
  their own methods, and its columns are ordinary vectors.

  \strong{At most \code{.Machine$integer.max} rows.} A result of more
  rows is refused, with its number of rows, before anything of that
  length is allocated.
}
\section{What users do next}{
  Measured on R 4.6.1, on \eqn{9 \times 10^6}{9 million} rows
  (\code{cyclo_rows(d, times = d$Freq * 2000)}, for
  \code{d <- as.data.frame(UCBAdmissions)}), by the state of each
  column afterwards (\code{cyclo_info(col)$state}); every result is
  \code{identical()} to that on the plain data frame. The columns behave
  as those of \code{\link{cyclo_grid}()} do:
  \itemize{
    \item \code{nrow()}, \code{head()}, \code{tail()}, \code{str()},
      \code{df[i, ]} of a few rows, \code{sum()}, \code{min()} and
      \code{max()} of a numeric column (also in \code{with()}), and
      \code{\link{cyclo_map}()} on a column answer from the patterns and
      keep the columns compact.
    \item \code{print()} of more than
      \code{getOption("max.print") / ncol(df)} rows, \code{summary()},
      \code{table()} of two columns, \code{split()} of the data frame and
      \code{aggregate()} with a formula keep them compact (the last four
      read every element).
    \item \code{print()} of fewer rows builds the numeric columns;
      \code{subset()}, arithmetic and comparisons build the columns
      they compute on; \code{split(df$a, df$f)} and \code{tapply()}
      the column they split; \code{aggregate(df["a"], by = df["f"], FUN)}
      the grouping column; each once, in one allocation of its length.
  }
}
\section{Errors}{
  \describe{
    \item{\code{cyclo_rows: 'x' must be a data frame; cyclo() repeats a vector}}{When
      \code{x} is not a data frame.}
    \item{\code{cyclo_rows: the result would have N rows, more than a data frame can hold (2,147,483,647)}}{When
      the counts give more rows than \code{.Machine$integer.max}.}
  }
  The counts are refused with \code{cyclo()}'s errors (\code{?cyclo}), in
  the call to \code{cyclo_rows()}.
}
\seealso{
  \code{\link{cyclo}()}, \code{\link{cyclo_grid}()}, \code{\link{cyclo_info}()}.
}
\examples{
d <- as.data.frame(UCBAdmissions)
applicants <- cyclo_rows(d[, 1:3], times = d$Freq)
nrow(applicants)
head(applicants)
table(applicants$Admit, applicants$Gender)
cyclo_info(applicants$Dept)$state

# Each row twice in place, then the whole cut to 5 rows.
cyclo_rows(data.frame(id = 1:3, g = c("a", "b", "c")), each = 2, length.out = 5)
}
