// Views: the full vector of a compact object as address space in which one
// tile of whole periods is mapped again and again, so that a data pointer
// costs the tile and its page tables rather than the whole length. A write
// through the pointer copies the one page it touches (a private mapping),
// which no other object sees. Where a view cannot be made (another system,
// a failing call, too many mappings), the caller builds the vector instead.
#include "cyclo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(SYS_memfd_create) && defined(MAP_FIXED) && defined(MAP_ANONYMOUS)
#define OSTINA_VIEWS 1
#endif
#endif

namespace {

// A view as its holder keeps it: the range reserved, the tile's length and
// the number of mappings of the tile; while the tile is filled, its file
// and the shared mapping that fills it (-1 and nullptr after).
struct view {
  void *base;
  size_t bytes, tile, maps;
  int fd;
  void *fill;
};

// Views are for vectors of at least this many bytes; smaller ones are built.
constexpr double least_bytes = 1 << 20;
// The smallest tile of whole periods and pages may be at most this share of
// the vector, and at most cap bytes.
constexpr double most_share = 1.0 / 16;
constexpr double tile_cap = 64.0 * (1 << 20);
// A view maps its tile at most most_maps times, and at most a share of the
// mappings that the views have left (so that the hundredth view still fits,
// with a larger tile); the tile grows to fit, and is never less than
// least_tile bytes and never more than most_tile. A view that would need a
// tile of more than half the vector, or more mappings than that, is not
// made.
constexpr size_t most_maps = 2048;
constexpr size_t most_tile = 256 << 20;  // so at most 512 GiB a view
constexpr double left_share = 1.0 / 16;
constexpr size_t least_maps = 2;
constexpr size_t least_tile = 64 << 10;
// All views together use at most this share of the kernel's mapping limit
// (vm.max_map_count).
constexpr double limit_share = 0.5;

size_t live_maps = 0;  // mappings of all live views

// A failure to act out, for the tests alone: OSTINA_VIEW_FAIL names the
// step that fails ("memfd", "ftruncate", "mmap" or "limit").
bool fails(const char *step) {
  const char *v = std::getenv("OSTINA_VIEW_FAIL");
  return v && std::strcmp(v, step) == 0;
}

size_t gcd(size_t a, size_t b) {
  while (b) {
    size_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

#ifdef OSTINA_VIEWS

size_t page_bytes() { return (size_t)sysconf(_SC_PAGESIZE); }

// vm.max_map_count, 65,530 unless the system says otherwise.
double map_limit() {
  static double limit = 0;
  if (limit > 0) return limit;
  limit = 65530;
  if (FILE *f = std::fopen("/proc/sys/vm/max_map_count", "r")) {
    double v;
    if (std::fscanf(f, "%lf", &v) == 1 && v > 0) limit = v;
    std::fclose(f);
  }
  return limit;
}

// An anonymous file of `bytes`, mapped shared for filling; -1 on failure.
int tile_file(size_t bytes, void **fill) {
  if (fails("memfd")) return -1;
  int fd = (int)syscall(SYS_memfd_create, "ostina-view", 1u /* MFD_CLOEXEC */);
  if (fd < 0) return -1;
  if (fails("ftruncate") || ftruncate(fd, (off_t)bytes) != 0) {
    close(fd);
    return -1;
  }
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return -1;
  }
  *fill = p;
  return fd;
}

// One range reserved, then the tile mapped over it end to end (the last
// mapping cut to the range). The file can be closed at once: the mappings
// keep it.
bool map_tiles(int fd, view &v) {
  void *base =
      mmap(nullptr, v.bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return false;
  for (size_t at = 0; at < v.bytes; at += v.tile) {
    size_t len = std::min(v.tile, v.bytes - at);
    void *p = fails("mmap") ? MAP_FAILED
                            : mmap((char *)base + at, len, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (p == MAP_FAILED) {
      munmap(base, v.bytes);
      return false;
    }
  }
  v.base = base;
  return true;
}

void unmap(view &v) { munmap(v.base, v.bytes); }

void close_tile(view &v) {
  if (v.fill) munmap(v.fill, v.tile);
  if (v.fd >= 0) close(v.fd);
}

// The bytes of the view's pages that were written, and so copied: the
// Anonymous lines of its mappings in /proc/self/smaps.
double written_bytes(const view &v) {
  FILE *f = std::fopen("/proc/self/smaps", "r");
  if (!f) return 0;
  uintptr_t from = (uintptr_t)v.base, to = from + v.bytes;
  bool inside = false;
  double kb = 0;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long lo, hi, n;
    if (std::sscanf(line, "%lx-%lx ", &lo, &hi) == 2) {  // a mapping's first line
      inside = lo >= from && hi <= to;
    } else if (inside && std::sscanf(line, "Anonymous: %lu kB", &n) == 1) {
      kb += n;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

#else

size_t page_bytes() { return 4096; }
double map_limit() { return 0; }
int tile_file(size_t, void **) { return -1; }
bool map_tiles(int, view &) { return false; }
void unmap(view &) {}
void close_tile(view &) {}
double written_bytes(const view &) { return 0; }

#endif

bool option_warned = false;

void warn_option(void *value) {
  cyclo_option_warning("ostina.view", static_cast<SEXP>(value),
                       "is neither TRUE nor FALSE: views are used", &option_warned);
}

// options(ostina.view): TRUE or unset uses views, FALSE does not; anything
// else is read as TRUE, with a warning. R asks for a data pointer with the
// collector held off, and a warning made an error (options(warn = 2)) or
// caught by tryCatch() would jump past R's turning it back on: the warning
// is given in a context of its own, and reaches the user as at top level.
bool views_wanted() {
  static SEXP option = nullptr;
  if (!option) option = Rf_install("ostina.view");
  SEXP v = Rf_GetOption1(option);
  if (v == R_NilValue) return true;
  if (TYPEOF(v) == LGLSXP && XLENGTH(v) == 1 && LOGICAL_ELT(v, 0) != NA_LOGICAL)
    return LOGICAL_ELT(v, 0);
  if (!option_warned) R_ToplevelExec(warn_option, v);
  return true;
}

// The tile for shape s of type t, and how many mappings of it the view
// needs; false where a view does not fit. Character and list elements are
// the parent's own, and must be read in place: a parent that makes them as
// it is read (one of R's deferred vectors) is built instead.
bool plan(const cyclo_shape &s, SEXPTYPE t, view &v) {
  if (s.ends || s.plen == 0) return false;
  if ((t == STRSXP || t == VECSXP) && !s.data) return false;
  size_t e = cyclo_elt_bytes(t);
  double total = (double)s.length * e, period = (double)s.plen * (double)s.each * e;
  if (total < least_bytes || period > tile_cap) return false;
  size_t page = page_bytes();
  double base = period / gcd((size_t)period, page) * page;
  if (base > tile_cap || base > total * most_share) return false;
  size_t b = (size_t)base;
  double left = limit_share * map_limit() - (double)live_maps;
  size_t maps = (size_t)std::min<double>(most_maps, left * left_share);
  if (fails("limit") || maps < least_maps) return false;
  v.bytes = ((size_t)total + page - 1) / page * page;
  size_t want = std::max(least_tile, (v.bytes + maps - 1) / maps);
  v.tile = std::min((want + b - 1) / b, std::max<size_t>(most_tile / b, 1)) * b;
  v.maps = (v.bytes + v.tile - 1) / v.tile;
  return v.maps >= least_maps && v.maps <= maps;
}

void fill_tile(const cyclo_shape &s, SEXPTYPE t, void *to, R_xlen_t n) {
  cyclo_by_type(t, [&](auto tr) {
    using T = decltype(tr);
    cyclo_fill<T>(s, 0, n, static_cast<typename T::value *>(to));
  });
}

// The tile's file and its filling mapping, once mapped or given up.
void release_tile(view &v) {
  close_tile(v);
  v.fill = nullptr;
  v.fd = -1;
}

void finalize(SEXP holder) {
  view *v = static_cast<view *>(R_ExternalPtrAddr(holder));
  if (!v) return;
  R_ClearExternalPtr(holder);
  release_tile(*v);
  if (v->base) {
    unmap(*v);
    live_maps -= v->maps;
  }
  std::free(v);
}

}  // namespace

// The holder of a new view of compact x: an external pointer to the view
// that keeps the parent (whose elements a character or list view holds);
// R_NilValue where none fits or one cannot be made. The view is unmapped
// when its holder is collected, or at exit. The tile is filled before
// anything is mapped over the range, and reading a parent of another class
// may call R: the holder keeps the file and the filling mapping meanwhile,
// so that an error there leaves them to its finalizer.
SEXP cyclo_view_new(SEXP x) {
  const cyclo_shape &s = *cyclo_shape_of(x);
  SEXPTYPE t = TYPEOF(x);
  view plan_of = {nullptr, 0, 0, 0, -1, nullptr};
  if (!plan(s, t, plan_of) || !views_wanted()) return R_NilValue;
  auto *v = static_cast<view *>(std::malloc(sizeof(view)));
  if (!v) return R_NilValue;
  *v = plan_of;
  bool pointers = t == STRSXP || t == VECSXP;
  SEXP holder = PROTECT(R_MakeExternalPtr(v, R_NilValue, pointers ? s.parent : R_NilValue));
  R_RegisterCFinalizerEx(holder, finalize, TRUE);
  v->fd = tile_file(v->tile, &v->fill);
  bool mapped = false;
  if (v->fd >= 0) {
    fill_tile(s, t, v->fill, (R_xlen_t)(v->tile / cyclo_elt_bytes(t)));
    mapped = map_tiles(v->fd, *v);
  }
  release_tile(*v);
  UNPROTECT(1);
  if (!mapped) return R_NilValue;
  live_maps += v->maps;
  return holder;
}

void *cyclo_view_data(SEXP holder) { return static_cast<view *>(R_ExternalPtrAddr(holder))->base; }

// The view's pages as held: the tile once, and the pages written since a
// writable pointer was handed out (`written`), each a copy of its own.
double cyclo_view_bytes(SEXP holder, bool written) {
  const view *v = static_cast<view *>(R_ExternalPtrAddr(holder));
  if (!v || !v->base) return 0;
  return (double)v->tile + (written ? written_bytes(*v) : 0);
}

// The number of mappings of live views, for R code to read.
SEXP view_maps() { return Rf_ScalarReal((double)live_maps); }
