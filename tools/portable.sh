#!/bin/sh
# The views' platform layer alone, without R (tools/portable/test.cpp), as
# far as this machine runs it: the Linux layer, the POSIX one with
# shm_open() and with macOS's rules kept by a shim over Linux's calls
# (tools/portable/macos_rules.h: shm refused privately and sized once,
# 16 kB pages, MAP_NORESERVE ignored), the stub, and the Windows one
# cross-compiled with mingw-w64 and run under Wine; then every source of
# the package compiled for Windows against R's headers, with -Wall -Wextra
# and no warning. Ends with one line, "portable: PASS (...)" or
# "portable: FAIL (...)".
#
# On Debian as root it installs mingw-w64 and Wine from Debian's archive
# when they are missing. Wine runs in a prefix of its own, deleted after.
#
# Environment:
#   PORTABLE_N          doubles in the view of the native runs (1e9)
#   PORTABLE_WINE_N     the same under Wine (1e8)
#   OSTINA_TEST_COUNTS  a file to which one line "N passed, N failed" is
#                       appended (a check a case, a source a check)
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
n=${PORTABLE_N:-1e9}
wine_n=${PORTABLE_WINE_N:-1e8}
work=$(mktemp -d)
wineserver=
cleanup() {
  [ -n "$wineserver" ] && WINEPREFIX="$work/wine" "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

say() { printf 'portable: %s\n' "$*"; }
start=$(date +%s)
elapsed() { echo "$(($(date +%s) - start)) s"; }

# The posix thread model: the win32 one has no std::thread (threads.cpp).
mingw=x86_64-w64-mingw32-g++-posix
find_wine() {
  for w in wine64 /usr/lib/wine/wine64 wine; do
    command -v "$w" 2>/dev/null && return
  done
}
if ! command -v "$mingw" >/dev/null 2>&1 || [ -z "$(find_wine)" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    say "installing mingw-w64 and Wine from Debian's archive"
    apt-get -q -o DPkg::Lock::Timeout=300 update >"$work/apt.log" 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=300 g++-mingw-w64-x86-64-posix wine64 >>"$work/apt.log" 2>&1 ||
      {
        tail -n 20 "$work/apt.log"
        say "FAIL (could not install mingw-w64 and Wine)"
        exit 1
      }
    say "installed after $(elapsed)"
  fi
fi

passed=0
failed=0
ran=
fail() {
  failed=$((failed + 1))
  say "FAILED: $*"
}

# The last line of a test's log, "NAME: N passed, N failed", counted; a log
# without one (a crash) counts one failure. Its figures and failures are
# shown, and the whole log when anything failed.
count() {
  name=$1
  log=$2
  grep -v '^ok: ' "$log" | sed "s/^/  $name | /"
  last=$(grep -E "^$name: [0-9]+ passed, [0-9]+ failed$" "$log" | tail -n 1)
  if [ -z "$last" ]; then
    fail "$name ended before its count"
    tail -n 20 "$log"
    return
  fi
  p=$(echo "$last" | awk '{ print $2 }')
  f=$(echo "$last" | awk '{ print $4 }')
  passed=$((passed + p))
  failed=$((failed + f))
  ran="$ran${ran:+; }$3"
}

flags="-std=c++17 -O2 -Wall -Wextra -Werror -I$top/src"
# The test and the layer's sources, built with the defines given; with
# macOS's rules, the layer's sources alone through the shim of
# tools/portable/macos_rules.h, which the test links.
layer() {
  name=$1
  shift
  shim=
  extra=
  if [ "$name" = macos-rules ]; then
    shim="-include $top/tools/portable/macos_rules.h"
    extra="$top/tools/portable/macos_rules.cpp"
  fi
  mkdir -p "$work/obj-$name"
  for f in "$top"/src/os_*.cpp; do
    # shellcheck disable=SC2086
    g++ $flags "$@" $shim -c "$f" -o "$work/obj-$name/$(basename "$f" .cpp).o" || return 1
  done
  # shellcheck disable=SC2086
  g++ $flags "$@" "$top/tools/portable/test.cpp" $extra "$work/obj-$name"/*.o -o "$work/$name"
}

# Native: the Linux layer, the POSIX one twice, the stub.
for build in "linux:" "posix:-DOSTINA_OS_POSIX" \
  "macos-rules:-DOSTINA_OS_POSIX -DPORTABLE_MACOS_RULES" "stub:-DOSTINA_OS_NONE"; do
  name=${build%%:*}
  define=${build#*:}
  # shellcheck disable=SC2086
  if ! layer "$name" $define; then
    fail "$name: the test did not build"
    continue
  fi
  mkdir -p "$work/tmp-$name"
  TMPDIR="$work/tmp-$name" "$work/$name" "$n" "$name" >"$work/$name.log" 2>&1 || true
  case $name in
    linux) what="the Linux layer" ;;
    posix) what="the POSIX layer with shm_open()" ;;
    macos-rules) what="the POSIX layer with macOS's rules" ;;
    stub) what="the stub" ;;
  esac
  count "$name" "$work/$name.log" "$what"
done
say "native layers done after $(elapsed)"

# Windows: the test under Wine, which makes a prefix on its first run.
wine=$(find_wine || true)
# shellcheck disable=SC2086
if ! command -v "$mingw" >/dev/null 2>&1; then
  fail "no $mingw: the Windows layer was not built"
elif [ -z "$wine" ]; then
  fail "no Wine: the Windows layer was not run"
elif ! $mingw $flags -static "$top/tools/portable/test.cpp" "$top"/src/os_*.cpp \
  -o "$work/windows.exe" -lpsapi; then
  fail "windows: the test did not build"
else
  wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY || true
  version=$("$wine" --version 2>/dev/null || echo "Wine")
  if ! timeout 300 "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
    tail -n 20 "$work/wineboot.log"
    fail "Wine cannot start here ($version: wineboot failed or took over 300 s)"
  else
    # Wine's C runtime ends lines with CR LF.
    timeout 900 "$wine" "$work/windows.exe" "$wine_n" windows 2>"$work/wine.err" |
      tr -d '\r' >"$work/windows.log" || true
    skipped=$(sed -n 's/^windows: placeholders unavailable (\(.*\)): skipped$/\1/p' \
      "$work/windows.log")
    what="the Windows layer under $version"
    [ -n "$skipped" ] && what="$what over the fallback, placeholders skipped: $skipped"
    count windows "$work/windows.log" "$what"
    grep -q '^windows: [0-9]* passed' "$work/windows.log" || tail -n 20 "$work/wine.err"
  fi
  unset WINEPREFIX
fi
say "Windows layer done after $(elapsed)"

# Every source of the package compiled for Windows, against R's headers
# with the Rconfig.h of R's Windows build (from R's release tarball, kept
# by the toolchain): the installed one is Linux's.
R=$(sh "$top/tools/r-toolchain.sh" 2>/dev/null | tail -n 1) || R=
include=
[ -n "$R" ] && include=$("$R" --vanilla --slave -e 'cat(R.home("include"))' 2>/dev/null) || true
sources=$(sh "$top/tools/r-toolchain.sh" --sources 2>/dev/null) || sources=
if ! command -v "$mingw" >/dev/null 2>&1 || [ -z "$include" ] || [ -z "$sources" ]; then
  fail "the Windows compile needs $mingw, R's headers and R's release tarball"
else
  mkdir -p "$work/windows-include"
  tar -xf "$sources" -O --wildcards '*/src/gnuwin32/fixed/h/Rconfig.h' \
    >"$work/windows-include/Rconfig.h" 2>/dev/null || true
  cxx="$mingw -std=c++17 -O2 -Wall -Wextra -pthread -DNDEBUG -I$work/windows-include -I$include"
  # The Windows Rconfig.h is the one R.h reads (it defines no HAVE_ALLOCA_H).
  if [ ! -s "$work/windows-include/Rconfig.h" ] ||
    echo '#include <R.h>' | $cxx -x c++ -E -dM - 2>/dev/null | grep -q 'define HAVE_ALLOCA_H'; then
    fail "R's Windows Rconfig.h was not found in $sources"
  else
    files=0
    for f in "$top"/src/*.cpp; do
      files=$((files + 1))
      if $cxx -c "$f" -o "$work/source.o" >"$work/compile.log" 2>&1 &&
        [ ! -s "$work/compile.log" ]; then
        passed=$((passed + 1))
      else
        cat "$work/compile.log"
        fail "$(basename "$f"): compiled for Windows with a warning or an error"
      fi
    done
    ran="$ran; $files sources compiled for Windows ($mingw, -Wall -Wextra)"
  fi
fi
say "done after $(elapsed)"

[ -n "${OSTINA_TEST_COUNTS:-}" ] && echo "$passed passed, $failed failed" >>"$OSTINA_TEST_COUNTS"
if [ "$failed" = 0 ]; then
  say "PASS ($passed checks: $ran)"
else
  say "FAIL ($failed of $((passed + failed)) checks failed; ran: $ran)"
  exit 1
fi
