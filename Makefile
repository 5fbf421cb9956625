# make demo   install the package into R's library and run a short demo
# make check  build the tarball and run R CMD check on it, tests included
# make gctorture  the tests with the gctorture tests switched on
# make sanitize   the tests against a library built with ASan and UBSan
# make valgrind   the tests under valgrind's memcheck (slow; by hand)
# make bench      time the package against base R; writes bench/results.md
# make site       the website (pkgdown) into docs/, every page opened in
#                 headless Chromium; a screenshot in site-home.png
# make check-libs  no package shared object links another R's libR.so
# make dropin     R's own tests and base R's examples, with rep() answered
#                 by cyclo() and without, compared
# make portable   the views' platform layer alone, without R: Linux, POSIX
#                 (shm_open, macOS's rules), Windows under Wine, and the
#                 package's sources compiled for Windows
#
# Each first makes sure an R >= 4.3 is there (tools/r-toolchain.sh): R 4.6.1
# by default, R 4.5.0 with OSTINA_R_VERSION=4.5.0, R-devel with
# OSTINA_R_VERSION=devel, R 4.3.0 with OSTINA_R_VERSION=4.3.0.

.PHONY: demo check check-libs gctorture sanitize valgrind dropin portable bench site clean

# The demo loads no other package: the toolchain provides R alone.
demo:
	@R="$$(OSTINA_R_DEMO=1 sh tools/r-toolchain.sh)" && \
	"$$R" CMD INSTALL . && \
	"$$R" --no-echo --no-save -e 'demo("ostina", package = "ostina", ask = FALSE)'

check:
	@sh tools/check.sh

check-libs:
	@sh tools/check-libs.sh

gctorture sanitize valgrind dropin portable site:
	@sh tools/$@.sh

bench:
	@sh bench/run.sh

clean:
	rm -rf ostina_*.tar.gz ostina.Rcheck src/*.o src/*.so docs site-home.png
