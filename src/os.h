// What views ask of the system, behind a few functions with nothing of R in
// them: a tile (memory that a file or section holds, filled once through a
// writable mapping of its own), a range of address space over which
// pieces of the tile are mapped privately, the same piece as often as the
// vector repeats it, made writable on request, the
// pages of it that were written, and its release. One implementation a
// system, each under its own guard: os_linux.cpp (memfd_create),
// os_posix.cpp (macOS, FreeBSD: shm_open or an unlinked file),
// os_windows.cpp (sections, mapped over placeholders or at fixed
// addresses), and the stub in os_none.cpp, whose every call fails so that
// the caller builds the vector instead.
#ifndef OSTINA_OS_H
#define OSTINA_OS_H

#include <cstddef>
#include <cstdint>

// Which implementation this build has. A build may name one itself
// (OSTINA_OS_LINUX, OSTINA_OS_POSIX, OSTINA_OS_WINDOWS, OSTINA_OS_NONE).
#if defined(OSTINA_OS_LINUX) || defined(OSTINA_OS_POSIX) || defined(OSTINA_OS_WINDOWS) || \
    defined(OSTINA_OS_NONE)
#elif defined(_WIN32)
#define OSTINA_OS_WINDOWS 1
#elif defined(__linux__)
#define OSTINA_OS_LINUX 1
#elif defined(__APPLE__) || defined(__FreeBSD__)
#define OSTINA_OS_POSIX 1
#else
#define OSTINA_OS_NONE 1
#endif

struct os_tile {
  intptr_t handle;  // the file or section; -1 for none
  void *fill;       // a writable mapping of all of it, while it is filled
  size_t bytes;
};

// Whether views are used unless options(ostina.view) says otherwise: only
// where they have been run and checked.
bool os_views_by_default();

// Page size: a write through a view copies whole pages of this many bytes.
size_t os_page_bytes();
// A tile is a whole number of these bytes (the page, or a coarser
// alignment that the system asks of a mapping).
size_t os_tile_unit();
// How many mappings the process may hold, as the system says: 0 where
// views cannot be made, -1 where the system sets no limit or does not say
// (the library then keeps to one of its own, map_budget.h).
double os_map_limit();

// Asks for huge pages over [data, data + bytes), a fresh block, where the
// system gives them on request (Linux's MADV_HUGEPAGE); a hint, which may
// do nothing.
void os_advise_huge_pages(void *data, size_t bytes);

// A tile of `bytes` (a multiple of os_tile_unit()), mapped writable at
// t.fill; false, with nothing left behind, on failure.
bool os_tile_new(size_t bytes, os_tile &t);
// Unmaps the fill and closes the tile's file; the views keep its pages.
void os_tile_close(os_tile &t);

// One mapping of a view: `bytes` of the tile from its offset `from`, at
// offset `at` of the range. The pieces of a view cover its range in order;
// `at` and `from` are multiples of os_tile_unit(), and so is every piece's
// length but the last, which ends at the range's end; the tile holds whole
// units past every piece (a layer may map the last one to a unit's end).
struct os_piece {
  size_t at, from, bytes;
};

// The tile mapped over a range of `bytes` as the n pieces say, read-only
// and private; nullptr, with nothing left behind, on failure.
void *os_view_map(const os_tile &t, size_t bytes, const os_piece *pieces, size_t n);
// Makes a view writable: a write copies the page it touches, which no
// other view and no other process sees. False where it cannot be.
bool os_view_writable(void *base, size_t bytes, const os_piece *pieces, size_t n);
void os_view_unmap(void *base, size_t bytes, const os_piece *pieces, size_t n);

// The pages of a view that were written, among pages [first, first + n) of
// it: fn(ctx, page, count) for each stretch of written pages, in order.
// Returns the number of written pages, or -1 where the system cannot say.
using os_pages_fn = void (*)(void *ctx, size_t page, size_t count);
long long os_view_written(const void *base, size_t first, size_t n, os_pages_fn fn, void *ctx);

// Stretches of written pages as a layer finds them, in order: merged where
// they touch, handed to fn, and counted.
struct os_runs {
  os_pages_fn fn;
  void *ctx;
  size_t from = 0, n = 0;
  long long count = 0;
  void add(size_t page, size_t c) {
    if (n > 0 && from + n == page) {
      n += c;
      return;
    }
    done();
    from = page;
    n = c;
  }
  long long done() {
    if (n > 0 && fn) fn(ctx, from, n);
    count += (long long)n;
    n = 0;
    return count;
  }
};

// Failures the tests ask for: `steps` names steps, separated by commas,
// each by the name the layer that makes it gives it (listed at the top of
// each os_*.cpp; "limit" is the library's). A step alone fails every call
// of it, "step:K" its call for the K-th piece or attempt alone; nullptr or
// "" fails none. The library hands over OSTINA_VIEW_FAIL once a request
// (a view, its protection, its written pages), not once a system call, and
// os_fails() reads the steps kept (os_fail.cpp).
void os_fail_steps(const char *steps);
bool os_fails(const char *step, size_t k = 0);

#endif
