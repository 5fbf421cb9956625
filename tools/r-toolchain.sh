#!/bin/sh
# Make an R >= 4.3 available and print the path of its R executable as the
# last line of standard output; progress goes to standard error.
#
# The list class needs R_make_altlist_class, which arrived in R 4.3.
# Choice, first that works:
#   1. $R, if it names an R >= 4.3;
#   2. the R this script built earlier under $OSTINA_R_PREFIX (built again,
#      on Debian as root, when it has no working png(), or is an R-devel of
#      another revision than $OSTINA_R_SOURCES holds);
#   3. on Debian as root: build R $OSTINA_R_VERSION into $OSTINA_R_PREFIX,
#      as a shared library (libR.so), with PNG, JPEG, TIFF and cairo
#      graphics (png(), svg()) but no X11, from the orig tarball of Debian's
#      r-base source package (R's own release tarball) or, for R-devel and
#      R 4.3.0, which Debian's archive lacks, from R's source tree in
#      $OSTINA_R_SOURCES, checked against its SHA256SUMS;
#   4. R on PATH, if it is >= 4.3 (where this script cannot build one).
# Then the R packages that the check, the tests, the vignettes and the bench
# load, r-cran-testthat, r-cran-future, r-cran-future.apply,
# r-cran-codetools, r-cran-knitr and r-cran-rmarkdown ($OSTINA_R_PACKAGES),
# and with OSTINA_R_SITE=1 r-cran-pkgdown for make site, with all they
# depend on, are built from those Debian source packages by that R, into
# its own site library (tools/r-packages.R): a package compiled for
# Debian's R would bring Debian's libR.so into the process. pandoc, which
# rmarkdown runs to build the vignettes, comes from Debian's archive.
#
# Environment:
#   R                   an R to use as it is
#   OSTINA_R_VERSION    4.6.1 (the default), 4.5.0 (the previous release),
#                       devel (R-devel, in /opt/R/devel) or 4.3.0 (the oldest
#                       R the package supports)
#   OSTINA_R_PREFIX     where that R lives (default /opt/R/$OSTINA_R_VERSION)
#   OSTINA_R_PACKAGES   Debian source packages r-cran-NAME of the R packages
#                       NAME to provide (space-separated)
#   OSTINA_R_DEMO=1     the R alone: no packages (make demo needs none)
#   OSTINA_R_SITE=1     r-cran-pkgdown too (make site)
#   OSTINA_R_SOURCES    the directory of R source trees that Debian lacks,
#                       R-devel-rREV.tar.xz and R-4.3.0.tar.xz, with their
#                       SHA256SUMS (default: shared/r-sources beside the
#                       repository's top directory, as CI has it)
#
# With --sources it prints instead the path of R $OSTINA_R_VERSION's source
# tarball (make dropin runs R's own tests from it): for R-devel and R 4.3.0
# the one in $OSTINA_R_SOURCES; else the release tarball kept in
# $OSTINA_R_PREFIX/src by the build, fetched there first if it is not kept.
# With --deps it installs, when missing, what building any of these Rs and
# the R packages needs, and exits: CI runs it first, so that the builds it
# runs side by side never run apt-get, whose lock one of them would not get.
set -eu

version=${OSTINA_R_VERSION:-4.6.1}
prefix=${OSTINA_R_PREFIX:-/opt/R/$version}
debian_packages=${OSTINA_R_PACKAGES:-r-cran-testthat r-cran-future r-cran-future.apply r-cran-codetools
  r-cran-knitr r-cran-rmarkdown}
# pkgdown brings some thirty packages more (ragg, httr2, xml2, ...): only
# make site asks for it, so that make check stays lighter.
[ "${OSTINA_R_SITE:-}" = 1 ] && debian_packages="$debian_packages r-cran-pkgdown"
# The R package of r-cran-NAME is NAME (so for these).
packages=$(echo "$debian_packages" | sed 's/r-cran-//g')
here=$(cd "$(dirname "$0")" && pwd)
r_sources=${OSTINA_R_SOURCES:-$(dirname "$(dirname "$here")")/shared/r-sources}
# The graphics libraries give the built R png(), jpeg(), tiff() and svg()
# through cairo, with no X11; with pango as well, cairo is png()'s default.
build_deps="gfortran libpcre2-dev liblzma-dev libbz2-dev zlib1g-dev libcurl4-openssl-dev dpkg-dev
  libpng-dev libjpeg-dev libtiff-dev libcairo2-dev libpango1.0-dev xz-utils texinfo"
# (texinfo: R's source trees, unlike its release tarballs, have no built
# manuals.)
# What the R packages' sources need to build (fs: libuv, found by
# pkg-config; pkgdown's xml2, openssl, curl, and ragg with systemfonts and
# textshaping: libxml2, OpenSSL, libcurl, fontconfig, FreeType, HarfBuzz,
# FriBiDi and the image libraries), pandoc, which rmarkdown runs, jQuery
# (libjs-jquery), which Debian's jquerylib sources leave out, and qpdf,
# which R CMD check --as-cran before R 4.4 asks for once a package has
# vignettes.
package_deps="libuv1-dev pkg-config pandoc qpdf libjs-jquery libxml2-dev libssl-dev libfontconfig1-dev
  libfreetype-dev libharfbuzz-dev libfribidi-dev libpng-dev libtiff-dev libjpeg-dev libwebp-dev"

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
# the source entries point wherever this machine already gets Debian.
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

