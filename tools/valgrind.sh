#!/bin/sh
# The test suite under valgrind's memcheck, one R process per test file, side
# by side.  Passes when every file's tests pass and memcheck counts no error
# in any of them.  Leaks are not checked: R itself holds memory until it
# exits.  Slow (the slowest file sets the pace): run by hand.
set -eu
. "$(dirname "$0")/lane.sh"
command -v valgrind >/dev/null || {
  echo "valgrind: FAIL (valgrind is not installed)" >&2
  exit 1
}
# Unoptimised, so that a report points at the right line.
printf 'CXX17FLAGS = -g -O0\n' >"$work/Makevars"
lane_install "$work/Makevars"

cat >"$work/one.R" <<'EOF'
library(testthat)
res <- as.data.frame(test_file(commandArgs(TRUE)[1], package = "ostina",
  load_package = "installed", reporter = "summary", stop_on_failure = FALSE))
quit(status = as.integer(sum(res$failed) + sum(res$error) > 0))
EOF
export R lib work
ls "$tests"/testthat/test-*.R | xargs -P "$(nproc)" -I{} sh -c '
  name=$(basename "$1" .R)
  OSTINA_VALGRIND=true R_LIBS=$lib "$R" -d valgrind --debugger-args="--leak-check=no --log-file=$work/$name.vg" \
    --no-echo --no-save --no-restore -f "$work/one.R" --args "$1" >"$work/$name.out" 2>&1 ||
    echo "$name" >>"$work/failed"' sh {}

total=0
for log in "$work"/*.vg; do
  name=$(basename "$log" .vg)
  n=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -n 1)
  echo "valgrind: $name: ${n:-no summary} errors"
  [ "${n:-x}" = 0 ] || head -n 80 "$log" >&2
  total=$((total + ${n:-1}))
done
if [ -s "$work/failed" ]; then
  for name in $(cat "$work/failed"); do tail -n 40 "$work/$name.out" >&2; done
  echo "valgrind: FAIL ($total errors; tests failed in: $(tr '\n' ' ' <"$work/failed"))" >&2
  exit 1
fi
if [ "$total" = 0 ]; then
  echo "valgrind: PASS (ERROR SUMMARY: 0 errors in every test file)"
else
  echo "valgrind: FAIL ($total errors)" >&2
  exit 1
fi
