// Views on macOS and FreeBSD: the tile is a POSIX shared memory object
// (SHM_ANON where there is one, else shm_open() of a random short name,
// unlinked at once) or, where a private mapping of one is refused (macOS
// refuses it), an unlinked file in $TMPDIR; the range is covered as on
// Linux (os_mmap.h). No POSIX call tells which pages were written. The
// layer's own test keeps macOS's rules on Linux through a shim of its own
// (tools/portable/macos_rules.h).
//
// Its steps that the tests may fail (os_fails()): "open" (the tile's
// shared memory object or file), "ftruncate" (its size), and "fill",
// "reserve", "mmap" and "protect" (os_mmap.h).
#include "os.h"

#ifdef OSTINA_OS_POSIX

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "os_mmap.h"

namespace {

#ifdef MAP_NORESERVE
constexpr int noreserve = MAP_NORESERVE;
#else
constexpr int noreserve = 0;  // FreeBSD has none, macOS ignores it
#endif

// A name of at most 31 characters, macOS's limit (PSHMNAMLEN).
constexpr char name_format[] = "/ostina-%016llx";
static_assert(sizeof "/ostina-0123456789abcdef" - 1 <= 31, "a shm name macOS takes");

// Whether private mappings of shared memory objects are refused: unknown
// until the first tile asks.
enum { unasked, allowed, refused } shm_private = unasked;

int new_shm() {
#ifdef SHM_ANON
  return shm_open(SHM_ANON, O_RDWR | O_CLOEXEC, 0600);
#else
  static unsigned long long count = 0;
  for (int tries = 0; tries < 8; tries++) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long r = ((unsigned long long)getpid() << 40) ^
                           ((unsigned long long)++count << 32) ^ (unsigned long long)now.tv_nsec ^
                           (unsigned long long)now.tv_sec << 20;
    char name[32];
    std::snprintf(name, sizeof name, name_format, r);
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      shm_unlink(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
#endif
}

int new_file() {
  const char *dir = std::getenv("TMPDIR");
  char path[1024];
  int n = std::snprintf(path, sizeof path, "%s/ostina-XXXXXX", dir && *dir ? dir : "/tmp");
  if (n < 0 || n >= (int)sizeof path) return -1;
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  unlink(path);
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether shared memory object fd may be mapped privately; EINVAL says no.
// -1 where the question failed otherwise.
int private_mapping(int fd) {
  void *p = mmap(nullptr, os_page_bytes(), PROT_READ, MAP_PRIVATE, fd, 0);
  if (p != MAP_FAILED) {
    munmap(p, os_page_bytes());
    return allowed;
  }
  return errno == EINVAL ? refused : -1;
}

}  // namespace

bool os_views_by_default() { return false; }

size_t os_page_bytes() { return (size_t)sysconf(_SC_PAGESIZE); }
size_t os_tile_unit() { return os_page_bytes(); }

void os_advise_huge_pages(void *data, size_t bytes) { mmap_advise_huge(data, bytes); }

// macOS sets no limit on a process's mappings, FreeBSD none but memory.
double os_map_limit() { return -1; }

bool os_tile_new(size_t bytes, os_tile &t) {
  if (os_fails("open")) return false;
  bool shm = shm_private != refused;
  int fd = shm ? new_shm() : new_file();
  if (fd < 0) return false;
  // Once: macOS sizes a shared memory object once, and a second call fails.
  if (os_fails("ftruncate") || ftruncate(fd, (off_t)bytes) != 0) {
    close(fd);
    return false;
  }
  if (shm && shm_private == unasked) {
    int answer = private_mapping(fd);
    if (answer != allowed) {
      close(fd);
      if (answer < 0) return false;
      shm_private = refused;
      return os_tile_new(bytes, t);
    }
    shm_private = allowed;
  }
  return mmap_tile(fd, bytes, t);
}

void os_tile_close(os_tile &t) { mmap_tile_close(t); }

void *os_view_map(const os_tile &t, size_t bytes, const os_piece *pieces, size_t n) {
  return mmap_view(t, bytes, pieces, n, noreserve);
}

bool os_view_writable(void *base, size_t bytes, const os_piece *, size_t) {
  return mmap_writable(base, bytes);
}

void os_view_unmap(void *base, size_t bytes, const os_piece *, size_t) { munmap(base, bytes); }

long long os_view_written(const void *, size_t, size_t, os_pages_fn, void *) { return -1; }

#endif