# A private apt state with deb-src entries for Debian unstable and Debian 13,
# newest first, in $1: the machine's own configuration and package lists are
# never touched. Sets apt_opts for apt-get and apt-cache.
private_apt() {
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || die "no Debian archive found in /etc/apt; cannot fetch sources"
  mkdir -p "$1/lists/partial" "$1/cache/archives/partial"
  printf 'deb-src %s sid main\ndeb-src %s trixie main\n' "$mirror" "$mirror" >"$1/sources.list"
  apt_opts="-o Dir::Etc::SourceList=$1/sources.list -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists=$1/lists -o Dir::Cache=$1/cache"
  # shellcheck disable=SC2086
  apt-get $apt_opts -q update >&2 || die "apt-get update of the source lists failed"
}

# Fetch R $version's release tarball, the orig tarball of r-base, into $1.
# Only that file is needed, and the archive does not always serve the Debian
# files beside it, so each Debian revision of $version is tried, newest
# first, until apt has fetched the orig tarball; its checksum is then
# checked against the index once more.
fetch_r_sources() {
  # shellcheck disable=SC2086
  revisions=$(apt-cache $apt_opts showsrc r-base | awk -v v="$version" '
    $1 == "Version:" && index($2, v "-") == 1 { print $2 }' | sort -urV)
  [ -n "$revisions" ] || die "Debian's archive lists no r-base $version source package (suites: sid, trixie)"
  for rev in $revisions; do
    say "fetching r-base $rev's orig tarball"
    rm -f "$1"/r-base_"$version".orig.tar.*
    # shellcheck disable=SC2086
    (cd "$1" && apt-get $apt_opts -q -d source "r-base=$rev" >&2) ||
      say "r-base $rev: not every file was served (the orig tarball alone is needed)"
    # shellcheck disable=SC2086
    line=$(apt-get $apt_opts --print-uris -q source "r-base=$rev" 2>/dev/null |
      awk -v f="r-base_$version.orig.tar" 'index($2, f) == 1')
    file=$(echo "$line" | awk '{ print $2 }')
    sum=$(echo "$line" | awk '{ sub(/^SHA256:/, "", $4); print $4 }')
    if [ -n "$file" ] && [ -f "$1/$file" ]; then
      echo "$sum  $1/$file" | sha256sum -c --quiet - >&2 ||
        die "$file: its checksum does not match Debian's index"
      tarball=$1/$file
      return
    fi
    say "r-base $rev: ${file:-the orig tarball} was not served"
  done
  die "no revision of r-base $version had its orig tarball (r-base_$version.orig.tar.*) served; tried: $(echo $revisions)"
}

# The newest R-devel source tree in $r_sources, if any.
newest_devel() {
  # shellcheck disable=SC2012
  ls -d "$r_sources"/R-devel-r*.tar.xz 2>/dev/null | sort -V | tail -n 1
}

# True when R $version comes from $r_sources, not from Debian's archive
# (R-devel, R 4.3.0, any other whose source tree is there).
from_shared() {
  [ "$version" = devel ] || [ "$version" = 4.3.0 ] || [ -f "$r_sources/R-$version.tar.xz" ]
}

# R $version's source tree in $r_sources (R-devel's newest revision there),
# checked against SHA256SUMS; sets tarball and its top directory, top.
shared_tarball() {
  if [ "$version" = devel ]; then
    tarball=$(newest_devel)
  else
    tarball=$r_sources/R-$version.tar.xz
  fi
  [ -f "$tarball" ] || die "R $version: no source tree in $r_sources (OSTINA_R_SOURCES names that directory)"
  top=$(basename "$tarball" .tar.xz)
  (cd "$r_sources" && awk -v f="$top.tar.xz" '$2 == f' SHA256SUMS | sha256sum -c --quiet -) >&2 ||
    die "$tarball: its checksum is not in, or does not match, $r_sources/SHA256SUMS"
}

# False for an R-devel built from another revision than the newest that
# $r_sources holds.
current() {
  [ "$version" = devel ] && is_debian_root && [ -n "$(newest_devel)" ] || return 0
  rev=$(basename "$(newest_devel)" .tar.xz)
  [ "R-devel-r$("$1" --vanilla --slave -e 'cat(R.version[["svn rev"]])')" = "$rev" ]
}

# Installs the Debian packages $1 that are missing (build dependencies).
install_deps() {
  # shellcheck disable=SC2086
  dpkg -s $1 >/dev/null 2>&1 && return
  say "installing build dependencies"
  apt-get -q update >&2
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $1 >&2 ||
    die "could not install $1"
}

build_r() {
  is_debian_root || die "no R >= 4.3 found. Install R 4.3 or later and set R=/path/to/R, or run this script as root on Debian to build R $version into $prefix."
  install_deps "$build_deps"

  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/src"
  if from_shared; then
    shared_tarball
  else
    private_apt "$work/apt"
    fetch_r_sources "$work/src"
    top=R-$version
  fi
  tar -xf "$tarball" -C "$work/src"
  srcdir=$work/src/$top
  [ -d "$srcdir" ] || die "$tarball holds no $top directory"

  say "building R $version in $srcdir (a few minutes)"
  rm -rf "$prefix"
  # As a shared library, as Debian builds R and as R-devel's tree was built:
  # packages then link libR.so, and make check-libs sees which one.
  (
    cd "$srcdir"
    ./configure --prefix="$prefix" --enable-R-shlib --enable-memory-profiling --without-recommended-packages \
      --without-x --disable-java --with-tcltk=no --with-cairo=yes --with-libpng=yes \
      --with-jpeglib=yes --with-libtiff=yes --disable-nls --with-readline=no >&2
    make -j"$(nproc)" >&2
    make install >&2
  ) || die "building R $version failed"
  from_shared || keep_sources "$tarball"
  rm -rf "$work"
  trap - EXIT
}

# R's release tarball is kept beside the R built from it, for its tests.
keep_sources() {
  mkdir -p "$prefix/src"
  cp "$1" "$prefix/src/"
}

# The kept tarball's path; fetched from Debian's archive when missing.
sources() {
  if from_shared; then
    shared_tarball
    echo "$tarball"
    return
  fi
  for f in "$prefix"/src/r-base_"$version".orig.tar.*; do
    [ -f "$f" ] && {
      echo "$f"
      return
    }
  done
  is_debian_root || die "R $version's release tarball is not in $prefix/src; run this script as root on Debian to fetch it there."
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  private_apt "$work/apt"
  fetch_r_sources "$work"
  keep_sources "$tarball"
  rm -rf "$work"
  trap - EXIT
  echo "$prefix/src/$(basename "$tarball")"
}

case ${1:-} in
  --sources)
    sources
    exit
    ;;
  --deps)
    is_debian_root || die "--deps installs Debian packages: run it as root on Debian"
    install_deps "$build_deps $package_deps"
    exit
    ;;
