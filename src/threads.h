// Threads (threads.cpp) for large fills.
#ifndef OSTINA_THREADS_H
#define OSTINA_THREADS_H

#include "cyclo.h"

// Threads (threads.cpp). The thread count for a fill writing `bytes`: 1 for
// a small one, else up to options(ostina.threads) (default half the cores),
// at most 2 under R CMD check and at most OMP_THREAD_LIMIT. run_blocks calls
// fn(ctx, from, len) over [0, n) in contiguous blocks of whole grains,
// handed out to the threads one at a time; fn must not call R.
using cyclo_block_fn = void (*)(void *ctx, R_xlen_t from, R_xlen_t len);
int cyclo_thread_limit();
int cyclo_threads_for(double bytes);
void cyclo_run_blocks(R_xlen_t n, int threads, R_xlen_t grain, cyclo_block_fn fn,
                      void *ctx) noexcept;
extern "C" attribute_visible SEXP thread_limit();

#endif
