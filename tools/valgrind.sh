#!/bin/sh
# The test suite under valgrind's memcheck.  Passes when the tests pass and
# memcheck reports no error.  Leaks are not checked: R itself holds memory
# until exit.  Slow (some minutes): run by hand.
set -eu
. "$(dirname "$0")/lane.sh"
command -v valgrind >/dev/null || {
  echo "valgrind: FAIL (valgrind is not installed)" >&2
  exit 1
}
# Unoptimised, so that a report points at the right line.
printf 'CXX17FLAGS = -g -O0\n' >"$work/Makevars"
lane_install "$work/Makevars"

log=$work/valgrind.log
status=0
(cd "$tests" && R_LIBS="$lib" "$R" -d valgrind \
  --debugger-args="--tool=memcheck --leak-check=no --track-origins=yes --log-file=$log" \
  --no-echo --no-save --no-restore -f testthat.R) || status=$?
summary=$(grep 'ERROR SUMMARY' "$log" | tail -n 1)
errors=$(echo "$summary" | sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p')
[ "${errors:-x}" = 0 ] || head -n 200 "$log" >&2 || true
echo "valgrind: $summary"
if [ "$status" = 0 ] && [ "${errors:-x}" = 0 ]; then
  echo "valgrind: PASS (0 errors)"
else
  echo "valgrind: FAIL (exit status $status, ${errors:-no} errors)" >&2
  exit 1
fi
