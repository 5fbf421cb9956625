// Views on a system without an implementation: every call fails, and the
// caller builds the full vector as it would after any failure.
#include "os.h"

#ifdef OSTINA_OS_NONE

bool os_views_by_default() { return false; }
size_t os_page_bytes() { return 4096; }
size_t os_tile_unit() { return 4096; }
void os_advise_huge_pages(void *, size_t) {}
double os_map_limit() { return 0; }
bool os_tile_new(size_t, os_tile &) { return false; }
void os_tile_close(os_tile &t) {
  t.fill = nullptr;
  t.handle = -1;
}
void *os_view_map(const os_tile &, size_t, const os_piece *, size_t) { return nullptr; }
bool os_view_writable(void *, size_t, const os_piece *, size_t) { return false; }
void os_view_unmap(void *, size_t, const os_piece *, size_t) {}
long long os_view_written(const void *, size_t, size_t, os_pages_fn, void *) { return -1; }

#endif
