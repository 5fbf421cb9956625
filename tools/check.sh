#!/bin/sh
# Build the package tarball and run R CMD check on it.  Fails on any error,
# warning or test failure, and on any note but the ones listed below.
#
# OSTINA_TEST_COUNTS, when set, names a file to which the test run appends
# one line "N passed, N failed" (read by .ci/run).
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
R=$(sh "$top/tools/r-toolchain.sh")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cd "$out"
"$R" CMD build --no-manual "$top"
tarball=$(ls ostina_*.tar.gz)

# No network here: skip the checks that need one.
status=0
_R_CHECK_CRAN_INCOMING_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE \
  "$R" CMD check --no-manual "$tarball" || status=$?

log=ostina.Rcheck/00check.log
for f in ostina.Rcheck/tests/testthat.Rout.fail; do
  [ -f "$f" ] && tail -n 60 "$f"
done
[ "$status" = 0 ] || {
  echo "check: R CMD check failed" >&2
  exit 1
}
if grep -E '\.\.\. (WARNING|ERROR|NOTE)$' "$log" >/dev/null; then
  echo "check: R CMD check reported problems:" >&2
  grep -E '\.\.\. (WARNING|ERROR|NOTE)$' "$log" >&2
  exit 1
fi
echo "check: OK"
