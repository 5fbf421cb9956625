#!/bin/sh
# The test suite against the library built with AddressSanitizer and
# UndefinedBehaviorSanitizer.  R itself is not built with them, so the
# sanitizer runtime is preloaded into the R that runs the tests.  Any report
# fails the lane: ASan stops at its first error, UBSan is made to.
set -eu
. "$(dirname "$0")/lane.sh"

asan=$(gcc -print-file-name=libasan.so)
if [ ! -e "$asan" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  apt-get -q update >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    libasan8 libubsan1 >&2
fi
[ -e "$asan" ] || {
  echo "sanitize: gcc has no libasan.so ($asan)" >&2
  exit 1
}

flags="-g -O1 -fsanitize=address,undefined -fno-omit-frame-pointer"
printf 'CFLAGS = %s\nCXXFLAGS = %s\nCXX17FLAGS = %s\nLDFLAGS = -fsanitize=address,undefined\n' \
  "$flags" "$flags" "$flags" >"$work/Makevars"
lane_install "$work/Makevars"
# The library must really be instrumented, or a clean run proves nothing.
nm -D "$lib/ostina/libs/ostina.so" | grep -q __asan_ || {
  echo "sanitize: FAIL (library not built with the sanitizers)" >&2
  exit 1
}

log=$work/tests.log
status=0
lane_tests env LD_PRELOAD="$asan" \
  ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 >"$log" 2>&1 || status=$?
cat "$log"
reports=$(grep -cE 'ERROR: AddressSanitizer|runtime error:' "$log" || true)
if [ "$status" = 0 ] && [ "$reports" = 0 ]; then
  echo "sanitize: PASS (0 sanitizer reports)"
else
  echo "sanitize: FAIL (exit status $status, $reports sanitizer reports)" >&2
  exit 1
fi
