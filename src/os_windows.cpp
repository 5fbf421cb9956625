// Views on Windows: the tile is a section backed by the paging file, and
// each piece of it a view of the section, mapped copy-on-write and then
// read-only until asked (Wine writes a view mapped read-only and made
// copy-on-write later through to the section). A view starts on a boundary
// of the allocation granularity (64 kB), so a tile is whole granules.
// Windows 10 1803 and later map the pieces over placeholders, a
// reservation split as views replace it (VirtualAlloc2() and
// MapViewOfFile3(), looked up at run time); without them the pieces are
// mapped at the addresses of a reservation just freed, and where another
// thread took one meanwhile the attempt is undone and made again, a few
// times. A written copy-on-write page reads back as PAGE_READWRITE, where
// the system keeps that (Wine does not).
//
// Its steps that the tests may fail (os_fails()): "section" (the tile's
// section, made at its size), "fill" (its writable view), "reserve" (the
// range), "split" (a piece's placeholder split off), "mapview" (a piece of
// the tile), "readonly" (a new view's protection), "protect" (made
// writable), "query" (the written pages), "placeholder" (as if there were
// none) and "race" (an address taken meanwhile).
#include "os.h"

#ifdef OSTINA_OS_WINDOWS

#include <windows.h>

#include <algorithm>

#ifndef MEM_RESERVE_PLACEHOLDER
#define MEM_RESERVE_PLACEHOLDER 0x00040000
#endif
#ifndef MEM_REPLACE_PLACEHOLDER
#define MEM_REPLACE_PLACEHOLDER 0x00004000
#endif
#ifndef MEM_PRESERVE_PLACEHOLDER
#define MEM_PRESERVE_PLACEHOLDER 0x00000002
#endif

namespace {

using alloc2_fn = PVOID(WINAPI *)(HANDLE, PVOID, SIZE_T, ULONG, ULONG, void *, ULONG);
using map3_fn = PVOID(WINAPI *)(HANDLE, HANDLE, PVOID, ULONG64, SIZE_T, ULONG, ULONG, void *,
                                ULONG);
alloc2_fn alloc2 = nullptr;
map3_fn map3 = nullptr;
bool no_placeholders = false;  // not found, or refused

constexpr int attempts = 8;

template <class F>
F lookup(HMODULE m, const char *name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

bool placeholders() {
  static bool looked = false;
  if (!looked) {
    looked = true;
    if (HMODULE m = GetModuleHandleW(L"kernelbase.dll")) {
      alloc2 = lookup<alloc2_fn>(m, "VirtualAlloc2");
      map3 = lookup<map3_fn>(m, "MapViewOfFile3");
    }
    no_placeholders = !alloc2 || !map3;
  }
  return !no_placeholders && !os_fails("placeholder");
}

const SYSTEM_INFO &system_info() {
  static SYSTEM_INFO s;
  if (!s.dwPageSize) GetSystemInfo(&s);
  return s;
}

// The range of a view of `bytes`: whole granules, each piece starting at a
// multiple of it.
size_t span(size_t bytes) {
  size_t g = system_info().dwAllocationGranularity;
  return (bytes + g - 1) / g * g;
}

// The length piece k is mapped at: the last runs to the range's last granule.
size_t piece_len(const os_piece *p, size_t k, size_t n, size_t all) {
  return k + 1 < n ? p[k].bytes : all - p[k].at;
}

void unmap_copies(char *base, const os_piece *p, size_t n) {
  for (size_t k = 0; k < n; k++) UnmapViewOfFile(base + p[k].at);
}

// Each piece's protection set to `prot`, a view at a time; where one cannot
// be, those done are set back to `back`.
bool protect_copies(char *base, size_t bytes, const os_piece *p, size_t n, DWORD prot, DWORD back,
                    const char *step) {
  size_t all = span(bytes), k = 0;
  DWORD old;
  for (; k < n; k++)
    if (os_fails(step, k) || !VirtualProtect(base + p[k].at, piece_len(p, k, n, all), prot, &old))
      break;
  if (k == n) return true;
  for (size_t done = 0; done < k; done++)
    VirtualProtect(base + p[done].at, piece_len(p, done, n, all), back, &old);
  return false;
}

// Each piece's placeholder split off the rest and replaced by a view; on a
// failure the views made and the placeholders left are released. `none`
// says the system has no placeholders after all.
char *map_placeholders(HANDLE h, size_t bytes, const os_piece *p, size_t n, bool &none) {
  size_t all = span(bytes), k = 0;
  if (os_fails("reserve")) return nullptr;
  auto *base =
      static_cast<char *>(alloc2(GetCurrentProcess(), nullptr, all,
                                 MEM_RESERVE | MEM_RESERVE_PLACEHOLDER, PAGE_NOACCESS, nullptr, 0));
  if (!base) {
    none = GetLastError() == ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  for (; k < n; k++) {
    size_t at = p[k].at, len = piece_len(p, k, n, all);
    bool split = at + len < all;
    if (split && (os_fails("split", k) ||
                  !VirtualFree(base + at, len, MEM_RELEASE | MEM_PRESERVE_PLACEHOLDER)))
      break;
    if (os_fails("mapview", k) || !map3(h, GetCurrentProcess(), base + at, p[k].from, len,
                                        MEM_REPLACE_PLACEHOLDER, PAGE_WRITECOPY, nullptr, 0)) {
      if (split) VirtualFree(base + at + len, 0, MEM_RELEASE);
      break;
    }
  }
  if (k == n) return base;
  VirtualFree(base + p[k].at, 0, MEM_RELEASE);
  unmap_copies(base, p, k);
  return nullptr;
}

// The pieces mapped at the addresses of a reservation just freed; any
// failure unmaps them and tries again at a new address.
char *map_fixed(HANDLE h, size_t bytes, const os_piece *p, size_t n) {
  size_t all = span(bytes);
  for (int attempt = 0; attempt < attempts; attempt++) {
    void *free_range =
        os_fails("reserve") ? nullptr : VirtualAlloc(nullptr, all, MEM_RESERVE, PAGE_NOACCESS);
    if (!free_range) return nullptr;
    VirtualFree(free_range, 0, MEM_RELEASE);
    auto *base = static_cast<char *>(free_range);
    size_t k = 0;
    for (; k < n; k++) {
      auto from = (unsigned long long)p[k].from;
      if ((k == 0 && os_fails("race", attempt)) || os_fails("mapview", k) ||
          !MapViewOfFileEx(h, FILE_MAP_COPY, (DWORD)(from >> 32), (DWORD)from,
                           piece_len(p, k, n, all), base + p[k].at))
        break;
    }
    if (k == n) return base;
    unmap_copies(base, p, k);
  }
  return nullptr;
}

// Whether a written copy-on-write page reads back as PAGE_READWRITE and an
// unwritten one as PAGE_WRITECOPY: asked once, of a section of its own.
bool writes_shown() {
  static int known = -1;
  if (known >= 0) return known;
  known = 0;
  size_t g = system_info().dwAllocationGranularity, page = system_info().dwPageSize;
  HANDLE h =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)g, nullptr);
  if (!h) return false;
  if (auto *p = static_cast<volatile char *>(MapViewOfFile(h, FILE_MAP_COPY, 0, 0, g))) {
    p[page] = 1;
    MEMORY_BASIC_INFORMATION a, b;
    known = VirtualQuery((const void *)p, &a, sizeof a) &&
            VirtualQuery((const void *)(p + page), &b, sizeof b) && a.Protect == PAGE_WRITECOPY &&
            b.Protect == PAGE_READWRITE;
    UnmapViewOfFile((const void *)p);
  }
  CloseHandle(h);
  return known;
}

}  // namespace

