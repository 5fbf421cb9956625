#!/bin/sh
# Fails when a shared object of an R package, as the project's R finds it,
# links a libR.so other than that R's own: a package compiled for another R
# (Debian's binary packages link Debian's libR.so) brings a second R runtime
# into the process, whose symbols may then be called in place of the running
# R's.
#
# Each libR.so is resolved as R resolves it: with the library path that
# R CMD sets (R's own lib directory first, etc/ldpaths), not the caller's.
# Without it, a package of an R built as a shared library (--enable-R-shlib),
# which links libR.so by name, would be resolved to whatever libR.so the
# loader finds first, /usr/lib's where Debian's R is installed.
#
# A self-test runs first, on a fixture of fake libR.so files in a temporary
# directory: the right libR.so passes only when R's lib directory comes
# first, and one the loader is pinned to elsewhere (an rpath), or one an R
# without libR.so has to find elsewhere, fails. --self-test runs it alone.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

# Each libR.so that shared object $1 needs, where the loader finds it with
# library path $2 ("not-found" where it finds none), one a line.
libr_links() {
  LD_LIBRARY_PATH=$2 ldd "$1" 2>/dev/null |
    awk '$1 ~ /^libR\.so/ { print ($3 ~ /^\// ? $3 : "not-found") }'
}

# True when every libR.so that the shared objects $3... link resolves, with
# library path $2, into R home $1; else names each that does not.
links_ok() {
  home=$1 path=$2
  shift 2
  ok=0
  for so in "$@"; do
    for found in $(libr_links "$so" "$path"); do
      case $(readlink -f "$found" 2>/dev/null || echo "$found") in
        "$home"/*) ;;
        *)
          echo "check-libs: $so links $found, not $home's" >&2
          ok=1
          ;;
      esac
    done
  done
  return "$ok"
}

# links_ok on a fixture, each case against what it must give.
self_test() {
  t=$(readlink -f "$(mktemp -d)")
  trap 'rm -rf "$t"' EXIT
  mkdir -p "$t/R/lib" "$t/other" "$t/static/lib"
  echo 'int Rf_fake(void) { return 0; }' >"$t/r.c"
  echo 'int Rf_fake(void); int f(void) { return Rf_fake(); }' >"$t/p.c"
  for d in R/lib other; do
    ${CC:-cc} -shared -fPIC -Wl,-soname,libR.so -o "$t/$d/libR.so" "$t/r.c"
  done
  # A package of a shared-library R: libR.so by name.
  ${CC:-cc} -shared -fPIC -o "$t/plain.so" "$t/p.c" -L"$t/R/lib" -lR
  # One pinned to the other R's libR.so by an rpath, searched before
  # LD_LIBRARY_PATH.
  ${CC:-cc} -shared -fPIC -o "$t/pinned.so" "$t/p.c" -L"$t/other" -lR \
    -Wl,--disable-new-dtags,-rpath,"$t/other"
  # $t/other stands for /usr/lib: on the loader's path, found first unless
  # R's lib directory comes before it. $t/static is an R without libR.so.
  failed=0
  while read -r want home path so; do
    got=pass
    links_ok "$t/$home" "$path" "$t/$so" 2>/dev/null || got=fail
    [ "$got" = "$want" ] || {
      echo "check-libs: self-test: $so with R home $home and path $path: $got, not $want" >&2
      failed=1
    }
  done <<EOF
pass R $t/R/lib:$t/other plain.so
fail R $t/other plain.so
fail R $t/R/lib:$t/other pinned.so
fail static $t/static/lib:$t/other plain.so
EOF
  rm -rf "$t"
  trap - EXIT
  [ "$failed" = 0 ] || {
    echo "check-libs: FAIL (self-test)" >&2
    exit 1
  }
}

self_test
if [ "${1:-}" = --self-test ]; then
  echo "check-libs: self-test OK"
  exit
fi

R=$(sh "$top/tools/r-toolchain.sh")
home=$("$R" --vanilla --slave -e 'cat(normalizePath(R.home()))')
# shellcheck disable=SC2016
path=$("$R" CMD sh -c 'printf "%s" "$LD_LIBRARY_PATH"')
libs=$("$R" --vanilla --slave -e 'p <- installed.packages()
  d <- file.path(p[, "LibPath"], rownames(p), "libs")
  cat(list.files(d, "\\.so$", full.names = TRUE, recursive = TRUE), sep = "\n")')
n=$(printf '%s\n' "$libs" | grep -c . || true)
# shellcheck disable=SC2086
if links_ok "$home" "$path" $libs; then
  echo "check-libs: OK ($n shared objects of $R's packages; none links another R's libR.so)"
else
  echo "check-libs: FAIL" >&2
  exit 1
fi
