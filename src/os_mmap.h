// What the Linux and POSIX layers share: the tile's file mapped writable to
// be filled, and a view, a PROT_NONE reservation covered by read-only
// private mappings of pieces of the tile. Included by one of them, inside its guard.
// The steps that the tests may fail here: "fill" (the tile's writable
// mapping), "reserve" (the range), "mmap" (a piece of the tile) and
// "protect" (the view made writable).
#ifndef OSTINA_OS_MMAP_H
#define OSTINA_OS_MMAP_H

#include "os.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The tile in file fd, whose `bytes` are sized; fd is closed on failure.
inline bool mmap_tile(int fd, size_t bytes, os_tile &t) {
  void *p = os_fails("fill") ? MAP_FAILED
                             : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return false;
  }
  t = {fd, p, bytes};
  return true;
}

inline void mmap_tile_close(os_tile &t) {
  if (t.fill) munmap(t.fill, t.bytes);
  if (t.handle >= 0) close((int)t.handle);
  t.fill = nullptr;
  t.handle = -1;
}

// Read-only, and without a reservation of swap where `noreserve` is
// MAP_NORESERVE: a private writable mapping charges its whole length to the
// commit limit even where nothing is written.
inline void *mmap_view(const os_tile &t, size_t bytes, const os_piece *pieces, size_t n,
                       int noreserve) {
  void *base = os_fails("reserve")
                   ? MAP_FAILED
                   : mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANON | noreserve, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  for (size_t k = 0; k < n; k++) {
    const os_piece &p = pieces[k];
    void *m = os_fails("mmap", k)
                  ? MAP_FAILED
                  : mmap((char *)base + p.at, p.bytes, PROT_READ,
                         MAP_PRIVATE | MAP_FIXED | noreserve, (int)t.handle, (off_t)p.from);
    if (m == MAP_FAILED) {
      munmap(base, bytes);
      return nullptr;
    }
  }
  return base;
}

// The whole pages of the block, where the system has the advice.
inline void mmap_advise_huge(void *data, size_t bytes) {
#ifdef MADV_HUGEPAGE
  uintptr_t page = os_page_bytes(), from = ((uintptr_t)data + page - 1) & ~(page - 1);
  if ((uintptr_t)data + bytes > from)
    madvise((void *)from, (uintptr_t)data + bytes - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

inline bool mmap_writable(void *base, size_t bytes) {
  return !os_fails("protect") && mprotect(base, bytes, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace

#endif
