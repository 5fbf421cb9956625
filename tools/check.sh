#!/bin/sh
# Build the package tarball and run R CMD check --as-cran on it.  Fails on
# any error, warning or note.  Without a network --as-cran cannot verify the
# current time for its future-timestamp check: _R_CHECK_SYSTEM_CLOCK_=false
# (R 4.3 and later) compares file times with the local clock instead, and
# the note that the remote check cannot be made, in either R's wording, is
# let through should an R still give it.
#
# OSTINA_R_VERSION picks the R (tools/r-toolchain.sh).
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

# No network here: no incoming checks, and no repositories to look
# dependencies up in.
echo 'options(repos = character())' >norepos.R
status=0
# NOT_CRAN: the tests CRAN's machines skip (50 large views at once, which
# reserve 8 GB of address space) run here.
NOT_CRAN=true _R_CHECK_CRAN_INCOMING_=false _R_CHECK_SYSTEM_CLOCK_=false R_PROFILE_USER="$out/norepos.R" \
  "$R" CMD check --as-cran --no-manual "$tarball" || status=$?

log=ostina.Rcheck/00check.log
for f in ostina.Rcheck/tests/testthat.Rout.fail; do
  [ -f "$f" ] && tail -n 60 "$f"
done

# Each "* checking ..." entry of the log, with its detail lines, is one
# block; a block is a problem when its result is ERROR, WARNING or NOTE.
problems=$(awk '
  function flush() {
    if (block != "" && bad && block !~ /^\* checking for future file timestamps \.\.\. NOTE\n[Uu]nable to verify current time/)
      print block
    block = ""; bad = 0
  }
  /^\* / { flush(); block = $0; bad = ($0 ~ / (ERROR|WARNING|NOTE)$/); next }
  /^Status:/ { flush(); next }
  block != "" { block = block "\n" $0; if ($0 ~ /^ ?(\[[^]]*\] )?(ERROR|WARNING|NOTE)$/) bad = 1 }
  END { flush() }
' "$log")

if [ "$status" != 0 ] || [ -n "$problems" ]; then
  echo "check: R CMD check reported problems:" >&2
  [ -n "$problems" ] && printf '%s\n' "$problems" >&2
  grep '^Status:' "$log" >&2 || true
  exit 1
fi
echo "check: OK ($(grep "^Status:" "$log"))"
