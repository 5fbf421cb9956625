\name{cyclo}
\alias{cyclo}
\alias{cyclo_real}
\title{Compact repeated vectors}
\description{
  \code{cyclo(x, ...)} is \code{identical()} to \code{rep(x, ...)}, for
  every \code{times}, \code{each} and \code{length.out}, given by name or
  by position in \code{rep()}'s order (\code{cyclo(1:3, 2, 5)} is
  \code{rep(1:3, 2, 5)}), but it stores only
  \code{x}, the counts and the length. Its elements are computed from
  \code{x} when R reads them; the full vector is built only when R needs it
  in contiguous memory. The few exceptions are listed under
  \sQuote{A drop-in for rep()}.
  \code{cyclo_real()} is the same for a double \code{x}, with \code{each = 1}.
}
\usage{
cyclo(x, times = 1L, length.out = NA, each = 1L, ...)
cyclo_real(x, times = 1L)
}
\arguments{
  \item{x}{the pattern: a double, integer, logical, complex, raw, character
    or list vector, classed or not (a factor, a \code{Date}, a
    \code{POSIXct} or a \code{difftime}, for example), or \code{NULL}; or
    an object whose class has a \code{rep()} method, whose result is
    returned (see \sQuote{rep() methods}). For \code{cyclo_real()}, a
    double vector. Data frames, \code{POSIXlt} date-times and expression
    vectors are refused (see \sQuote{A drop-in for rep()}).}
  \item{times}{as in \code{rep()}: either the number of times the whole
    sequence is repeated, one whole number \eqn{\ge 0}{>= 0} (a fraction is
    cut, a string is read as a number, a factor by its code, 0 gives a
    result of length 0), up to
    what keeps the length within \eqn{2^{52}}{2^52}; or one count for each
    element of \code{rep(x, each = each)}: whole numbers \eqn{\ge 0}{>= 0}
    (fractions are cut), see \sQuote{Run lengths}. With \code{each = 0}
    the result is empty, and \code{times} is one count or none at all
    (\code{NULL}, \code{integer(0)}), as \code{rep()} takes it. Ignored
    when \code{length.out} is given.}
  \item{each}{as in \code{rep()}: the number of times each element of
    \code{x} is repeated in place, its first element read as \code{times}
    is (with \code{rep()}'s warning when there are several). \code{NA}, an
    infinite value, or a value that does not convert to a count, is 1; 0
    gives a result of length 0. Raw bytes, and for a non-empty \code{x} a
    value beyond \eqn{2^{52}}{2^52}, are refused, as \code{rep()} refuses
    them.}
  \item{length.out}{as in \code{rep()}: the length of the result, its
    first element cut to a whole number (\code{7.9} gives 7), up to
    \eqn{2^{52}}{2^52}; \code{NA}, \code{NaN}, an infinite value, or none
    at all means not given. The sequence of \code{x} with each element
    repeated \code{each} times is then recycled, or cut, to that length,
    and \code{times} is ignored. An empty \code{x} gives \code{NA}s of its
    type (\code{NULL} elements for a list, \code{00} for raw). A string
    is read as a number, as \code{rep()} reads it.}
  \item{...}{what \code{rep()} takes and ignores: other named arguments
    (\code{names = }, say) and arguments beyond the fourth. They are
    evaluated, as \code{rep()} evaluates them, and passed on to a
    \code{rep()} method that the package hands \code{x} to.}
}
\value{
  What \code{rep(x, times = times, each = each)}, or with \code{length.out}
  \code{rep(x, each = each, length.out = length.out)}, gives: a vector of
  the type of \code{x}, of length \code{length(x) * each * times} or
  \code{length.out} (either may exceed \eqn{2^{31} - 1}{2^31 - 1}), with
  its elements, names and attributes. It is an ALTREP object: R code sees
  an ordinary vector, and \code{\link{cyclo_info}()} tells what it holds
  (its pattern and counts while compact, or that it reads a view or its
  full vector).
  \code{NULL}, and an empty \code{x} when no positive \code{length.out} is
  given, are returned as they are, as \code{rep()} returns them. For an
  \code{x} whose \code{rep()} method the package does not reproduce, the
  method's own result (see \sQuote{rep() methods}).
}
\section{A drop-in for rep()}{
  \code{cyclo(x, ...)} gives \code{identical(cyclo(x, ...), rep(x, ...))}
  for every pattern and count, with the warnings and errors of
  \code{rep()} (the messages of errors are the package's own). The counts
  come by name or by position, in \code{rep()}'s order \code{times},
  \code{length.out}, \code{each}, and are read as \code{rep()} reads
  them whatever their class: a factor by its codes, a \code{Date}, a
  \code{difftime} or a \code{POSIXct} by its number, a logical as 0 or 1,
  a string as a number (\code{NA}, with R's warning, when it is not one).
  The exceptions:
  \itemize{
    \item Data frames are refused: \code{rep()} turns one into a bare list
      of its columns, which loses the data frame; repeat its columns
      instead.
    \item \code{POSIXlt} date-times are refused: their elements are their
      components, not their times; convert them with \code{as.POSIXct()}.
    \item Expression vectors are refused: R has no compact (ALTREP) class
      for them.
  }
  A class whose \code{rep()} method the package does not reproduce gets
  that method's result, which is not compact (so does a data frame whose
  class has a method, and a \code{POSIXlt} whose method is not base R's);
  see \sQuote{rep() methods}.
}
\section{rep() methods}{
  For an object with a class, \code{rep()} calls the \code{rep()} method
  of its class, found as R finds it: from the caller's frame, then among
  the registered methods (\code{registerS3method()}), and for an S4
  object its S4 method (\code{setMethod("rep", ...)}) first.
  \code{cyclo()} gives a compact object where it reproduces that method
  exactly, and calls the method otherwise:
  \itemize{
    \item Compact: a class without a \code{rep()} method (\code{rep()}
      drops it), an S4 object without an S4 method (\code{rep()} keeps its
      class), and the methods of R's own packages for a \code{factor}, a
      \code{Date}, a \code{POSIXct}, a \code{difftime}, a
      \code{numeric_version}, and in \pkg{utils} a \code{roman}, a
      \code{bibentry} and a \code{person}: these keep what the method
      keeps (see \sQuote{Attributes}).
    \item The method's result: any other method, such as those of
      \pkg{grid} for a \code{unit} and an \code{arrow}, a method of
      another package or of your own (defined where \code{cyclo()} is
      called, or registered), an S4 method, and a method above that a
      later class of \code{x} also has a method for (\code{NextMethod()}
      would reach it). \code{cyclo()} calls \code{rep()} with its
      arguments as they were given, by the same names and in the same
      places, each evaluated once, and returns what it returns, errors and
      warnings included (naming the call to \code{cyclo()}). That result
      is what the method makes, not a compact object:
      \code{\link{cyclo_info}()} gives \code{NULL} for it, as for any
      vector this package did not make (unless the method returns an
      object of this package itself).
  }
  As \code{rep()} does, \code{cyclo()} dispatches on its first argument:
  \code{cyclo(times = 2, x = f)} of a factor \code{f} repeats its codes,
  without the class, and a count with a class that comes first by name
  gets \code{rep()}'s result, whichever method that calls. A \code{POSIXlt} (with base R's method) and a data
  frame whose class has no method are refused (see \sQuote{A drop-in for
  rep()}).
}
\section{Attributes}{
  As in \code{rep()}: names are repeated as the elements are (a
  one-dimensional array's names are its dimnames), into a compact
  character vector of the same kind. A factor keeps its class and levels,
  a \code{Date}, a \code{numeric_version}, a \code{roman}, a
  \code{bibentry} and a \code{person} their class, a \code{POSIXct} its
  class and time zone, a \code{difftime} its class and units, as the
  \code{rep()} methods of base R and \pkg{utils} keep them, and an S4
  object its class. Everything else is dropped: \code{dim},
  \code{dimnames}, \code{tsp}, \code{comment}, other attributes, and a
  class without a \code{rep()} method.
}
\section{When the full vector is built}{
  Length, single elements (\code{x[[i]]}), subsets (\code{x[i]},
  \code{head()}, \code{tail()}, \code{rev()}), printing, \code{mean()},
  \code{median()}, \code{quantile()}, \code{summary()}, \code{anyNA()},
  \code{is.na()} and many character and list functions (\code{paste()},
  \code{nchar()}, \code{grepl()}, \code{match()}, \code{\%in\%},
  \code{factor()}, \code{table()}, \code{unlist()}, \code{lapply()})
  read the object without building it.

  When R asks for a pointer to the data, on Linux the object gives a view
  (see \sQuote{Data pointers}), and nothing of the full length is built.
  Otherwise (macOS, FreeBSD and Windows unless
  \code{options(ostina.view = TRUE)}, other systems,
  \code{options(ostina.view = FALSE)}, small
  objects, runs shorter than a page in a long period, any failure) the
  full vector of a
  double, integer, logical, complex or raw object is
  built when R asks for a pointer to its data: arithmetic and comparisons
  (\code{x + 1}, \code{x == 1}), \code{cumsum()}, \code{range()},
  \code{c()}, \code{sort()} (but see \sQuote{Sortedness and NA}),
  \code{identical()} with another vector, in-place assignment
  \code{x[i] <- v}, and \code{serialize()} and \code{saveRDS()} without
  the compact option (see \sQuote{Saving and sending to other
  processes}). A character or list object is built on assignment into an
  element only where no view can take it (see \sQuote{Data pointers}),
  and a list object also when C code asks for its data pointer
  (\code{DATAPTR_RO()}, as data.table's \code{setDT()} and \code{fcase()}
  do) where no view can be made; R's own list functions do not ask. It
  is built once: this costs
  one allocation of the full length (8 bytes an element for doubles, 8 GB for
  \eqn{10^9}{10^9} of them) and one pass over it, split over threads (see
  \sQuote{Threads}); the object keeps it from then on, reads it as fast as
  it read the pattern, and releases \code{x}. If the allocation fails, R
  reports its own error (\dQuote{cannot allocate vector of size \dots})
  and the object stays compact and usable.

  \code{\link{cyclo_map}(x, f)} computes an element-wise \code{f} (such as
  \code{function(p) p * 2}) on the pattern alone instead, as a new compact
  object, and leaves \code{x} compact.
}
\section{Data pointers}{
  On Linux a data pointer is a view: the library writes a tile into an
  anonymous memory file, reserves an address range as long as the vector,
  and maps pieces of the tile over it, privately. Every element reads
  through the pointer, the process holds the tile and its page tables, and
  a write through the pointer copies the one page it touches, which no
  other object or copy sees. A view has one of two plans, whichever tile
  is the smaller (\code{cyclo_info()} names it, with the tile's bytes and
  its mappings):
  \describe{
    \item{\code{"periodic"}}{whole periods (the pattern with \code{each}
      applied) that are also whole pages, mapped again and again: for a
      period whose whole pages are at most 1/8 of the vector and at most
      64 MiB. The tile grows, to at least 64 kB, so that a view needs at
      most 2,048 mappings and at most 1/16 of those the views have left.
      \code{cyclo(as.double(1:1000), times = 1e5)}: a tile of 0.5 MB for
      800 MB; the middle column of \code{cyclo_grid()} of 1000 x 1000 x
      100 (runs of 1,000 in a period of 10^6): 64 MB for 800 MB.}
    \item{\code{"runs"}}{for run lengths, a long \code{each}, and cut
      objects and windows of them: a page inside one run holds one value
      throughout, so the tile holds, for each value, a block of B such
      pages, mapped wherever its runs cover whole pages, and one literal
      page for each page on which a run ends. B is the least that keeps
      the view within its mappings, so the tile is about (values x B +
      run ends) pages. \code{cyclo(as.double(1:100), each = 1e6)}: 5.4 MB
      and 15,188 mappings for 800 MB; 1,000 runs of random lengths around
      10^5: 59 MB (7\%).}
  }
  A view is made for an object of 1 MiB or more whose tile is at most 1/8
  of it; one view takes at most a quarter of the kernel's limit on
  mappings (\code{vm.max_map_count}, 65,530 by default) and all views
  together at most half, so that where few are left a view of runs takes
  larger blocks, and where none fit the object builds. Views no longer
  reachable are given back when R collects, which the library asks for
  once many were made. Runs shorter than two pages with no short period
  (a panel's id column, \code{each = 100} over 10^6 ids) have no repeated
  pages: such an object builds its full vector at its first data pointer,
  as do the other cases above, after any failure of the system calls,
  and with \code{options(ostina.view = FALSE)}, as described above. A
  value of the option other than \code{TRUE} or \code{FALSE} is named in
  a warning, once a session, and the system's default is used.

  Views are on by default on Linux alone. On macOS and FreeBSD (a shared
  memory object, or an unlinked file where a private mapping of one is
  refused) and on Windows (views of a section) they are made only with
  \code{options(ostina.view = TRUE)}: those mappings have been tested on
  Linux (with macOS's rules emulated) and under Wine, not on those systems
  themselves, and there the written pages are not known, so that an object
  in state \code{"view"} answers from the view. On other systems the full
  vector is always built.

  After a read-only pointer (\code{REAL_RO()}, \code{DATAPTR_RO()};
  \code{x + 1}, \code{round()}, \code{identical()}, \code{match()}) the
  object is still \code{"compact"} and answers elements, regions, sums,
  minima, maxima and the hints from its pattern. A view only read is
  mapped read-only, so it charges nothing to the system's commit limit.

  R also asks for a writable pointer where it only reads (\code{x == 5},
  \code{which()}, \code{x[x > 5]}, \code{sort()}, \code{order()},
  \code{cumsum()}, \code{c()}, \code{range()}, \code{var()},
  \code{serialize()}, \code{saveRDS()}). The view is then made writable,
  and a write copies the page it touches; the kernel tells which pages of
  the view were written (\file{/proc/self/pagemap}), and the library asks
  it at every answer from the pattern, since C code may write through a
  pointer it was handed at any time. So an object written nowhere is still
  \code{"compact"}: its sums, minima, maxima, hints, copies, coercions,
  compact serialization and \code{\link{cyclo_map}()} come from its
  pattern, and its elements are read from the view. An object written in
  places (\code{x[i] <- v}, C code that sets a few elements) is in state
  \code{"view"}, its pattern plus the pages written: while those hold at
  most 1/8 of its elements, \code{sum()}, \code{min()}, \code{max()},
  \code{anyNA()} and the \code{NA} hint answer from the pattern and those
  pages; a copy is a view of its own with those pages copied (after
  \code{y <- x; y[1] <- 0}, \code{y} holds a tile and the pages written);
  compact serialization writes the pattern, the counts and the elements
  written; \code{cyclo_map(x, f)} runs \code{f} once on the pattern and
  the elements written together (an \code{f} that reads all its values,
  such as \code{function(v) v / max(v)}, sees those written too, and the
  check that \code{f} is element-wise reads both). Beyond 1/8, R reads the view for its sums, and a copy
  or a save takes the values. No order is claimed once a page is
  written. Where the system cannot tell which pages were written, an
  object handed a writable pointer reads its view from then on, claims
  no order and no absence of \code{NA}, and copies and saves its values.

  R's loops over regions may also make a view, to read it in place. A
  character or list object gives a read-only view of its parent's own
  elements. An assignment into one of its elements (\code{s[2] <- "z"},
  \code{l[[4]] <- 99}, \code{l[4] <- list(NULL)}) writes the element into
  its page of the view, made writable where it was not: one page is
  copied, the object is in state \code{"view"} and is not built
  (\code{s[2] <- "z"} on \eqn{10^8}{10^8} strings holds a tile of about
  400 KB and one page, where the full vector takes 800 MB), and a
  read-only pointer that C code kept from before (\code{STRING_PTR_RO()},
  \code{DATAPTR_RO()}) reads the new element. The object keeps each
  element written for R's collector, in a table of distinct elements made
  again from the written pages once it has doubled, so that writing one
  position many times keeps only what the pages hold. Reads, copies,
  compact serialization and \code{cyclo_map()} take the pattern plus the
  pages written, as for the other types. A writable pointer to its
  strings or elements (\code{DATAPTR()}, \code{STRING_PTR()}) is still
  the full vector, built then: R's write barrier cannot see a write
  through it. Where no view can be made (views off, under 1 MiB, run
  lengths, long periods, the mappings used up, a failed system call), an
  assignment builds the full vector, and \code{options(ostina.verbose)}
  says why; so does one whose written pages the system cannot tell, once
  its table of elements has doubled.
  The view is unmapped when the object is collected, and at exit; forked
  children (\code{parallel::mclapply()}) read it, and their writes are
  their own. R's collector sees a view's small holder, not its tile or
  mappings: \code{cyclo()} has R collect once the views made since it
  last did pass 1/8 of the views' share of the mapping limit or 256 MB
  of tiles, so that views no object holds any more are given back before
  a new one is refused.
}
\section{Told when it builds}{
  \code{options(ostina.verbose = TRUE)} (or \code{"message"}) gives a
  message, \code{"warning"} a warning and \code{"error"} an error each
  time an object of 1 MiB or more builds its full vector, or is copied
  into a plain vector, so that the call that does it can be found. The
  condition names the object's type, length and bytes and the reason: no
  view could be made, and why (runs too short, too long a period, views
  off, the mappings used up, a failed system call, a view that could not
  be made writable, also for an assignment into a character or list
  element), a writable pointer to strings, or a copy that must be plain. It comes
  before anything is built: after \code{"error"} the object is as it was,
  compact and usable. A view, a small object and a compact result give
  nothing. Unset or \code{FALSE} tells nothing; any other value is named
  in a warning, once a session, and read as unset: an ordinary warning,
  given before anything is built, so \code{options(warn = 2)} makes it an
  error that leaves the object as it was.
}
\section{Threads}{
  Building the full vector of a double, integer, logical, complex or raw
  object, and filling a large \code{x[i]} of one, is split over threads,
  each writing a block of its own. \code{options(ostina.threads = n)} sets
  their number; the default is half the cores. At most 2 are used when
  the environment variable \code{_R_CHECK_LIMIT_CORES_} is set (as
  \command{R CMD check --as-cran} sets it), never more than
  \code{OMP_THREAD_LIMIT} allows, and \code{1} turns threading off. A
  value that is not a whole number \eqn{\ge 1}{>= 1} (\code{"4"},
  \code{2.5}, \code{Inf}, \code{-1}) is named in a warning, once a
  session, and the default is used. A
  fill under 8 MB, a character or list object, and a pattern that is read
  through R (a long compact one) stay on one thread. The threads are made
  for each fill and end with it, so a process forked later (as
  \code{parallel::mclapply()} forks) is unaffected.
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
  factor gives what base R gives (\code{as.integer()} its codes). Some
  cases are left to R, which coerces element by element at the full
  length, as base R does: a list pattern whose coercion warns or fails
  (base R then warns once per element), a pattern whose coercion warns of
  an element the object leaves out (cut short by \code{length.out}, or
  with a count of 0), an object shorter than its pattern (coerced faster
  element by element), and an object with attributes other than names
  coerced from or to a list (base R keeps only the names there).

  A window, a subset of consecutive positions in order or in reverse, is
  a compact object of the same type: \code{x[a:b]}, \code{head()},
  \code{tail()}, \code{rev()}, and a negative subscript that leaves
  consecutive positions (\code{x[-1]}, \code{x[-(1:k)]},
  \code{x[-length(x)]}), of any length and start, of objects cut to a
  length and of run lengths. It repeats \code{x} turned to begin where the
  window begins (\code{x} itself for a window from its start), reversed
  when it goes down; one that begins inside a run of \code{each} is run
  lengths over the elements of its first period, repeated. Its names are
  extracted the same way, and R sets the other attributes (a factor's
  levels, a class) as on a plain vector, so the result is base R's. A
  window shorter than one period (\code{length(x) * each} positions), and
  one of run lengths, is compact when it has at least 4,096 positions and
  at least 8 for each element (or run) it keeps, and built otherwise,
  where that costs less. A stride, \code{x[seq(a, b, by = k)]} in either
  direction, is compact over the \code{period / gcd(period, k)} elements
  it repeats where they are fewer than its length (and the object holds a
  whole period), and built otherwise. A negative subscript that removes
  an inner stretch (\code{x[-(a:b)]}, \code{1 < a}, \code{b < length(x)})
  leaves two pieces, \code{x} turned twice, which no object of this
  package holds: it is built, unless the stretch is whole periods (of an
  object not of run lengths), where the result is the window of as many
  positions from the start, compact as above
  (\code{cyclo(1:10, 1e5)[-(11:30)]}, not \code{[-(2:3)]}). Any other
  subscript is filled straight from \code{x}, runs of consecutive
  positions a block at a time.

  R converts a subscript before the object sees it, as for any vector: it
  builds \code{a:b} and \code{seq_len(n)} (\code{rev()} and
  \code{head()} subset by them), 4 bytes an element; \code{tail()} and
  \code{seq()} make theirs; \code{x[-1]} makes an index of
  \code{length(x)} elements, and twice as much on the way. A compact
  window costs that work and little more: R's own compact sequences are
  known by their class and read at their two ends, and any other subscript
  is read once, to check that it walks. At \eqn{10^8}{10^8} doubles that
  work is 0.4 to 0.65 of the time of the same subset of the plain vector.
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
  Sums are the kept elements times their counts (an integer sum past
  the integer range is a double, as below), minima and maxima look only at elements with a count
  above zero, and a sorted \code{x} stays sorted. Names are repeated by the
  same counts.
}
\section{Long results}{
  Counts beyond the integer range, in \code{times}, in \code{each}, in
  their product or in \code{length.out}, give a compact object of that
  length, up to \eqn{2^{52}}{2^52} elements (R's longest vector), in a few
  hundred bytes: \code{cyclo(1:3, times = 1e10)} reads as
  \eqn{3 \times 10^{10}}{3e10} integers. Where \code{rep()} reports that
  it cannot allocate the result, \code{cyclo()} builds it; beyond
  \eqn{2^{52}}{2^52} both refuse.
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
  the bound to \code{n} elements (0: never ask); a value that is not a
  number \eqn{\ge 0}{>= 0} is named in a warning, once a session, and
  65,536 is used. A compact list pattern is always read through its
  elements.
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
  \code{NA} and \code{na.rm} behave as in base R. These are the numbers
  of \code{x}'s values alone, whatever class \code{x} has: R has called
  the object's own class's method (for \code{min()} of a \code{Date}, or
  \code{range()} of an ordered factor) before it asks, so an object that
  lost its class (\code{unclass()}, \code{as.integer()} of a factor,
  \code{as.double()} of a \code{Date}) gives base R's number.
  The sum of a logical object is read through its elements, also without
  building it.

  A double sum adds each stretch of \code{x} that the object holds (a
  period, the cut one) in long double, as base R adds a vector, and
  scales it in long double too, so that it is rounded to a double once.
  It may differ in the last digits from base R's sum of the built vector,
  which adds element after element, and is then mostly the closer to the
  exact sum: \code{sum(cyclo(c(0.1, 0.2, 0.3), 1e6))} is exactly 600000,
  \code{sum(rep(c(0.1, 0.2, 0.3), 1e6))} is 599999.99999999942.

  An integer sum outside the integer range is returned as a double,
  without a warning, as base R's \code{sum()} returns it.
}
\section{Sortedness and NA}{
  \code{sort()}, \code{order()} and \code{is.unsorted()} of a double or
  integer object, and \code{anyNA()} of one, take the object's word where
  it gives one, and then neither read nor build it. The object works its
  word out from \code{x} once, at the first question (one pass over
  \code{x}, kept with the object; a copy asks again), unless \code{x}
  answers for itself (\code{1:n}, \code{seq_len(n)}, the result of
  \code{sort()}) or is a long compact vector read through R, which is
  asked instead.
  \itemize{
    \item No \code{NA}: when \code{x} holds no \code{NA} or \code{NaN},
      whatever the counts: \code{anyNA(cyclo(c(1, 2, 3), times = 1e12))}
      is answered at once. (Logical and character objects say the same,
      a character one of \code{NA_character_}, to C code that asks; R's
      \code{anyNA()} reads their elements.)
    \item Sorted: when \code{x} never goes down (or never goes up) and
      holds no \code{NA}, and the object holds at most one period of it
      (\code{times = 1} with any \code{each}, run lengths, zero counts
      included, or a \code{length.out} within the first period); and when
      \code{x} is constant, at any length. So \code{sort()},
      \code{order()} and \code{is.unsorted()} of
      \code{cyclo(ids, each = 1e5)}, with \code{ids} sorted, take
      microseconds.
  }
  Otherwise nothing is claimed, and R reads the elements as it reads a
  plain vector's. An \code{x} with an \code{NA} claims nothing, even where
  a count or a cut leaves the \code{NA} out. A character object's order
  is never claimed, since R orders strings by the locale; an expanded
  object claims nothing, and one in state \code{"view"} claims no order
  and no absence of \code{NA} but where its pattern and the elements
  written have none.
}
\section{Saving and sending to other processes}{
  By default \code{saveRDS()}, \code{save()} and \code{serialize()} write
  the object as an ordinary vector with the same values and attributes,
  and it reloads as one. That is the right form for a file, which may be
  read where this package is not installed. It has a cost for a double,
  integer, logical, complex or raw object: R writes it element by element
  from its writable data pointer, a view on Linux (which only reads it:
  the object stays compact). Without a view the object is built first and
  stays built (\code{saveRDS()} of \eqn{10^8}{10^8} doubles leaves 800 MB
  held), and the write takes about 1.5 times as long as that of the plain
  vector. A
  character or list object is written element by element and stays
  compact (or, written in places, as it was).

  With \code{options(ostina.serialize = "compact")}, a compact object is
  written as its pattern and counts instead (its names too), without
  being built: \eqn{10^8}{10^8} doubles repeated from 1,000 take about
  8 KB. It is read back as a compact object by any R session that has
  the package, which it loads. This is meant for R processes that share
  the package: the workers of \pkg{parallel}'s PSOCK clusters,
  \pkg{future}, \pkg{mirai} and \pkg{callr}, which all move objects with
  \code{serialize()}. Set the option in the main session before sending
  objects, and in the workers (for example with
  \code{parallel::clusterEvalQ(cl, options(ostina.serialize = "compact"))})
  for what they send back. An object in state \code{"view"} is written
  as its pattern, its counts and the elements on the pages written, and
  is read back as a view written alike (or, where no view can be made,
  built with them in place). An expanded object, one whose written pages
  the system cannot tell or that holds more than 1/8 of its elements on
  written pages, and format version 2
  (\code{serialize(x, NULL, version = 2)}) give ordinary vectors, and so
  do \code{"ordinary"} and the option unset. Any other value
  (\code{"COMPACT"}, \code{TRUE}) is named in a warning, once a session,
  and read as \code{"ordinary"}.

  With \pkg{future}, start the workers with the option and lift the
  limit on the size of globals:
  \preformatted{options(ostina.serialize = "compact", future.globals.maxSize = Inf)
future::plan(future::multisession, workers = 2,
             rscript_startup = quote(options(ostina.serialize = "compact")))
future::value(future::future(sum(x)))  # x travels as its pattern}
  \pkg{future} refuses a global larger than
  \code{future.globals.maxSize} (500 MiB by default). Before version
  1.34 it sizes globals with \code{object.size()}, which counts the full
  length of a compact object (763 MiB for \eqn{10^8}{10^8} doubles that
  hold 8 KB); from 1.34 on it sizes them by serializing them, which
  without the option builds them in the main session. A finite limit
  above the full length of the compact globals keeps the check for the
  rest. Measured with 2 workers and \eqn{10^8}{10^8} doubles, the object
  reaches both in 0.1 s against 5.2 s without the option, and stays
  compact in the main session.

  The risks of the compact form:
  \itemize{
    \item A file written while the option is set needs this package to be
      read; without it R warns (\dQuote{cannot unserialize ALTVEC object
      of class \dots}) and reads the object as a zero-length vector. To
      keep a large compact object in a file without building it, save its
      \code{\link{cyclo_info}()} instead.
    \item A compact state read from a file or a connection is checked
      field by field before the object is built, and a malformed one is
      refused (see \sQuote{Errors and warnings}). But R reads the class
      header of an ALTREP object itself, before the package is asked, and
      a damaged type field there crashes R's own reader, as it does for a
      damaged stream of R's own compact sequences
      (\code{serialize(1:10, NULL)}). Of 400 streams of a small compact
      object with 1 to 3 random bytes changed, 10 crashed R 4.6.1, all in
      R's reader; of 400 such streams of \code{1:10}, 12; of the object
      written as an ordinary vector, none.
    \item So give streams from elsewhere (files, other machines) a
      checksum, such as \code{tools::md5sum()} of the file, checked before
      reading, and never \code{unserialize()}, \code{readRDS()} or
      \code{load()} input you do not trust, as for serialized R data of any
      kind, which can hold code.
  }

  \code{object.size()} reports the full length for any ALTREP vector:
  about 800 MB for \eqn{10^8}{10^8} doubles repeated from a pattern of 8 KB.
  \code{cyclo_info(x)$bytes} and \code{gc()} show what is really held.
}
\section{Errors and warnings}{
  \describe{
    \item{\code{'x' is a data frame; repeat its columns instead}}{From
      both functions: \code{rep()} turns a data frame into a bare list of
      its columns.}
    \item{\code{'x' is a POSIXlt date-time; convert it with as.POSIXct() first}}{From
      both functions: the elements of a \code{POSIXlt} are its components,
      not its times.}
    \item{\code{make_rep_real: parent must be a numeric (double) vector}}{From
      \code{cyclo_real()}, for any \code{x} that is not double; checked
      before \code{times}.}
    \item{\code{make_cyclo: 'times' must be a positive integer}}{When one
      \code{times} is \code{NA}, \code{-1} or less, or beyond
      \eqn{2^{52}}{2^52} with \code{each = 0}, or when \code{times} is
      empty with an \code{each} other than 0 (a string that is not a
      number also gets R's warning \dQuote{NAs introduced by coercion}),
      where \code{rep()} refuses it too.}
    \item{\code{make_cyclo: 'each' must be a positive integer}}{When
      \code{each} is \code{-1} or less, raw, or beyond \eqn{2^{52}}{2^52}
      for a non-empty \code{x}; checked before \code{x}'s type and
      \code{times}, and before the warning about several values, as
      \code{rep()} checks it. With \code{length.out} or several counts the
      message names \code{make_cyclo_len} or \code{make_cyclo_runs}.}
    \item{\code{make_cyclo_len: 'length.out' must be one finite number >= 0}}{When
      \code{length.out} is \code{-1} or less, or raw; checked first, before
      the warning about several values.}
    \item{\code{make_cyclo_len: 'each' must be a positive integer}}{When
      \code{each} is 0 and \code{length.out} is positive.}
    \item{\code{make_cyclo: unsupported type 'TYPE'}}{When \code{x} is
      not one of the seven vector types or \code{NULL}; \code{TYPE} is
      \code{typeof(x)}, such as \code{closure}, \code{environment} or
      \code{expression}.}
    \item{\code{make_cyclo: result would exceed the maximum vector length}}{When
      \code{length(x) * each * times} is more than \eqn{2^{52}}{2^52}.}
    \item{\code{make_cyclo_wide: result would exceed the maximum vector length}}{The
      same, when a count is beyond the integer range.}
    \item{\code{make_cyclo_len: unsupported type 'TYPE'}}{The same as the
      type error above, when \code{length.out} is given.}
    \item{\code{make_cyclo_len: result would exceed the maximum vector length}}{When
      \code{length.out} is more than \eqn{2^{52}}{2^52}.}
    \item{\code{make_cyclo_runs: 'times' must hold one count for each element of rep(x, each = each)}}{When
      more than one count is given and their number is not
      \code{length(x) * each} (with \code{each = 0}, none may be given).}
    \item{\code{make_cyclo_runs: 'times' must hold counts >= 0, not NA or infinite}}{When
      a count is \code{NA}, \code{NaN}, infinite or -1 or less (a count
      between -1 and 0 is cut to 0, as in \code{rep()}).}
    \item{\code{make_cyclo_runs: result would exceed the maximum vector length}}{When
      the counts add up to more than \eqn{2^{52}}{2^52}.}
    \item{\code{make_cyclo_runs: 'each' must be a positive integer}}{As
      \code{make_cyclo}'s, when counts are given.}
    \item{\code{make_cyclo_runs: unsupported type 'TYPE'}}{As
      \code{make_cyclo}'s, when counts are given.}
    \item{\code{first element used of 'each' argument}}{A warning, as
      \code{rep()}'s, when \code{each} has several values; the same for
      \code{'length.out'}.}
    \item{\code{'x' is NULL so the result will be NULL}}{A warning, as
      \code{rep()}'s, for \code{x = NULL} with a positive
      \code{length.out}.}
    \item{\code{options(ostina.serialize = VALUE) is neither "compact" nor "ordinary": objects are serialized as ordinary vectors}}{A
      warning, once a session, when a compact object is serialized; see
      \sQuote{Saving and sending to other processes}.}
    \item{\code{options(ostina.threads = VALUE) is not a whole number >= 1: the default number of threads is used}}{A
      warning, once a session, when a full vector of 8 MB or more is
      built, when \code{x[i]} is given a subscript of about a million
      positions or more, or when the thread count is asked for; see
      \sQuote{Threads}.}
    \item{\code{options(ostina.view = VALUE) is neither TRUE nor FALSE: the default is used}}{A
      warning, once a session, when a data pointer is asked for (by R or
      a copy) of an object a view would fit; see \sQuote{Data pointers}.}
    \item{\code{options(ostina.verbose = VALUE) is not TRUE, FALSE, "message", "warning" or "error": builds are not reported}}{A
      warning, once a session, when an object of 1 MiB or more builds or
      is copied into a plain vector; see \sQuote{Told when it builds}.}
    \item{\code{options(ostina.short_parent = VALUE) is not a number >= 0: the default, 65536 elements, is used}}{A
      warning, once a session, when an object is made over a compact
      pattern; see \sQuote{Compact patterns}.}
    \item{\code{ostina: a TYPE object of N elements (SIZE) builds its full vector: REASON}}{With
      \code{options(ostina.verbose)}, a message, warning or error; see
      \sQuote{Told when it builds}. \dQuote{is copied into a plain
      vector} in place of \dQuote{builds its full vector} for a copy.}
    \item{\code{cyclo_Unserialize: malformed state for class 'CLASS': ...}}{When
      a compact object read from a file or connection holds a state that
      this package did not write: the message names the class and the
      field (\code{'pattern'}, \code{'times'}, \code{'each'},
      \code{'length'}, \code{'run ends'} or \code{'written'}: the
      stretches written and their values, of the object's own type, also
      strings and list elements) and what it must be.}
  }
  The warnings about options are ordinary warnings, raised where the
  option is read, inside the call that reads it (\code{x + 1},
  \code{x[i] <- v}, \code{serialize()}, \code{cyclo()}): handlers
  (\code{withCallingHandlers()}, \code{tryCatch()},
  \code{suppressWarnings()}) see them, and \code{options(warn = 2)} makes
  them errors, after which the object is as it was, compact and usable;
  once given (or made an error), each is not given again that session.
  Errors and warnings of R's own \code{sum()}, \code{min()} and
  \code{max()} (\code{min()} of an empty vector, \code{sum()} of a factor),
  and those of a \code{rep()} method that \code{cyclo()} calls, pass
  through with their messages unchanged. Errors name the call to
  \code{cyclo()} or \code{cyclo_real()}.
}
\note{
  Needs R 4.3 or later.
}
\seealso{
  \code{\link{rep}}; \code{\link{cyclo_info}} for what an object holds;
  \code{\link{cyclo_map}} for element-wise functions kept compact;
  \link{ostina} for an overview.
}
\examples{
x <- cyclo(c(1, 2, 3), times = 2, each = 2)
x
identical(x, rep(c(1, 2, 3), times = 2, each = 2))
x[c(1, 5, 12)]

# Names and classes come along, as rep() keeps them.
cyclo(c(a = 1L, b = 2L), times = 2)
cyclo(factor(c("lo", "hi"), levels = c("lo", "hi")), each = 2)
cyclo(as.Date("2026-01-01") + 0:1, times = 2)
cyclo(matrix(1:4, 2), times = 2)  # rep() drops the dim

# Recycled or cut to a length, as rep(x, each, length.out = ).
cyclo(c(TRUE, FALSE), length.out = 5)
cyclo(1:3, each = 2, length.out = 8)

# Zero counts, NA each, as rep().
cyclo(c(a = 1, b = 2), times = 0)
cyclo(1:3, each = NA)
cyclo(1:3, times = NULL, each = 0)

# A rep() method the package does not reproduce is called: its result.
u <- grid::unit(1:2, c("cm", "npc"))
identical(cyclo(u, 2), rep(u, 2))
cyclo_info(cyclo(u, 2))  # NULL: not an object of this package

# A billion doubles from a pattern of four.
big <- cyclo(c(0.25, 0.5, 0.75, 1), times = 2.5e8)
length(big)
big[[1e9]]
sum(big)
max(big)
format(object.size(big), units = "auto")  # counts the full length
cyclo_info(big)$bytes                     # what it holds

# Beyond the integer range, where rep() cannot allocate.
huge <- cyclo(1:3, times = 1e12)
length(huge)
huge[[3e12]]

# One count for each element, as rep() takes them.
r <- rle(c("a", "a", "b", "c", "c", "c"))
cyclo(r$values, r$lengths)
labels <- cyclo(c("low", "mid", "high"), times = c(2e6, 0, 5e6))
length(labels)
table(labels[c(1, 2e6, 2e6 + 1, 7e6)])

# Sent compactly to another process that has the package.
op <- options(ostina.serialize = "compact")
length(serialize(big, NULL))
options(op)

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
try(cyclo(1:3, times = -1))
}
\keyword{manip}
