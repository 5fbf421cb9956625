cyclo <- function(x, times = 1L, each = 1L) {
  .Call(make_cyclo, x, times, each)
}

cyclo_real <- function(x, times = 1L) {
  .Call(make_rep_real, x, times)
}
