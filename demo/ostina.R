# A billion doubles, repeated from a pattern of ten: only the pattern is kept.
library(ostina)

before <- gc(reset = TRUE)["Vcells", "max used"]
x <- cyclo(as.double(1:10), times = 1e8)
length(x)
x[c(1, 2, 11, length(x))]
sum(x)
used <- gc()["Vcells", "max used"] - before
cat(sprintf("memory used to build and read it: %.1f KB (a plain vector: %.0f MB)\n",
            used * 8 / 1024, length(x) * 8 / 2^20))

# object.size() counts the full length of any ALTREP vector; what is really
# held is the pattern and the counts.
format(object.size(x), units = "auto")
if (requireNamespace("lobstr", quietly = TRUE)) print(lobstr::obj_size(x))