esac

choose_r() {
  if [ -n "${R:-}" ]; then
    r_ok "$R" && {
      echo "$R"
      return
    }
    say "ignoring R=$R: not an R >= 4.3"
  fi
  if r_ok "$prefix/bin/R"; then
    # An R-devel of another revision, or an R built without graphics, is
    # built again.
    if ! current "$prefix/bin/R"; then
      say "the R in $prefix is not $rev: building that"
    elif png_ok "$prefix/bin/R" || ! is_debian_root; then
      echo "$prefix/bin/R"
      return
    else
      say "the R in $prefix cannot draw a PNG: building it again with graphics"
    fi
  elif ! is_debian_root; then
    onpath=$(command -v R 2>/dev/null || true)
    r_ok "$onpath" && {
      echo "$onpath"
      return
    }
  fi
  build_r
  r_ok "$prefix/bin/R" || die "the R built in $prefix does not run"
  echo "$prefix/bin/R"
}

# Those of $packages that R $1 cannot load.
unloadable() {
  # shellcheck disable=SC2086
  "$1" --vanilla --slave -e 'p <- commandArgs(TRUE)
    cat(p[!vapply(p, requireNamespace, NA, quietly = TRUE)])' --args $packages
}

r=$(choose_r)
# An R that an earlier version of this script built read Debian's binary
# packages through Renviron.site; they link Debian's libR.so.
site="$prefix/lib/R/etc/Renviron.site"
if [ "$r" = "$prefix/bin/R" ] && grep -qs /usr/lib/R/site-library "$site"; then
  say "$site: no longer reading Debian's binary packages"
  rm -f "$site"
fi
if [ "${OSTINA_R_DEMO:-}" != 1 ]; then
  missing=$(unloadable "$r")
  if [ -n "$missing" ]; then
    is_debian_root || die "R packages missing for $r: $missing. Install them for that R, or run this script as root on Debian to build them from Debian's r-cran-* source packages."
    install_deps "$package_deps"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    private_apt "$work/apt"
    say "building R packages from Debian's sources: $missing (with what they need)"
    # shellcheck disable=SC2086
    "$r" --vanilla --slave -f "$here/r-packages.R" --args "$work" "$apt_opts" $missing >&2 ||
      die "building R packages failed"
    still=$(unloadable "$r")
    [ -z "$still" ] || die "built, but these R packages do not load in $r: $still"
  fi
  # The vignettes need pandoc (and the check qpdf) even where the packages
  # were built before they were among their dependencies.
  if ! command -v pandoc >/dev/null 2>&1 || ! command -v qpdf >/dev/null 2>&1; then
    is_debian_root || die "pandoc or qpdf is missing: install them (rmarkdown runs pandoc to build the vignettes; R CMD check runs qpdf)"
    install_deps "$package_deps"
  fi
fi
say "using $r ($("$r" --vanilla --slave -e 'cat(R.version.string)'))"
echo "$r"
