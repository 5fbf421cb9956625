#!/bin/sh
# R's own tests and the examples of base R's packages, run twice: as they
# are, and with base's rep(), rep.int() and rep_len() answered by cyclo()
# (tools/dropin-profile.R says how). The two runs' outputs are compared
# file by file, and what cyclo() did differently (the log of each routed
# R) is checked against tools/dropin-expected.txt. Ends with one line,
# "dropin: PASS (N calls answered in M files)" or "dropin: FAIL (...)".
#
# The tests are those that R's make check runs (tests/Makefile.common of
# R's sources: the specific tests, strict and sloppy, the time-zone test and
# the regression tests), less those that need the recommended packages or
# the network; they come from R's release tarball, which the toolchain
# keeps (tools/r-toolchain.sh --sources).
#
# Environment:
#   OSTINA_R_VERSION    the R to run on (tools/r-toolchain.sh)
#   DROPIN_JOBS         files run at once (default: the number of cores)
#   DROPIN_KEEP=DIR     keep both runs' outputs and logs in DIR
#   OSTINA_TEST_COUNTS  a file to which one line "N passed, N failed" is
#                       appended, one unit a compared file (.ci/run)
set -eu

# One file of one run, in a directory of its own (files are written
# there, and files run side by side): $2 the run, $3 the file. The runs'
# directories have names of one length (rep, cyc), as what a script
# prints of its paths is aligned on them; ../.. of a file's directory
# holds that run alone.
if [ "${1:-}" = --one ]; then
  mode=$2
  file=$3
  name=$(basename "$file" .R)
  case $mode in control) tag=rep ;; *) tag=cyc ;; esac
  dir=$DROPIN_OUT/$tag/runs/$name
  rm -rf "$dir"
  mkdir -p "$dir/tmp"
  cd "$dir"
  case $name in
    *-Ex) set -- LANGUAGE=C LC_TIME=C ;; # as R's test-Examples runs them
    reg-encodings | reg-plot-latin1) set -- LANGUAGE=en ;; # R2: no LC_ALL=C
    *) set -- LANGUAGE=en LC_ALL=C R_DEFAULT_PACKAGES= ;;
  esac
  begin=$(date +%s.%N)
  status=0
  env "$@" R_LIBS_USER=NULL SRCDIR="$DROPIN_TESTS" TMPDIR="$dir/tmp" R_ENABLE_JIT=0 \
    R_PROFILE="$DROPIN_PROFILE" DROPIN_MODE="$mode" DROPIN_LOG="$dir/log" \
    "$R" --no-save --no-restore --no-init-file --no-environ <"$file" >"$dir/out" 2>&1 ||
    status=$?
  end=$(date +%s.%N)
  echo "$status $begin $end" >"$dir/status"
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lane.sh"
expected=$here/dropin-expected.txt
# The toolchain's name of this R: its version, or devel for R-devel.
version=$("$R" --vanilla --slave -e 'cat(if (grepl("^Under development", R.version$status)) "devel" else format(getRversion()))')
tarball=$(OSTINA_R_VERSION=$version sh "$here/r-toolchain.sh" --sources) || exit 1
# Its top directory: R-VERSION, or R-devel-rREV for R-devel's source tree.
case $version in
  devel) tree=$(basename "$tarball" .tar.xz) ;;
  *) tree=R-$version ;;
esac
jobs=${DROPIN_JOBS:-$(nproc)}

# The normaliser first, over fixed outputs of every day and across midnight.
"$R" --vanilla --slave --file="$here/dropin-normalise-test.R" || exit 1

lane_install
tar -xf "$tarball" -C "$work" "$tree/tests"
tests=$work/$tree/tests

# The specific tests (test-src-strict-1, test-src-sloppy-a, timezone.R)
# and the regression tests (test-src-reg-1, test-src-reg-enc,
# reg-plot-latin1.R: test-src-reg3 without the recommended packages).
files="eval-etc.R simple-true.R arith-true.R arith.R lm-tests.R ok-errors.R
  method-dispatch.R any-all.R structure.R d-p-q-r-tests.R
  complex.R print-tests.R lapack.R datasets.R datetime.R iec60559.R timezone.R
  array-subset.R classes-methods.R reg-tests-1a.R reg-tests-1b.R reg-tests-1c.R
  reg-tests-1d.R reg-tests-1e.R reg-tests-2.R reg-examples1.R reg-examples2.R
  reg-packages.R p-qbeta-strict-tst.R d-p-q-r-tst-2.R r-strict-tst.R reg-IO.R
  reg-IO2.R reg-plot.R reg-S4.R reg-S4-examples.R reg-BLAS.R reg-encodings.R
  reg-plot-latin1.R"
list=$work/files
: >"$list"
for f in $files; do
  [ -f "$tests/$f" ] || {
    echo "dropin: FAIL (R $version's tests have no $f)"
    exit 1
  }
  echo "$tests/$f" >>"$list"
done
# The examples, one file a package, as R's test-Examples makes them
# (tools:::.createExdotR; \donttest parts commented out).
mkdir -p "$work/examples"
(cd "$work/examples" && "$R" --vanilla --slave -e '
  for (p in commandArgs(TRUE))
    tools:::.createExdotR(p, system.file(package = p), silent = TRUE, commentDonttest = TRUE)' \
  --args base stats utils graphics grDevices grid methods tools splines stats4 datasets parallel)
ls "$work"/examples/*-Ex.R >>"$list"
nfiles=$(wc -l <"$list")

export R DROPIN_OUT="$work" DROPIN_TESTS="$tests" DROPIN_PROFILE="$here/dropin-profile.R"
export DROPIN_LIB="$lib"
# The longest files first, so that they do not end the run alone.
sorted=$(xargs ls -S <"$list")
for mode in control routed; do
  start=$(date +%s.%N)
  echo "$sorted" | xargs -P "$jobs" -I{} sh "$here/dropin.sh" --one "$mode" {}
  end=$(date +%s.%N)
  echo "$start $end" >"$work/$mode.time"
  echo "dropin: $mode run of $nfiles files done in $(echo "$start $end" | awk '{ printf "%.0f", $2 - $1 }') s on $jobs jobs" >&2
done

# A file whose runs did not all see one day (a run across midnight) prints
# other dates in each (Sys.Date(), file times): both runs of it again.
days_of() {
  name=$(basename "$1" .R)
  for tag in rep cyc; do
    read -r _ begin end <"$work/$tag/runs/$name/status"
    date -d "@${begin%.*}" +%F
    date -d "@${end%.*}" +%F
  done | sort -u | wc -l
}
for _ in 1 2 3; do
  again=$(for f in $sorted; do [ "$(days_of "$f")" -eq 1 ] || echo "$f"; done)
  [ -n "$again" ] || break
  echo "dropin: $(echo "$again" | wc -l) files ran across midnight; both runs of them again" >&2
  for mode in control routed; do
    echo "$again" | xargs -P "$jobs" -I{} sh "$here/dropin.sh" --one "$mode" {}
  done
done

status=0
"$R" --vanilla --slave --file="$here/dropin-compare.R" --args "$work" "$expected" "$list" ||
  status=$?
if [ -n "${DROPIN_KEEP:-}" ]; then
  mkdir -p "$DROPIN_KEEP"
  cp -r "$work/rep" "$work/cyc" "$work"/*.time "$DROPIN_KEEP/"
fi
exit "$status"
