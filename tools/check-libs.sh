#!/bin/sh
# Fails when a shared object of an R package, as the project's R finds it,
# links a libR.so other than that R's own: a package compiled for another R
# (Debian's binary packages link Debian's libR.so) brings a second R runtime
# into the process, whose symbols may then be called in place of the running
# R's.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
R=$(sh "$top/tools/r-toolchain.sh")
home=$("$R" --vanilla --slave -e 'cat(normalizePath(R.home()))')
libs=$("$R" --vanilla --slave -e 'p <- installed.packages()
  d <- file.path(p[, "LibPath"], rownames(p), "libs")
  cat(list.files(d, "\\.so$", full.names = TRUE, recursive = TRUE), sep = "\n")')
bad=0
for so in $libs; do
  # Each libR.so it needs, where the loader finds it ("not found" too).
  for found in $(ldd "$so" 2>/dev/null | awk '$1 ~ /^libR\.so/ { print ($3 == "" ? "not-found" : $3) }'); do
    case $(readlink -f "$found" 2>/dev/null || echo "$found") in
      "$home"/*) ;;
      *)
        echo "check-libs: $so links $found, not $home's" >&2
        bad=1
        ;;
    esac
  done
done
n=$(printf '%s\n' "$libs" | grep -c . || true)
if [ "$bad" = 0 ]; then
  echo "check-libs: OK ($n shared objects of $R's packages; none links another R's libR.so)"
else
  echo "check-libs: FAIL" >&2
  exit 1
fi
