// macOS's rules kept on Linux, for the layer's own test: included first
// (-include) into the layer's sources alone, it turns the calls whose rules
// differ into the shim's (macos_rules.cpp), which keeps macOS's rules over
// Linux's calls: pages of 16 kB, MAP_NORESERVE ignored, a shared memory
// object that can be mapped shared alone and sized once, and no advice of
// huge pages.
#ifndef PORTABLE_MACOS_RULES_H
#define PORTABLE_MACOS_RULES_H

// The system's headers first, so that the names below change the layer's
// calls and nothing the headers declare.
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

long macos_sysconf(int name);
void *macos_mmap(void *at, size_t bytes, int prot, int flags, int fd, off_t offset);
int macos_ftruncate(int fd, off_t bytes);

#define sysconf macos_sysconf
#define mmap macos_mmap
#define ftruncate macos_ftruncate
#undef MADV_HUGEPAGE

#endif
