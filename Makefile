# make demo   install the package into R's library and run a short demo
# make check  build the tarball and run R CMD check on it, tests included
#
# Both first make sure an R >= 4.3 is there (tools/r-toolchain.sh).

.PHONY: demo check clean

demo:
	@R="$$(sh tools/r-toolchain.sh)" && \
	"$$R" CMD INSTALL . && \
	"$$R" --no-echo --no-save -e 'demo("ostina", package = "ostina", ask = FALSE)'

check:
	@sh tools/check.sh

clean:
	rm -rf ostina_*.tar.gz ostina.Rcheck src/*.o src/*.so
