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
  adapt(pkg, dirname(desc), dir)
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

# Sources that Debian serves but that predate R 4.6, adapted so that they
# build there. An edit applies only where the text it replaces is there: a
# newer source that no longer needs it is left as it is. The newer upstream
# versions that fix these are listed in Debian unstable, whose files are not
# always served.
edit <- function(dir, path, from, to, fixed = FALSE) {
  file <- file.path(dir, path)
  if (!file.exists(file)) return(FALSE)
  code <- paste(readLines(file), collapse = "\n")
  changed <- sub(from, to, code, fixed = fixed)
  if (identical(changed, code)) return(FALSE)
  writeLines(changed, file)
  TRUE
}
r46 <- getRversion() >= "4.6.0"
adaptations <- list(
  # testthat 3.2 (the newest that Debian serves together with what it needs)
  # reassigns a function in place for with_mock() through SET_FORMALS(),
  # SET_BODY() and SET_CLOENV(), which R 4.6 no longer exports; testthat 3.3
  # dropped with_mock(). That one C function refuses instead. Nothing here
  # mocks.
  testthat = function(dir) {
    if (r46 && edit(dir, "src/reassign.c", "SET_FORMALS\\(.*DUPLICATE_ATTRIB\\([^;]*;",
                    "error(\"with_mock() cannot reassign functions on R >= 4.6\");"))
      "with_mock()'s in-place reassignment refuses on R >= 4.6"
  },
  # yaml 2.3.10 includes R_ext/PrtUtil.h, which R 4.6 no longer installs,
  # and uses nothing from it.
  yaml = function(dir) {
    if (!file.exists(file.path(R.home("include"), "R_ext", "PrtUtil.h")) &&
        edit(dir, "src/r_ext.h", "#include \"R_ext/PrtUtil.h\"\n", "", fixed = TRUE))
      "dropped the include of R_ext/PrtUtil.h, absent from R >= 4.6"
  },
  # fansi 1.0.6 (tibble and pillar need it) measures display widths with
  # R_nchar(), which R 4.6 no longer exports: there it takes its own
  # fallback for old Rs, made to ask R's nchar(type = "width") instead of
  # answering 1.
  fansi = function(dir) {
    old <- "R_VERSION >= R_Version(3, 2, 2)"
    new <- "R_VERSION >= R_Version(3, 2, 2) && R_VERSION < R_Version(4, 6, 0)"
    width <- paste0(
      "  SEXP s = PROTECT(ScalarString(string)), t = PROTECT(mkString(\"width\"));\n",
      "  SEXP call = PROTECT(lang3(install(\"nchar\"), s, t));\n",
      "  int w = asInteger(eval(call, R_BaseEnv));\n",
      "  UNPROTECT(3);\n",
      "  return w;\n};")
    if (r46 && edit(dir, "src/fansi.h", old, new, fixed = TRUE) &&
        edit(dir, "src/rnchar.c", old, new, fixed = TRUE) &&
        edit(dir, "src/rnchar.c", "  return 1;\n};", width, fixed = TRUE))
      "R_nchar() answered by R's nchar(type = \"width\") on R >= 4.6"
  })

# base64enc 0.1-3 and htmltools 0.5.8 shorten vectors in place with
# SETLENGTH() (and SET_TRUELENGTH()), which R 4.6 no longer exports: in any
# C source that calls it, a shortened copy (Rf_xlengthgets()) instead, after
# the file's own include of Rinternals.h.
shortened <- paste0(
  "\nstatic SEXP shortened_copy(SEXP x, R_xlen_t n) {\n",
  "    PROTECT(x); x = Rf_xlengthgets(x, n); UNPROTECT(1); return x;\n}\n",
  "#define SETLENGTH(x, n) ((x) = shortened_copy((x), (n)))\n",
  "#define SET_TRUELENGTH(x, n) ((void) 0)\n")
no_setlength <- function(dir) {
  if (!r46) return()
  files <- list.files(file.path(dir, "src"), "\\.(c|cc|cpp)$", full.names = TRUE)
  calls <- files[vapply(files, function(f) any(grepl("SETLENGTH(", readLines(f), fixed = TRUE)), NA)]
  done <- vapply(calls, function(f)
    edit(dir, file.path("src", basename(f)), "(#include *[<\"]Rinternals\\.h[>\"][^\n]*\n)",
         paste0("\\1", shortened)), NA)
  if (length(done) && all(done))
    paste("SETLENGTH() replaced by a shortened copy in", paste(basename(calls), collapse = ", "))
}
# Debian repacks some sources without their minified scripts (its binary
# packages link them from its own packages instead): they are put back
# from what Debian serves, as its packaging does.
restore <- list(
  # bslib: Bootstrap 5's bundle, which Debian keeps in the debian/ part of
  # the source package (debian/missing_source, installed by its rules).
  bslib = function(dir, fetched) {
    js <- file.path(dir, "inst", "lib", "bs5", "dist", "js")
    debian <- list.files(fetched, "\\.debian\\.tar\\.xz$", full.names = TRUE)
    if (file.exists(file.path(js, "bootstrap.bundle.min.js")) || length(debian) != 1) return()
    utils::untar(debian, exdir = file.path(fetched, "debian-part"))
    found <- list.files(file.path(fetched, "debian-part", "debian", "missing_source", "bs5"),
                        "^bootstrap\\.bundle\\.min\\.js", full.names = TRUE)
    if (!length(found)) return()
    dir.create(js, recursive = TRUE, showWarnings = FALSE)
    file.copy(found, js)
    "Bootstrap 5's bundle from the debian/ part of its source package"
  },
  # jquerylib: jQuery 3 from Debian's libjs-jquery, under the name that
  # jquerylib gives it, as Debian's r-cran-jquerylib links it.
  jquerylib = function(dir, fetched) {
    code <- paste(unlist(lapply(list.files(file.path(dir, "R"), full.names = TRUE), readLines)),
                  collapse = "\n")
    version <- regmatches(code, regexpr("(?<=major_version == 3\\) return\\(\")[0-9.]+", code, perl = TRUE))
    from <- "/usr/share/javascript/jquery"
    lib <- file.path(dir, "inst", "lib", version)
    if (length(version) != 1 || file.exists(lib) || !file.exists(file.path(from, "jquery.min.js"))) return()
    dir.create(lib, recursive = TRUE)
    file.copy(file.path(from, c("jquery.js", "jquery.min.js", "jquery.min.map")),
              file.path(lib, paste0("jquery-", version, c(".js", ".min.js", ".min.map"))))
    paste0("jQuery ", version, " from Debian's libjs-jquery")
  })

adapt <- function(pkg, dir, fetched) {
  what <- c(if (!is.null(adaptations[[pkg]])) adaptations[[pkg]](dir), no_setlength(dir),
            if (!is.null(restore[[pkg]])) restore[[pkg]](dir, fetched))
  for (w in what) say(pkg, ": ", w)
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
