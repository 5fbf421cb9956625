// The shim of macos_rules.h: Linux's calls, with macOS's rules where they
// differ. Built into the layer's test alone.
#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Whether fd is a POSIX shared memory object: on Linux, a file in /dev/shm.
bool is_shm(int fd) {
  char link[64], path[256];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  return n > 9 && std::strncmp(path, "/dev/shm/", 9) == 0;
}

}  // namespace

// Pages of 16 kB, as on Apple silicon.
long macos_sysconf(int name) { return name == _SC_PAGESIZE ? 16 << 10 : sysconf(name); }

// MAP_NORESERVE is ignored, and a private mapping of a shared memory
// object is refused.
void *macos_mmap(void *at, size_t bytes, int prot, int flags, int fd, off_t offset) {
  if (fd >= 0 && (flags & MAP_PRIVATE) && is_shm(fd)) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  return mmap(at, bytes, prot, flags & ~MAP_NORESERVE, fd, offset);
}

// A shared memory object is sized once: a second ftruncate() fails.
int macos_ftruncate(int fd, off_t bytes) {
  struct stat st;
  if (is_shm(fd) && (fstat(fd, &st) != 0 || st.st_size != 0)) {
    errno = EINVAL;
    return -1;
  }
  return ftruncate(fd, bytes);
}
