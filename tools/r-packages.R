# Build R packages, with every package they depend on, from the CRAN
# tarballs in Debian's source packages, by the R that runs this script and
# into its own site library. Run by tools/r-toolchain.sh:
#
#   R -f r-packages.R --args WORK APT_OPTS PACKAGE...
#
# WORK is a scratch directory; APT_OPTS the options that point apt at a
# private state with deb-src entries. A package is taken from Debian
# unstable when its files are served there and it builds, else from Debian
# 13. Packages this R already has are left as they are.
args <- commandArgs(TRUE)
work <- args[1]
apt_opts <- strsplit(trimws(args[2]), "[[:space:]]+")[[1]]
wanted <- args[-(1:2)]
suites <- c("sid", "trixie")

lib <- file.path(R.home(), "site-library")
dir.create(lib, showWarnings = FALSE)
.libPaths(c(lib, .libPaths()))
have <- c(rownames(installed.packages()), "R")

say <- function(...) message("r-packages: ", ...)

# The CRAN tarball of `pkg` from Debian's `suite`, unpacked into `into`, or
# NULL when that suite does not serve it. apt checks each file it fetches
# against the index; a failure to fetch the Debian files beside the orig
# tarball does not matter.
fetch <- function(pkg, suite, into) {
  src <- paste0("r-cran-", tolower(pkg), "/", suite)
  dir <- file.path(work, "fetch", suite, pkg)
  unlink(dir, recursive = TRUE)
  dir.create(dir, recursive = TRUE)
  old <- setwd(dir)
  on.exit(setwd(old))
  system2("apt-get", c(apt_opts, "-q", "-d", "source", src), stdout = FALSE, stderr = FALSE)
  orig <- list.files(dir, "\\.orig\\.tar\\.[a-z]+$", full.names = TRUE)
  if (length(orig) != 1) return(NULL)
  unpacked <- file.path(dir, "unpacked")
  if (utils::untar(orig, exdir = unpacked) != 0) return(NULL)
  desc <- list.files(unpacked, "^DESCRIPTION$", recursive = TRUE, full.names = TRUE)
  desc <- desc[lengths(strsplit(sub(unpacked, "", desc, fixed = TRUE), "/")) == 3]
  if (length(desc) != 1) return(NULL)
  fields <- read.dcf(desc, c("Package", "Version", "Depends", "Imports", "LinkingTo"))
  if (is.na(fields[, "Package"]) || fields[, "Package"] != pkg) return(NULL)
  adapt(pkg, dirname(desc))
  # Packed again as Package_Version.tar.gz, the name a repository wants.
  top <- file.path(into, pkg)
  unlink(top, recursive = TRUE)
  file.rename(dirname(desc), top)
  old2 <- setwd(into)
  on.exit(setwd(old2), add = TRUE)
  utils::tar(paste0(pkg, "_", fields[, "Version"], ".tar.gz"), pkg, compression = "gzip", tar = "internal")
  unlink(top, recursive = TRUE)
  deps <- trimws(unlist(strsplit(na.omit(fields[, c("Depends", "Imports", "LinkingTo")]), ",")))
  deps <- deps[nzchar(deps)]
  # The least version each needs, "" where it names none.
  least <- ifelse(grepl(">=", deps), trimws(sub(".*>=\\s*([^)]*)\\).*", "\\1", deps)), "")
  list(suite = suite, version = fields[, "Version"],
       deps = setNames(least, trimws(sub("\\(.*", "", deps))))
}

# testthat 3.2 (the newest that Debian serves together with what it needs)
# reassigns a function in place for with_mock() through SET_FORMALS(),
# SET_BODY() and SET_CLOENV(), which R 4.6 no longer exports, so its library
# does not load there; testthat 3.3 dropped with_mock(). Built for R 4.6,
# that one C function refuses instead. Nothing here mocks.
adapt <- function(pkg, dir) {
  file <- file.path(dir, "src", "reassign.c")
  if (pkg != "testthat" || getRversion() < "4.6.0" || !file.exists(file)) return()
  code <- paste(readLines(file), collapse = "\n")
  fixed <- sub("SET_FORMALS\\(.*DUPLICATE_ATTRIB\\([^;]*;",
               "error(\"with_mock() cannot reassign functions on R >= 4.6\");", code)
  if (identical(fixed, code)) stop("testthat's src/reassign.c is not as expected", call. = FALSE)
  writeLines(fixed, file)
  say("testthat: with_mock()'s in-place reassignment refuses on R >= 4.6")
}