bool os_views_by_default() { return false; }

size_t os_page_bytes() { return system_info().dwPageSize; }
size_t os_tile_unit() { return system_info().dwAllocationGranularity; }

// Windows gives large pages only to a process with a privilege, and only
// to memory allocated for them.
void os_advise_huge_pages(void *, size_t) {}

// Windows sets no limit on a process's views but memory.
double os_map_limit() { return -1; }

bool os_tile_new(size_t bytes, os_tile &t) {
  if (os_fails("section")) return false;
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                (DWORD)((unsigned long long)bytes >> 32), (DWORD)bytes, nullptr);
  if (!h) return false;
  void *p = os_fails("fill") ? nullptr : MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, bytes);
  if (!p) {
    CloseHandle(h);
    return false;
  }
  t = {reinterpret_cast<intptr_t>(h), p, bytes};
  return true;
}

void os_tile_close(os_tile &t) {
  if (t.fill) UnmapViewOfFile(t.fill);
  if (t.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(t.handle));
  t.fill = nullptr;
  t.handle = -1;
}

void *os_view_map(const os_tile &t, size_t bytes, const os_piece *pieces, size_t n) {
  auto h = reinterpret_cast<HANDLE>(t.handle);
  char *base = nullptr;
  if (placeholders()) {
    bool none = false;
    base = map_placeholders(h, bytes, pieces, n, none);
    if (!base && !none) return nullptr;
    if (!base) no_placeholders = true;
  }
  if (!base) base = map_fixed(h, bytes, pieces, n);
  if (!base || protect_copies(base, bytes, pieces, n, PAGE_READONLY, PAGE_WRITECOPY, "readonly"))
    return base;
  unmap_copies(base, pieces, n);
  return nullptr;
}

bool os_view_writable(void *base, size_t bytes, const os_piece *pieces, size_t n) {
  return protect_copies(static_cast<char *>(base), bytes, pieces, n, PAGE_WRITECOPY, PAGE_READONLY,
                        "protect");
}

void os_view_unmap(void *base, size_t, const os_piece *pieces, size_t n) {
  unmap_copies(static_cast<char *>(base), pieces, n);
}

// The regions of the range, as VirtualQuery() gives them: pages of equal
// protection within one view.
long long os_view_written(const void *base, size_t first, size_t n, os_pages_fn fn, void *ctx) {
  if (os_fails("query") || !writes_shown()) return -1;
  size_t page = os_page_bytes();
  const char *from = static_cast<const char *>(base), *at = from + first * page,
             *end = at + n * page;
  os_runs runs = {fn, ctx};
  MEMORY_BASIC_INFORMATION m;
  while (at < end) {
    if (!VirtualQuery(at, &m, sizeof m)) return -1;
    const char *stop = std::min(end, static_cast<const char *>(m.BaseAddress) + m.RegionSize);
    if (m.Protect == PAGE_READWRITE)
      runs.add((size_t)(at - from) / page, (size_t)(stop - at) / page);
    at = stop;
  }
  return runs.done();
}

#endif
