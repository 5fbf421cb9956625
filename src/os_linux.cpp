// Views on Linux: the tile is an anonymous memory file (memfd_create), the
// range a PROT_NONE reservation that the tile's private mappings cover, and
// the written pages are read from /proc/self/pagemap, where a written page
// of a private file mapping is an anonymous copy.
//
// Its steps that the tests may fail (os_fails()): "memfd" (the tile's
// memory file), "ftruncate" (its size), "fill", "reserve", "mmap" and
// "protect" (os_mmap.h), "pagemap" (the written pages) and "scan" (the
// kernel's scan of them, read from pagemap's entries instead).
#include "os.h"

#ifdef OSTINA_OS_LINUX

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "os_mmap.h"

namespace {

// pagemap's bits: present, swapped, and a file (or shared) page.
constexpr uint64_t present = 1ull << 63, swapped = 1ull << 62, file_page = 1ull << 61;

// A page of a private file mapping that is an anonymous page, in memory or
// in swap, was written; one only read is the file's own, and one never
// touched is neither present nor swapped.
inline bool written(uint64_t e) { return (e & present) ? !(e & file_page) : (e & swapped) != 0; }

// Linux 6.7's PAGEMAP_SCAN, which older headers lack: the kernel walks the
// page tables itself and hands back only the ranges that match, no more
// than eight bytes a page to read.
struct scan_region {
  uint64_t start, end, categories;
};
struct scan_arg {
  uint64_t size, flags, start, end, walk_end, vec, vec_len, max_pages, category_inverted,
      category_mask, category_anyof_mask, return_mask;
};
constexpr unsigned long scan_request = _IOWR('f', 16, scan_arg);
constexpr uint64_t is_file = 1 << 2, is_present = 1 << 3, is_swapped = 1 << 4;

// The written pages of [first, first + n) by the kernel's scan, not a file
// page and present or swapped: -1 where the kernel has no such scan, -2 for
// a scan that failed part way.
long long scan_written(int fd, size_t base_page, size_t first, size_t n, os_pages_fn fn,
                       void *ctx) {
  constexpr size_t block = 512;
  // Cleared, so that tools that do not know this request (valgrind) see
  // the kernel's answers as written.
  scan_region r[block] = {};
  size_t page = os_page_bytes();
  uint64_t end = (uint64_t)(base_page + first + n) * page;
  scan_arg a = {sizeof(scan_arg),
                0,
                (uint64_t)(base_page + first) * page,
                end,
                0,
                (uint64_t)(uintptr_t)r,
                block,
                0,
                is_file,
                is_file,
                is_present | is_swapped,
                is_file};
  os_runs runs = {fn, ctx};
  bool any = false;
  while (a.start < end) {
    long got = ioctl(fd, scan_request, &a);
    if (got < 0) return any ? -2 : -1;
    any = true;
    for (long k = 0; k < got; k++)
      runs.add((size_t)(r[k].start / page) - base_page, (size_t)((r[k].end - r[k].start) / page));
    if (a.walk_end <= a.start) break;
    a.start = a.walk_end;
  }
  return runs.done();
}

}  // namespace

bool os_views_by_default() { return true; }

size_t os_page_bytes() { return (size_t)sysconf(_SC_PAGESIZE); }
size_t os_tile_unit() { return os_page_bytes(); }

void os_advise_huge_pages(void *data, size_t bytes) { mmap_advise_huge(data, bytes); }

// vm.max_map_count, read once.
double os_map_limit() {
  static double limit = 0;
  if (limit != 0) return limit;
  limit = -1;
  if (FILE *f = std::fopen("/proc/sys/vm/max_map_count", "r")) {
    double v;
    if (std::fscanf(f, "%lf", &v) == 1 && v > 0) limit = v;
    std::fclose(f);
  }
  return limit;
}

bool os_tile_new(size_t bytes, os_tile &t) {
#ifdef SYS_memfd_create
  if (os_fails("memfd")) return false;
  int fd = (int)syscall(SYS_memfd_create, "ostina-view", 1u /* MFD_CLOEXEC */);
  if (fd < 0) return false;
  if (os_fails("ftruncate") || ftruncate(fd, (off_t)bytes) != 0) {
    close(fd);
    return false;
  }
  return mmap_tile(fd, bytes, t);
#else
  (void)bytes;
  (void)t;
  return false;
#endif
}

void os_tile_close(os_tile &t) { mmap_tile_close(t); }

// MAP_NORESERVE spares the commit limit where the kernel overcommits.
void *os_view_map(const os_tile &t, size_t bytes, const os_piece *pieces, size_t n) {
  return mmap_view(t, bytes, pieces, n, MAP_NORESERVE);
}

bool os_view_writable(void *base, size_t bytes, const os_piece *, size_t) {
  return mmap_writable(base, bytes);
}

void os_view_unmap(void *base, size_t bytes, const os_piece *, size_t) { munmap(base, bytes); }

// The kernel's scan, else eight bytes a page, read in blocks. The file is
// opened for each call: one opened before a fork() would describe the
// parent in the child.
long long os_view_written(const void *base, size_t first, size_t n, os_pages_fn fn, void *ctx) {
  if (os_fails("pagemap")) return -1;
  int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t start = (uintptr_t)base / os_page_bytes() + first;
  if (!os_fails("scan")) {
    long long scanned = scan_written(fd, start - first, first, n, fn, ctx);
    if (scanned != -1) {
      close(fd);
      return scanned < 0 ? -1 : scanned;
    }
  }
  constexpr size_t block = 4096;
  uint64_t e[block];
  os_runs runs = {fn, ctx};
  for (size_t at = 0; at < n;) {
    size_t m = std::min(block, n - at);
    ssize_t got = pread(fd, e, m * sizeof(uint64_t), (off_t)((start + at) * sizeof(uint64_t)));
    if (got <= 0 || got % sizeof(uint64_t) != 0) {
      close(fd);
      return -1;
    }
    m = (size_t)got / sizeof(uint64_t);
    for (size_t k = 0; k < m; k++)
      if (written(e[k])) runs.add(first + at + k, 1);
    at += m;
  }
  close(fd);
  return runs.done();
}

#endif
