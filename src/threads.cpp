// Threads for the fills that write large blocks of fresh memory: the full
// vector at expansion and a large x[i] result. They are std::threads, made
// for one fill and joined before it returns: OpenMP's pool of threads hangs
// a process forked after it ran (parallel's mclapply()). A thread never
// calls R; the caller allocates first and hands each thread raw pointers
// and a block of its own.
#include "threads.h"
#include "options.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <thread>

namespace {

constexpr int max_threads = 64;
// A fill smaller than this stays on one thread, and each thread gets at
// least this much: starting a thread costs tens of microseconds.
constexpr double least_bytes = 4.0 * (1 << 20);

// A positive whole number from the environment, or 0.
int env_count(const char *name) {
  const char *v = std::getenv(name);
  if (!v || !*v) return 0;
  char *end;
  long n = std::strtol(v, &end, 10);
  return *end == '\0' && n > 0 ? (int)std::min<long>(n, max_threads) : 0;
}

// R CMD check --as-cran sets _R_CHECK_LIMIT_CORES_, and a package may then
// use 2 cores; the parallel package reads it the same way: set, and not
// "false" in any case.
bool check_limits_cores() {
  const char *v = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (!v || !*v) return false;
  for (const char *f = "false"; *f; v++, f++)
    if (std::tolower((unsigned char)*v) != *f) return true;
  return *v != '\0';
}

bool whole_count(SEXP v) {
  double n = cyclo_number(v);
  return n >= 1 && n == std::floor(n) && std::isfinite(n);
}

// options(ostina.threads): a whole number >= 1, or 0 when unset or not one
// (with a warning).
int option_count() {
  SEXP v = cyclo_option(cyclo_opt::threads, whole_count);
  return v == R_NilValue ? 0 : (int)std::min<double>(cyclo_number(v), max_threads);
}

}  // namespace

int cyclo_thread_limit() {
  int n = option_count();
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency() / 2);
  if (check_limits_cores()) n = std::min(n, 2);
  if (int omp = env_count("OMP_THREAD_LIMIT")) n = std::min(n, omp);
  return std::min(n, max_threads);
}

int cyclo_threads_for(double bytes) {
  if (bytes < 2 * least_bytes) return 1;
  return (int)std::min<double>(cyclo_thread_limit(), bytes / least_bytes);
}

namespace {

// Blocks handed out one at a time: a thread that starts late or runs slow
// (a busy core, a virtual CPU the host wakes late) takes fewer of them,
// and this thread works from the start.
struct block_queue {
  R_xlen_t n, per, count;
  cyclo_block_fn fn;
  void *ctx;
  std::atomic<R_xlen_t> next{0};
  void work() {
    for (R_xlen_t b; (b = next.fetch_add(1)) < count;) fn(ctx, b * per, std::min(per, n - b * per));
  }
};

}  // namespace

void cyclo_run_blocks(R_xlen_t n, int threads, R_xlen_t grain, cyclo_block_fn fn,
                      void *ctx) noexcept {
  threads = (int)std::min<R_xlen_t>(std::max(threads, 1), std::max<R_xlen_t>(n / grain, 1));
  if (threads <= 1) return fn(ctx, 0, n);
  // Some 8 blocks a thread, of whole grains.
  R_xlen_t per = std::max<R_xlen_t>(1, n / (8 * threads) / grain) * grain;
  block_queue q{n, per, (n + per - 1) / per, fn, ctx};
  std::thread pool[max_threads];
  for (int k = 1; k < threads; k++) {
    try {
      pool[k] = std::thread(&block_queue::work, &q);
    } catch (...) {
      break;  // no more threads to be had: the others take the blocks
    }
  }
  q.work();
  for (auto &t : pool)
    if (t.joinable()) t.join();
}

// The number of threads a large fill would use now, for R code to read.
SEXP thread_limit() { return Rf_ScalarInteger(cyclo_thread_limit()); }
