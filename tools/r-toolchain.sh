#!/bin/sh
# Make an R >= 4.3 available and print the path of its R executable as the
# last line of standard output; progress goes to standard error.
#
# The list class needs R_make_altlist_class, which arrived in R 4.3.
# Choice, first that works:
#   1. $R, if it names an R >= 4.3;
#   2. the R this script built earlier under $OSTINA_R_PREFIX (built again,
#      on Debian as root, when it has no working png());
#   3. R on PATH, if it is >= 4.3;
#   4. on Debian as root: build R from Debian 13's r-base source package into
#      $OSTINA_R_PREFIX, with PNG, JPEG, TIFF and cairo graphics (png(),
#      svg()) but no X11.
# Then, on Debian as root, the Debian packages the check and the bench need are
# installed if missing: r-cran-testthat, r-cran-lobstr, which the
# package suggests (R CMD check --as-cran requires suggested packages), and
# r-cran-bench, which `make bench` times and measures memory with.
# The R built here finds them in /usr/lib/R/site-library by itself; any
# other R needs R_LIBS_SITE to name that directory.
#
# Environment: R, OSTINA_R_PREFIX (default /opt/R/4.5.0),
# OSTINA_R_PACKAGES (Debian packages to install, space-separated).
set -eu

prefix=${OSTINA_R_PREFIX:-/opt/R/4.5.0}
debian_packages=${OSTINA_R_PACKAGES:-r-cran-testthat r-cran-lobstr r-cran-bench}
# The graphics libraries give the built R png(), jpeg(), tiff() and svg()
# through cairo, with no X11; with pango as well, cairo is png()'s default.
build_deps="gfortran libpcre2-dev liblzma-dev libbz2-dev zlib1g-dev libcurl4-openssl-dev dpkg-dev
  libpng-dev libjpeg-dev libtiff-dev libcairo2-dev libpango1.0-dev"

say() { printf 'r-toolchain: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 1
}

# True when $1 runs and reports a version >= 4.3.0.
r_ok() {
  [ -n "$1" ] && [ -x "$1" ] || return 1
  v=$("$1" --vanilla --slave -e 'cat(getRversion() >= "4.3.0")' 2>/dev/null) || return 1
  [ "$v" = TRUE ]
}

# True when $1's png() writes a file (a working device, not just the word in
# capabilities()).
png_ok() {
  v=$("$1" --vanilla --slave -e 'f <- tempfile(fileext = ".png")
    ok <- tryCatch({ png(f); plot.new(); dev.off(); file.exists(f) }, error = function(e) FALSE)
    cat(ok)' 2>/dev/null) || return 1
  [ "$v" = TRUE ]
}

is_debian_root() {
  [ -r /etc/debian_version ] && command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]
}

# The first main-archive URI of the machine's own apt configuration, so that
# the trixie source entry points wherever this machine already gets Debian.
debian_mirror() {
  {
    if [ -r /etc/apt/sources.list ]; then
      awk '$1 == "deb" && $0 !~ /security/ {
             for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
        /etc/apt/sources.list
    fi
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -r "$f" ] || continue
      awk 'BEGIN { RS = ""; FS = "\n" }
           /(^|\n)Suites:/ && $0 !~ /security/ && /\/debian\/?(\n|$| )/ {
             for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); print u[2]; exit } }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.list; do
      [ -r "$f" ] || continue
      awk '$1 == "deb" && $0 !~ /security/ && /\/debian\/? / {
             for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f"
    done
  } | head -n 1
}

build_r() {
  is_debian_root || die "no R >= 4.3 found. Install R 4.3 or later and set R=/path/to/R, or run this script as root on Debian to build one into $prefix."
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || die "no Debian archive found in /etc/apt; cannot fetch R's sources"

  say "installing build dependencies"
  apt-get -q update >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $build_deps >&2

  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A private apt state: the temporary deb-src entry never touches the
  # machine's own configuration or package lists.
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  printf 'deb-src %s trixie main\n' "$mirror" >"$work/sources.list"
  set -- -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
  say "fetching r-base sources (Debian trixie)"
  apt-get "$@" -q update >&2
  (cd "$work/src" && apt-get "$@" -q source r-base >&2)
  srcdir=$(find "$work/src" -maxdepth 1 -type d -name 'r-base-*' | head -n 1)
  [ -n "$srcdir" ] || die "apt-get source r-base produced no source tree"

  say "building R in $srcdir (a few minutes)"
  (
    cd "$srcdir"
    ./configure --prefix="$prefix" --enable-memory-profiling --without-recommended-packages \
      --without-x --disable-java --with-tcltk=no --with-cairo=yes --with-libpng=yes \
      --with-jpeglib=yes --with-libtiff=yes --disable-nls --with-readline=no >&2
    make -j"$(nproc)" >&2
    make install >&2
  ) || die "building R failed"
  # Debian's R packages live here: this R sees them after its own site
  # libraries, whatever R_LIBS_SITE says.
  echo 'R_LIBS_SITE=${R_LIBS_SITE}:/usr/lib/R/site-library' >"$prefix/lib/R/etc/Renviron.site"
}

# R CMD check analyses R code with codetools, a recommended package that an
# R built without them lacks. Debian's copy (pure R) sits in Debian's R's
# own library, which this R does not search: link it into this R's library.
ensure_codetools() {
  [ "$1" = "$prefix/bin/R" ] || return 0
  "$1" --slave -e 'quit(status = !requireNamespace("codetools", quietly = TRUE))' \
    >/dev/null 2>&1 && return
  is_debian_root || return 0
  debian=/usr/lib/R/library/codetools
  if [ ! -d "$debian" ]; then
    say "installing r-cran-codetools"
    apt-get -q update >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends r-cran-codetools >&2
  fi
  ln -sfn "$debian" "$prefix/lib/R/library/codetools"
}

choose_r() {
  if [ -n "${R:-}" ]; then
    r_ok "$R" && {
      echo "$R"
      return
    }
    say "ignoring R=$R: not an R >= 4.3"
  fi
  if r_ok "$prefix/bin/R"; then
    # An R this script built before it gained graphics is built again, once.
    if png_ok "$prefix/bin/R" || ! is_debian_root; then
      echo "$prefix/bin/R"
      return
    fi
    say "the R in $prefix cannot draw a PNG: building it again with graphics"
    build_r
    r_ok "$prefix/bin/R" || die "the R built in $prefix does not run"
    echo "$prefix/bin/R"
    return
  fi
  onpath=$(command -v R 2>/dev/null || true)
  r_ok "$onpath" && {
    echo "$onpath"
    return
  }
  build_r
  r_ok "$prefix/bin/R" || die "the R built in $prefix does not run"
  echo "$prefix/bin/R"
}

# Install the Debian R packages whose R package is not loadable yet.
ensure_packages() {
  r=$1
  missing=""
  for deb in $debian_packages; do
    pkg=${deb#r-cran-}
    "$r" --slave -e \
      "quit(status = !requireNamespace('$pkg', quietly = TRUE))" >/dev/null 2>&1 ||
      missing="$missing $deb"
  done
  [ -z "$missing" ] && return
  is_debian_root || die "R packages missing:$missing (install them for $r)"
  say "installing$missing"
  apt-get -q update >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >&2
}

r=$(choose_r)
ensure_packages "$r"
ensure_codetools "$r"
say "using $r ($("$r" --vanilla --slave -e 'cat(R.version.string)'))"
echo "$r"
