# Shared by the test lanes (sourced, not run): builds the package tarball in a
# temporary directory and installs it into a private library there, so that
# the source tree is never built in.  Sets R, work, lib and tests.
#
# lane_install [MAKEVARS]   build, unpack and install, with MAKEVARS (a file)
#                           as the user Makevars when given
# lane_tests CMD...         run tests/testthat.R as CMD... R ..., in the
#                           unpacked tests directory; OSTINA_TEST_COUNTS, when
#                           set, gets the run's line of counts
top=$(cd "$(dirname "$0")/.." && pwd)
R=$(sh "$top/tools/r-toolchain.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lib=$work/lib
tests=$work/ostina/tests

lane_install() {
  (cd "$work" && "$R" CMD build --no-manual "$top" >&2)
  tar -xzf "$work"/ostina_*.tar.gz -C "$work"
  mkdir -p "$lib"
  if [ $# -gt 0 ]; then
    R_MAKEVARS_USER=$1 "$R" CMD INSTALL --no-test-load -l "$lib" "$work"/ostina_*.tar.gz >&2
  else
    "$R" CMD INSTALL -l "$lib" "$work"/ostina_*.tar.gz >&2
  fi
}

lane_tests() {
  (cd "$tests" && R_LIBS="$lib" "$@" "$R" --no-echo --no-save --no-restore -f testthat.R)
}
