#!/bin/sh
# Install the working tree into a private library, then run bench/bench.R:
# the tables go to standard output and to bench/results.md, the picture to
# bench/everyday.png, and a line per row to standard error as it is measured.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
R=$(sh "$top/tools/r-toolchain.sh")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Build from a copy, so no build products land in the tree.
mkdir "$tmp/ostina" "$tmp/lib"
(cd "$top" && tar cf - --exclude=.git --exclude='*.o' --exclude='*.so' \
  --exclude='*.Rcheck' --exclude='*.tar.gz' .) | (cd "$tmp/ostina" && tar xf -)
"$R" CMD INSTALL -l "$tmp/lib" "$tmp/ostina" >"$tmp/install.log" 2>&1 || {
  cat "$tmp/install.log" >&2
  exit 1
}
OSTINA_LIB="$tmp/lib" OSTINA_BENCH="$top/bench" "$R" --no-echo --no-save -f "$top/bench/bench.R" \
  --args "${1:-$top/bench/results.md}"
