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

# What the object holds: its pattern and counts, in a few hundred bytes.
# (object.size() counts the full length of any ALTREP vector.)
str(cyclo_info(x))
format(object.size(x), units = "auto")

# It is identical() to what rep() gives, here for a smaller one.
identical(cyclo(c(a = 1L, b = 2L), times = 3, each = 2), rep(c(a = 1L, b = 2L), times = 3, each = 2))
