#!/bin/sh
# make site: the package's website, built with pkgdown into docs/ (not
# committed), then every page opened in headless Chromium
# (tools/site-check.py): the home page, NEWS, every reference page and
# every article, failing on a console error, a missing image or a broken
# internal link; a screenshot of the home page is saved to site-home.png.
#
# pkgdown and what it needs are built from Debian's sources by the
# toolchain (OSTINA_R_SITE=1); on Debian as root Chromium is installed from
# Debian's archive when it is missing. The package is built and installed
# from a copy of the tree, so nothing is built in the sources.
#
# Environment:
#   CHROMIUM            the browser (default: chromium on PATH)
#   OSTINA_TEST_COUNTS  a file to which one line "N passed, N failed" is
#                       appended (a page a check)
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
R=$(OSTINA_R_SITE=1 sh "$top/tools/r-toolchain.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
say() { printf 'site: %s\n' "$*"; }

# Chromium, and clipboard.js (node-clipboard), which the site carries.
clipboard=/usr/share/nodejs/clipboard/dist/clipboard.js
if { [ -z "${CHROMIUM:-}" ] && ! command -v chromium >/dev/null 2>&1; } || [ ! -f "$clipboard" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    say "installing Chromium and node-clipboard from Debian's archive"
    { apt-get -q -o DPkg::Lock::Timeout=300 update &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=300 chromium node-clipboard; } >"$work/apt.log" 2>&1 || {
      tail -n 20 "$work/apt.log"
      say "FAIL (could not install Chromium and node-clipboard)"
      exit 1
    }
  fi
fi

# pkgdown's Bootstrap 5 template downloads a few scripts from a CDN into
# its cache; a file already in the cache is taken as it is. The cache is
# this run's own, filled with clipboard.js from Debian and stand-ins for
# the rest (tools/site-assets/README).
cache=$work/cache/R/pkgdown
assets=$top/tools/site-assets
mkdir -p "$cache/headroom/0.11.0" "$cache/bootstrap-toc/1.0.1" "$cache/clipboard.js/2.0.11" \
  "$cache/search/1.0.0"
cp "$assets/headroom.min.js" "$assets/jQuery.headroom.min.js" "$cache/headroom/0.11.0/"
cp "$assets/bootstrap-toc.min.js" "$cache/bootstrap-toc/1.0.1/"
cp "$assets/fuse.min.js" "$assets/autocomplete.jquery.min.js" "$assets/mark.min.js" \
  "$cache/search/1.0.0/"
if [ -f "$clipboard" ]; then
  cp "$clipboard" "$cache/clipboard.js/2.0.11/clipboard.min.js"
else
  say "FAIL (no $clipboard: install Debian's node-clipboard)"
  exit 1
fi

# A copy of what the sources hold, without what builds leave.
mkdir -p "$work/ostina" "$work/lib"
(cd "$top" && tar -cf - --exclude=./.git --exclude=./docs --exclude='*.o' --exclude='*.so' \
  --exclude='*.Rcheck' --exclude='*.tar.gz' --exclude=./site-home.png .) |
  (cd "$work/ostina" && tar -xf -)
MAKEFLAGS="-j$(nproc)" "$R" CMD INSTALL --no-test-load -l "$work/lib" "$work/ostina" >"$work/install.log" 2>&1 || {
  tail -n 30 "$work/install.log"
  say "FAIL (the package did not install)"
  exit 1
}

rm -rf "$top/docs"
# No network: pkgdown looks nothing up, and no repository is asked.
R_USER_CACHE_DIR="$work/cache" R_LIBS="$work/lib" "$R" --vanilla --slave -e '
  args <- commandArgs(TRUE)
  .libPaths(c(Sys.getenv("R_LIBS"), .libPaths()))
  options(repos = character(), pkgdown.internet = FALSE)
  pkgdown::build_site(args[1], install = FALSE, new_process = FALSE, preview = FALSE,
                      override = list(destination = args[2]))' \
  --args "$work/ostina" "$top/docs" || {
  say "FAIL (pkgdown could not build the site)"
  [ -z "${OSTINA_TEST_COUNTS:-}" ] || echo "0 passed, 1 failed" >>"$OSTINA_TEST_COUNTS"
  exit 1
}

status=0
python3 "$top/tools/site-check.py" "$top/docs" "$top/site-home.png" >"$work/check.log" 2>&1 || status=1
cat "$work/check.log"
last=$(grep -E '^site: [0-9]+ passed, [0-9]+ failed$' "$work/check.log" | tail -n 1 | sed 's/^site: //')
[ -n "$last" ] || { last="0 passed, 1 failed"; status=1; }
[ -z "${OSTINA_TEST_COUNTS:-}" ] || echo "$last" >>"$OSTINA_TEST_COUNTS"
[ "$status" = 0 ] && say "PASS ($last; docs/, site-home.png)" || say "FAIL ($last)"
exit "$status"