repo <- file.path(work, "repo")
contrib <- file.path(repo, "src", "contrib")
dir.create(contrib, recursive = TRUE, showWarnings = FALSE)

# A package's tarball from the first suite in `from` that serves it.
take <- function(pkg, from) {
  for (suite in from) {
    unlink(list.files(contrib, paste0("^", pkg, "_"), full.names = TRUE))
    got <- fetch(pkg, suite, contrib)
    if (!is.null(got)) return(got)
  }
  stop("no Debian source package r-cran-", tolower(pkg), " serves ", pkg,
       " (suites tried: ", paste(from, collapse = ", "), ")", call. = FALSE)
}

# The closure of what is wanted, less what this R has: each package from
# the newest suite that serves it.
taken <- list()
closure <- function(queue) {
  while (length(queue)) {
    pkg <- queue[1]
    queue <- queue[-1]
    if (pkg %in% names(taken)) next
    taken[[pkg]] <<- take(pkg, suites)
    queue <- c(queue, setdiff(names(taken[[pkg]]$deps), c(have, names(taken))))
  }
}
closure(setdiff(wanted, have))

# Unstable serves some packages and not others, so a package from there may
# need a newer version of another than Debian 13 has: such a package is
# taken from Debian 13 too, until every least version is met.
installed <- installed.packages()[, "Version"]
version_of <- function(p) if (p %in% names(taken)) taken[[p]]$version else installed[[p]]
unmet <- function(pkg) {
  d <- taken[[pkg]]$deps
  d <- d[nzchar(d) & names(d) %in% c(names(taken), names(installed))]
  names(d)[package_version(vapply(names(d), version_of, "")) < package_version(d)]
}
repeat {
  short <- Filter(function(p) length(unmet(p)) > 0, names(taken))
  if (!length(short)) break
  for (pkg in short) {
    if (taken[[pkg]]$suite == "trixie")
      stop(pkg, " needs newer ", paste(unmet(pkg), collapse = ", "), " than Debian serves", call. = FALSE)
    taken[[pkg]] <- take(pkg, "trixie")
    closure(setdiff(names(taken[[pkg]]$deps), c(have, names(taken))))
  }
}
for (pkg in names(taken)) say(pkg, " ", taken[[pkg]]$version, " from ", taken[[pkg]]$suite)

# Debian 13's sources of some packages predate R 4.6, which declares a few
# old entry points only on request (they are still there): the packages
# built here ask for them. ostina itself is built without.
makevars <- file.path(work, "Makevars")
writeLines("CPPFLAGS += -DENABLE_LEGACY_NONAPI", makevars)
Sys.setenv(R_MAKEVARS_USER = makevars)

install <- function(pkgs) {
  tools::write_PACKAGES(contrib, type = "source")
  ncpus <- max(1L, parallel::detectCores(), na.rm = TRUE)
  utils::install.packages(pkgs, lib = lib, repos = paste0("file://", repo), type = "source",
                          Ncpus = ncpus, dependencies = NA, quiet = TRUE)
  pkgs[!vapply(pkgs, function(p) nzchar(system.file(package = p, lib.loc = lib)), NA)]
}

failed <- install(names(taken))
# A package from unstable that does not build here is taken from Debian 13.
retry <- intersect(failed, names(taken)[vapply(taken, `[[`, "", "suite") == "sid"])
if (length(retry)) {
  say("not built from unstable, trying Debian 13: ", paste(retry, collapse = " "))
  for (pkg in retry) taken[[pkg]] <- take(pkg, "trixie")
  closure(unlist(lapply(taken[retry], function(t) setdiff(names(t$deps), c(have, names(taken))))))
  failed <- install(failed)
}
if (length(failed)) stop("could not build: ", paste(failed, collapse = " "), call. = FALSE)
say("built ", length(taken), " packages into ", lib)
