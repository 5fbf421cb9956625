#!/bin/sh
# The test suite with the gctorture tests switched on: every allocation in
# them collects garbage, so an unprotected object is caught where it is lost.
set -eu
. "$(dirname "$0")/lane.sh"
lane_install
if lane_tests env OSTINA_GCTORTURE=true; then
  echo "gctorture: PASS"
else
  echo "gctorture: FAIL" >&2
  exit 1
fi
