// The platform layer alone, without R, built with one implementation (the
// one os.h picks, or -DOSTINA_OS_...): a view of n doubles read whole,
// written, forked and unmapped; views of pieces laid out as along runs;
// each step failed on purpose, and views up to the library's share of the
// mapping limit. One line a check, then "NAME: N passed, N failed".
//
//   test [n [name]]    n doubles (default 1e9), name for the last line
#include "map_budget.h"
#include "os.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

int passed = 0, failed = 0;
bool written_known = false;  // whether the layer tells the written pages

void check(bool ok, const std::string &what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  (ok ? passed : failed)++;
}

// The pattern: seven doubles, so that a period is no whole number of pages.
constexpr size_t plen = 7;
double pattern(size_t i) { return (double)(i % plen) + 0.25; }

// Elements of x[0, n) that are not the pattern's, every `step`-th read.
size_t wrong(const double *x, size_t n, size_t step = 1) {
  size_t bad = 0;
  if (step == 1) {
    for (size_t i = 0, k = 0; i < n; i++, k = k + 1 == plen ? 0 : k + 1)
      bad += x[i] != (double)k + 0.25;
  } else {
    for (size_t i = 0; i < n; i += step) bad += x[i] != pattern(i);
    bad += x[n - 1] != pattern(n - 1);
  }
  return bad;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void set_fail(const std::string &steps) { os_fail_steps(steps.c_str()); }

// Steps failed in every case as well: on Windows with placeholders,
// "placeholder" for a run over the fallback.
std::string always;
void fail_too(const std::string &step) {
  set_fail(always.empty() ? step : step.empty() ? always : always + "," + step);
}

// What the process holds, as the system says; -1 where it says nothing.
#ifdef _WIN32
// Regions of address space in use.
long mappings() {
  long n = 0;
  MEMORY_BASIC_INFORMATION m;
  for (char *a = nullptr; VirtualQuery(a, &m, sizeof m); a = (char *)m.BaseAddress + m.RegionSize)
    n += m.State != MEM_FREE;
  return n;
}
// Open handles; Wine counts none, and there the next handle's value is
// what a handle left open would change.
long handles() {
  DWORD n = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &n) && n > 0) return (long)n;
  HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(h);
  return (long)(intptr_t)h;
}
// Linux's files in /proc, which a program under Wine reads as the
// wineserver's.
double number_in(const char *) { return -1; }
double anonymous() { return -1; }
// Bytes: the private commit, or the working set.
const char *held_what = "private commit, as the system reports it";
double held(bool working_set = false) {
  PROCESS_MEMORY_COUNTERS_EX c;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS *)&c, sizeof c))
    return -1;
  return (double)(working_set ? c.WorkingSetSize : c.PrivateUsage);
}
double machine_page() { return 4096; }
// The pages of [v, v + bytes) that are the process's own, copied on a
// write, as the working set tells them.
std::vector<size_t> copied(const void *v, size_t bytes) {
  size_t page = os_page_bytes(), n = bytes / page;
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> w(n);
  for (size_t k = 0; k < n; k++) w[k].VirtualAddress = (char *)v + k * page;
  std::vector<size_t> own;
  if (!QueryWorkingSetEx(GetCurrentProcess(), w.data(), (DWORD)(n * sizeof w[0]))) return {n};
  for (size_t k = 0; k < n; k++)
    if (w[k].VirtualAttributes.Valid && !w[k].VirtualAttributes.Shared) own.push_back(k);
  return own;
}
#else
long lines(const char *file) {
  FILE *f = std::fopen(file, "r");
  if (!f) return -1;
  long n = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
  std::fclose(f);
  return n;
}
long mappings() { return lines("/proc/self/maps"); }
long entries(const char *dir, const char *prefix = "") {
  DIR *d = opendir(dir);
  if (!d) return -1;
  long n = 0;
  while (dirent *e = readdir(d)) n += std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0;
  closedir(d);
  return n;
}
long handles() {
  long n = entries("/proc/self/fd");
  return n >= 0 ? n : entries("/dev/fd");
}
double number_in(const char *file) {
  FILE *f = std::fopen(file, "r");
  double v = -1;
  if (f && std::fscanf(f, "%lf", &v) != 1) v = -1;
  if (f) std::fclose(f);
  return v;
}

// kB in a line "key: N kB", -1 without one.
double kb(const char *file, const char *key) {
  FILE *f = std::fopen(file, "r");
  if (!f) return -1;
  char line[256];
  double v = -1;
  size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') v = std::atof(line + n + 1);
  std::fclose(f);
  return v;
}

// Bytes of private copies of pages.
double anonymous() {
  double v = kb("/proc/self/smaps_rollup", "Anonymous");
  return v < 0 ? -1 : v * 1024;
}
// Bytes: the proportional set size and the page tables, where Linux says
// (RSS counts a page once for each mapping of it).
const char *held_what = "Pss + page tables";
double held(bool = false) {
  double pss = kb("/proc/self/smaps_rollup", "Pss"), pte = kb("/proc/self/status", "VmPTE");
  return pss < 0 || pte < 0 ? -1 : (pss + pte) * 1024;
}
double machine_page() { return (double)sysconf(_SC_PAGESIZE); }
#endif

// What the process holds more than `before`, in MB.
std::string more(double before, bool working_set = false) {
  double now = held(working_set);
  char s[64];
  std::snprintf(s, sizeof s, "%+.1f MB", (now - before) / 1e6);
  return before < 0 || now < 0 ? "unknown" : s;
}

size_t lcm(size_t a, size_t b) {
  size_t x = a, y = b;
  while (y) {
    size_t t = x % y;
    x = y;
    y = t;
  }
  return a / x * b;
}

// A view: n doubles in a range of `bytes`, the pieces of a tile of `tile`
// bytes over it, and the tile's element at each of its positions.
struct plan {
  size_t n, bytes, tile;
  std::vector<os_piece> pieces;
  double (*value)(size_t);
  const os_piece *at() const { return pieces.data(); }
  size_t copies() const { return pieces.size(); }
};

// As the library's periodic plan: the range whole pages, the tile whole
// periods and tile units, at least 64 kB, mapped at most `most` times,
// the last copy cut.
plan plan_for(size_t n, size_t most = 2048) {
  size_t page = os_page_bytes(), base = lcm(plen * sizeof(double), os_tile_unit());
  plan p;
  p.n = n;
  p.bytes = (n * sizeof(double) + page - 1) / page * page;
  size_t want = std::max<size_t>(64 << 10, (p.bytes + most - 1) / most);
  p.tile = (want + base - 1) / base * base;
  for (size_t at = 0; at < p.bytes; at += p.tile)
    p.pieces.push_back({at, 0, std::min(p.tile, p.bytes - at)});
  p.value = pattern;
  return p;
}

void fill(const os_tile &t, const plan &p) {
  auto *x = static_cast<double *>(t.fill);
  for (size_t i = 0; i < t.bytes / sizeof(double); i++) x[i] = p.value(i);
}

// Elements of view x that are not what its pieces map there.
size_t wrong_in(const double *x, const plan &p) {
  size_t bad = 0;
  for (const os_piece &q : p.pieces)
    for (size_t j = 0; j < q.bytes / sizeof(double); j++)
      bad += x[q.at / sizeof(double) + j] != p.value(q.from / sizeof(double) + j);
  return bad;
}

struct stretches {
  std::vector<size_t> at;
  static void add(void *ctx, size_t page, size_t count) {
    auto *s = static_cast<stretches *>(ctx);
    s->at.push_back(page);
    s->at.push_back(count);
  }
};

#ifndef _WIN32
// The tile's file as the system names it (Linux), and whether it is
// unlinked.
void check_backing(const os_tile &t) {
  struct stat st;
  check(fstat((int)t.handle, &st) == 0 && st.st_nlink == 0, "the tile's file has no name left");
  char link[64], path[1024];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", (int)t.handle);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return;
  path[n] = '\0';
  std::printf("tile: %s\n", path);
#if defined(PORTABLE_MACOS_RULES)
  const char *dir = std::getenv("TMPDIR");
  check(dir && std::strncmp(path, dir, std::strlen(dir)) == 0,
        "macOS rules: the tile is a file in $TMPDIR, shm refused privately");
  check(os_page_bytes() == 16 << 10, "macOS rules: pages of 16 kB");
#elif defined(OSTINA_OS_POSIX)
  check(std::strncmp(path, "/dev/shm/", 9) == 0, "the tile is a shared memory object");
#elif defined(OSTINA_OS_LINUX)
  check(std::strncmp(path, "/memfd:", 7) == 0, "the tile is a memory file");
#endif
}
#endif

// A view of p.n doubles read whole, a second view of the same tile, writes
// through the first, a fork, and both unmapped.
void whole(const plan &p) {
  long maps0 = mappings(), handles0 = handles();
  double held0 = held(), ws0 = held(true);
  (void)ws0;
  os_tile t;
  if (!os_tile_new(p.tile, t)) return check(false, "a tile made");
#ifndef _WIN32
  check_backing(t);
#endif
  fill(t, p);
  auto start = std::chrono::steady_clock::now();
  auto *a = static_cast<double *>(os_view_map(t, p.bytes, p.at(), p.copies()));
  double map_ms = ms_since(start);
  auto *b = static_cast<double *>(os_view_map(t, p.bytes, p.at(), p.copies()));
  os_tile_close(t);
  check(a && b, "two views of " + std::to_string(p.copies()) + " copies mapped");
  if (!a || !b) return;
  std::string held1 = more(held0);
  if (maps0 >= 0)
    check(mappings() - maps0 == 2 * (long)p.copies(), "one mapping a copy of the tile, no more");
  start = std::chrono::steady_clock::now();
  check(wrong(a, p.n) == 0, "every element of " + std::to_string(p.n) + " read through the view");
  double read_ms = ms_since(start);
  std::printf(
      "figures: %zu doubles (%.0f MB), tile %zu bytes, %zu copies: map %.1f ms, then %s held "
      "besides the tile (%.1f MB); full read %.0f ms, then %s held (%s)\n",
      p.n, p.n * 8 / 1e6, p.tile, p.copies(), map_ms, held1.c_str(), p.tile / 1e6, read_ms,
      more(held0).c_str(), held_what);
#ifdef _WIN32
  std::printf("figures: working set %s since the tile\n", more(ws0, true).c_str());
#endif

  // A write copies its page alone: the other elements, the other copies of
  // the tile and the other view still read the pattern.
  check(os_view_writable(a, p.bytes, p.at(), p.copies()), "a view made writable");
  size_t page = os_page_bytes(), per_page = page / sizeof(double),
         per_tile = p.tile / sizeof(double);
  size_t k = 2 * per_tile + 3 * per_page + 5, last = p.n - 10;
  double anon0 = anonymous();
  a[k] = -1;
  double anon1 = anonymous();
  if (anon0 >= 0) check(anon1 - anon0 == machine_page(), "the write copied one page");
  check(a[k] == -1 && wrong(a, p.n) == 1, "the write reads back, and no other element changed");
  check(a[k - per_tile] == pattern(k) && a[k + per_tile] == pattern(k),
        "the other copies of the tile do not see it");
  check(wrong(b, p.n, 4099) == 0 && b[k] == pattern(k), "the other view does not see it");
  a[k + per_page] = -1;
  a[last] = -1;
  stretches s;
  long long w = os_view_written(a, 0, p.bytes / page, stretches::add, &s);
  std::vector<size_t> want = {k / per_page, 2, last / per_page, 1};
  if (w < 0 && !written_known)
    std::printf("written pages: unknown on this system\n");
  else
    check(w == 3 && s.at == want && os_view_written(b, 0, p.bytes / page, nullptr, nullptr) == 0,
          "the written pages found, in two stretches, and none in the other view");

#ifndef _WIN32
  // A forked child reads both views and the parent's writes; its own
  // write stays in the child.
  size_t mine = k + 7 * per_tile;
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = a[k] == -1 && a[last] == -1 && wrong(b, p.n, 4099) == 0 && wrong(a, k) == 0;
    a[mine] = -2;
    _exit(ok && a[mine] == -2 ? 0 : 1);
  }
  int status = -1;
  check(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "a forked child reads both views and the parent's writes");
  check(a[mine] == pattern(mine), "the child's write stays in the child");
#endif

  os_view_unmap(a, p.bytes, p.at(), p.copies());
  os_view_unmap(b, p.bytes, p.at(), p.copies());
  if (maps0 >= 0) check(mappings() == maps0, "unmapped: the mappings as before");
  check(handles() == handles0, "no file or handle left open");
  std::printf("figures: unmapped, %s held since the tile\n", more(held0).c_str());
}

// The tile of the cases of pieces, in units: blocks at 0 (3 units), 3 (2)
// and 5 (1), then literal units 6 to 11. Each element tells its place in
// the tile, so that a piece mapped from a wrong offset reads wrong.
double place(size_t i) { return (double)i + 0.5; }

// A case of pieces: each (tile unit, units), laid end to end over the
// range, the last cut by a page where a unit holds more (on Windows, a
// granule of 16 pages); and the piece written through, which shares its
// tile offset with others. No piece goes on in the tile where the one
// before it ends, so that each stays a mapping of its own.
struct layout {
  const char *what;
  std::vector<std::pair<size_t, size_t>> units;
  size_t written;
};

plan plan_of(const layout &c) {
  size_t unit = os_tile_unit(), cut = unit > os_page_bytes() ? os_page_bytes() : 0;
  plan p = {0, 0, 0, {}, place};
  for (auto &u : c.units) {
    p.pieces.push_back({p.bytes, u.first * unit, u.second * unit});
    p.bytes += u.second * unit;
    p.tile = std::max(p.tile, (u.first + u.second) * unit);
  }
  p.pieces.back().bytes -= cut;
  p.bytes -= cut;
  p.n = p.bytes / sizeof(double);
  return p;
}

std::vector<layout> layouts() {
  std::vector<layout> c = {
      {"blocks and literal units",
       {{0, 3}, {6, 1}, {3, 2}, {7, 2}, {0, 3}, {0, 2}, {5, 1}, {9, 1}, {3, 1}},
       4},
      {"one tile offset mapped many times", {}, 20},
      {"tile offsets going backwards",
       {{11, 1}, {10, 1}, {9, 1}, {8, 1}, {7, 1}, {6, 1}, {5, 1}, {3, 2}, {0, 3}, {0, 2}},
       9},
  };
  c[1].units.assign(40, {5, 1});
  c[1].units.insert(c[1].units.end(), {{0, 3}, {0, 3}, {6, 2}, {0, 1}});
  return c;
}

// Views a and b of a case's pieces read right; a write through a copies
// its page alone, which the other pieces of its tile offset, the tile, b
// and a view mapped afterwards do not see, and which is the one page
// found written.
void write_through(const layout &c, const plan &p, const os_tile &t, double *a, double *b) {
  std::string what = std::string(c.what) + ": ";
  check(wrong_in(a, p) == 0 && wrong_in(b, p) == 0,
        what + "every element of both views read as the pieces map it");
  bool writable = os_view_writable(a, p.bytes, p.at(), p.copies());
  check(writable, what + "a view made writable");
  if (!writable) return;
  const os_piece &w = p.pieces[c.written];
  size_t off = w.bytes / 2 / sizeof(double), e = w.at / sizeof(double) + off;
  size_t page = os_page_bytes();
  double was = place(w.from / sizeof(double) + off);
  double anon0 = anonymous();
  a[e] = -1;
  double anon1 = anonymous();
  if (anon0 >= 0) check(anon1 - anon0 == machine_page(), what + "the write copied one page");
#ifdef _WIN32
  check(copied(a, p.bytes) == std::vector<size_t>{e * sizeof(double) / page},
        what + "the write copied its page alone, as the working set tells");
#endif
  size_t same = 0, seen = 0;
  for (const os_piece &q : p.pieces)
    if (&q != &w && q.from == w.from && q.bytes > off * sizeof(double))
      same++, seen += a[q.at / sizeof(double) + off] != was;
  check(a[e] == -1 && wrong_in(a, p) == 1 && same > 0 && seen == 0,
        what + "the write reads back; no other element, and none of the " + std::to_string(same) +
            " other pieces of its tile offset, sees it");
  auto *after = static_cast<double *>(os_view_map(t, p.bytes, p.at(), p.copies()));
  check(static_cast<double *>(t.fill)[w.from / sizeof(double) + off] == was &&
            wrong_in(b, p) == 0 && after && wrong_in(after, p) == 0,
        what + "the tile, the other view and a view mapped after do not see it");
  if (after) os_view_unmap(after, p.bytes, p.at(), p.copies());
  stretches s;
  long long n = os_view_written(a, 0, p.bytes / page, stretches::add, &s);
  std::vector<size_t> want = {e * sizeof(double) / page, 1};
  if (n >= 0 || written_known)
    check(n == 1 && s.at == want && os_view_written(b, 0, p.bytes / page, nullptr, nullptr) == 0,
          what + "the written page found alone, and none in the other view");
}

// A case of pieces: two views, one mapping a piece, read and written
// through, then unmapped with nothing left.
void pieces(const layout &c) {
  plan p = plan_of(c);
  std::string what = std::string(c.what) + ": ";
  long maps0 = mappings(), handles0 = handles();
  os_tile t;
  if (!os_tile_new(p.tile, t)) return check(false, what + "a tile made");
  fill(t, p);
  long maps1 = mappings();
  auto *a = static_cast<double *>(os_view_map(t, p.bytes, p.at(), p.copies()));
  auto *b = static_cast<double *>(os_view_map(t, p.bytes, p.at(), p.copies()));
  check(a && b, what + "two views of " + std::to_string(p.copies()) + " pieces mapped");
  if (maps0 >= 0 && a && b)
    check(mappings() - maps1 == 2 * (long)p.copies(), what + "one mapping a piece");
  if (a && b) write_through(c, p, t, a, b);
  if (a) os_view_unmap(a, p.bytes, p.at(), p.copies());
  if (b) os_view_unmap(b, p.bytes, p.at(), p.copies());
  os_tile_close(t);
  check(mappings() == maps0 && handles() == handles0, what + "unmapped: nothing left");
}

#ifdef _WIN32
// Whether this Windows has placeholders, and if not, why.
bool have_placeholders(std::string &why) {
  HMODULE m = GetModuleHandleW(L"kernelbase.dll");
  using alloc2_fn = PVOID(WINAPI *)(HANDLE, PVOID, SIZE_T, ULONG, ULONG, void *, ULONG);
  auto alloc2 = m ? reinterpret_cast<alloc2_fn>(
                        reinterpret_cast<void (*)()>(GetProcAddress(m, "VirtualAlloc2")))
                  : nullptr;
  if (!alloc2 || !GetProcAddress(m, "MapViewOfFile3")) {
    why = "kernelbase.dll has no VirtualAlloc2 or MapViewOfFile3";
    return false;
  }
  void *p = alloc2(GetCurrentProcess(), nullptr, 1 << 20, MEM_RESERVE | 0x00040000, PAGE_NOACCESS,
                   nullptr, 0);
  if (!p) {
    why =
        "VirtualAlloc2(MEM_RESERVE_PLACEHOLDER) fails with error " + std::to_string(GetLastError());
    return false;
  }
  VirtualFree(p, 0, MEM_RELEASE);
  return true;
}

// Whether the copies of a view are read-only, as after a failure to make it
// writable.
bool read_only(void *v, size_t bytes) {
  MEMORY_BASIC_INFORMATION m;
  for (char *a = (char *)v; a < (char *)v + bytes; a = (char *)m.BaseAddress + m.RegionSize)
    if (!VirtualQuery(a, &m, sizeof m) || m.Protect != PAGE_READONLY) return false;
  return true;
}
#else
// One mprotect() makes a view writable or fails: nothing to undo.
bool read_only(void *, size_t) { return true; }
#endif

// One step failed on purpose: the call that makes it fails, and nothing
// is left mapped or open. `fails` is the call expected to fail: "tile",
// "map", "writable", "written" or "" (none, as where a retry succeeds).
struct failure {
  const char *step, *fails;
};

void fail_at(const plan &p, const failure &f, const std::string &of) {
  long maps0 = mappings(), handles0 = handles();
  fail_too(f.step);
  const char *failed_at = "";
  os_tile t;
  double *v = nullptr;
  bool right = true;
  if (!os_tile_new(p.tile, t)) {
    failed_at = "tile";
  } else {
    fill(t, p);
    v = static_cast<double *>(os_view_map(t, p.bytes, p.at(), p.copies()));
    os_tile_close(t);
    if (!v)
      failed_at = "map";
    else if (right = wrong_in(v, p) == 0, !os_view_writable(v, p.bytes, p.at(), p.copies()))
      failed_at = "writable", right = right && read_only(v, p.bytes);
    else if (written_known &&
             os_view_written(v, 0, p.bytes / os_page_bytes(), nullptr, nullptr) < 0)
      failed_at = "written";
  }
  if (v) {
    right = right && wrong_in(v, p) == 0;
    os_view_unmap(v, p.bytes, p.at(), p.copies());
  }
  fail_too("");
  bool clean = mappings() == maps0 && handles() == handles0;
  check(std::strcmp(failed_at, f.fails) == 0 && clean && right,
        of + ": failing " + f.step + ": " + (*f.fails ? f.fails : "nothing") + " fails (" +
            (*failed_at ? failed_at : "nothing") + " did), nothing left" +
            (clean ? "" : " (but something was)"));
}

// The layer's own names of the steps that differ between layers (the list
// at the top of each os_*.cpp): the tile's file or section, a copy of the
// tile, and the written pages.
#if defined(_WIN32)
const char *const tile_step = "section", *const copy_step = "mapview",
                  *const written_step = "query";
#elif defined(OSTINA_OS_LINUX)
const char *const tile_step = "memfd", *const copy_step = "mmap", *const written_step = "pagemap";
#else
const char *const tile_step = "open", *const copy_step = "mmap", *const written_step = "";
#endif

// Each step that a layer makes a piece at a time, failed at the first
// piece, the k-th and the last: the view is not made, or not made
// writable; the last piece alone is not split off a placeholder.
void at_pieces(const plan &p, size_t k, bool placeholders, const std::string &of) {
  (void)placeholders;
  std::vector<std::string> steps;
  for (size_t at : {(size_t)0, k, p.copies() - 1}) {
    std::string K = ":" + std::to_string(at);
    steps.push_back(copy_step + K);
#ifdef _WIN32
    steps.insert(steps.end(), {"readonly" + K, "protect" + K});
    if (placeholders) steps.push_back("split" + K);
#endif
  }
  for (const std::string &s : steps) {
    bool last = s == "split:" + std::to_string(p.copies() - 1);
    fail_at(p, {s.c_str(), s.compare(0, 7, "protect") == 0 ? "writable" : last ? "" : "map"}, of);
  }
}

void failures(bool placeholders) {
  (void)placeholders;
  plan p = plan_for(1000003, 16);
  std::vector<failure> cases = {{tile_step, "tile"},
                                {"fill", "tile"},
                                {"reserve", "map"},
                                {copy_step, "map"},
                                {"protect", "writable"}};
#ifdef _WIN32
  cases.push_back({"readonly", "map"});
  // Each copy but the last is split off the placeholder left.
  std::string split = "split:" + std::to_string(p.copies() - 2);
  if (placeholders) cases.push_back({split.c_str(), "map"});
#endif
#ifndef _WIN32
  cases.push_back({"ftruncate", "tile"});
#else
  // Tried again at another address; or the fallback instead.
  cases.push_back(placeholders ? failure{"placeholder", ""} : failure{"race:0", ""});
#endif
  if (written_known) cases.push_back({written_step, "written"});
    // Linux's names are Linux's alone: elsewhere they fail nothing.
#ifndef OSTINA_OS_LINUX
  for (const char *step : {"memfd", "pagemap"}) cases.push_back({step, ""});
#endif
  std::string of = "periodic, " + std::to_string(p.copies()) + " copies";
  for (const failure &f : cases) fail_at(p, f, of);
  at_pieces(p, 7, placeholders, of);
  // The sixth piece maps a tile offset that two before it map.
  plan q = plan_of(layouts()[0]);
  at_pieces(q, 5, placeholders, "pieces, " + std::to_string(q.copies()));
}

// Views of a tile of the least size, as many copies in all as the library
// allows itself (its share of the limit, map_budget.h), each copy one
// mapping; then unmapped.
void cap() {
  double system = os_map_limit(), limit = map_limit(system);
  double kernel = number_in("/proc/sys/vm/max_map_count");
#ifdef OSTINA_OS_LINUX
  check(system == kernel, "the system's limit is the kernel's vm.max_map_count");
#else
  check(system == -1, "the system sets no limit on mappings");
#endif
  check(limit > 0, "the library's limit on mappings: " + std::to_string((long)limit));
  if (kernel > 0) check(limit <= kernel, "the limit is within the kernel's vm.max_map_count");
  size_t budget = (size_t)map_budget(system), per = 2048;
  plan p = plan_for(per * (64 << 10) / sizeof(double), per);
  long maps0 = mappings(), handles0 = handles();
  os_tile t;
  if (!os_tile_new(p.tile, t)) return check(false, "a tile made");
  fill(t, p);
  std::vector<std::pair<double *, plan>> views;
  size_t made = 0;
  auto start = std::chrono::steady_clock::now();
  while (made < budget) {
    size_t copies = std::min(p.copies(), budget - made);
    plan q = p;
    q.bytes = copies * p.tile;
    q.n = q.bytes / sizeof(double);
    q.pieces.resize(copies);
    q.pieces.back().bytes = p.tile;  // whole copies
    auto *v = static_cast<double *>(os_view_map(t, q.bytes, q.at(), q.copies()));
    if (!v) break;
    views.push_back({v, q});
    made += copies;
  }
  double map_ms = ms_since(start);
  os_tile_close(t);
  bool right = true;
  for (auto &v : views) right = right && wrong(v.first, v.second.n, 8191) == 0;
  check(made == budget && right, std::to_string(views.size()) + " views of " +
                                     std::to_string(made) +
                                     " copies in all mapped, and read right");
  if (maps0 >= 0) check(mappings() - maps0 == (long)made, "one mapping a copy");
  std::printf("figures: %zu mappings in %.0f ms\n", made, map_ms);
  for (auto &v : views) os_view_unmap(v.first, v.second.bytes, v.second.at(), v.second.copies());
  check(mappings() == maps0 && handles() == handles0, "all unmapped: the mappings as before");
}

// Every call fails, and nothing is claimed.
void stub() {
  os_tile t = {-1, nullptr, 0};
  check(!os_views_by_default() && os_map_limit() == 0, "no views by default, no mappings");
  check(!os_tile_new(1 << 20, t) && !t.fill, "no tile");
  os_piece one = {0, 0, 1 << 20};
  check(!os_view_map(t, 1 << 20, &one, 1) && !os_view_writable(nullptr, 0, &one, 1), "no view");
  check(os_view_written(nullptr, 0, 1, nullptr, nullptr) == -1, "written pages unknown");
}

// Whether the layer tells which pages of a view were written, asked of a
// small one.
bool tells_written() {
  os_tile t;
  if (!os_tile_new(1 << 16, t)) return false;
  os_piece one = {0, 0, 1 << 16};
  void *v = os_view_map(t, 1 << 16, &one, 1);
  os_tile_close(t);
  bool known = v && os_view_writable(v, 1 << 16, &one, 1) &&
               os_view_written(v, 0, (1 << 16) / os_page_bytes(), nullptr, nullptr) >= 0;
  if (v) os_view_unmap(v, 1 << 16, &one, 1);
  return known;
}

#ifndef _WIN32
// The VmFlags of the mapping that starts at `at`, as /proc/self/smaps
// gives them; "" where it says nothing.
std::string vm_flags(const void *at) {
  FILE *f = std::fopen("/proc/self/smaps", "r");
  if (!f) return "";
  char line[512], start[32];
  std::snprintf(start, sizeof start, "%lx-", (unsigned long)(uintptr_t)at);
  std::string flags;
  bool here = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strchr(line, '-') && std::strchr(line, '-') < std::strchr(line, ' '))
      here = std::strncmp(line, start, std::strlen(start)) == 0;
    else if (here && std::strncmp(line, "VmFlags:", 8) == 0)
      flags = line + 8;
  }
  std::fclose(f);
  return flags;
}
#endif

// Huge pages asked for over a block that starts inside a page: where the
// kernel gives them on request, the block's whole pages are marked (none
// under macOS's rules, which have no such advice).
void huge_pages() {
#if !defined(_WIN32) && defined(MADV_HUGEPAGE)
  struct stat st;
  bool offered = stat("/sys/kernel/mm/transparent_hugepage/enabled", &st) == 0;
#ifdef PORTABLE_MACOS_RULES
  bool marks = false;
#else
  bool marks = true;
#endif
  size_t bytes = 16 << 20, page = os_page_bytes();
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
  if (p == MAP_FAILED) return check(false, "a block for huge pages");
  os_advise_huge_pages((char *)p + 100, bytes - 100);
  uintptr_t first = ((uintptr_t)p + 100 + page - 1) / page * page;
  std::string flags = vm_flags((void *)first);
  if (offered)
    check((flags.find(" hg") != std::string::npos) == marks &&
              vm_flags(p).find(" hg") == std::string::npos,
          marks ? "huge pages asked for over the block's whole pages alone"
                : "no huge pages asked for");
  munmap(p, bytes);
#else
  // Nothing to ask: the call does nothing.
  os_advise_huge_pages(nullptr, 0);
#endif
}

// The run over one way of mapping.
void run(size_t n, bool placeholders) {
  written_known = tells_written();
#ifdef OSTINA_OS_LINUX
  check(written_known, "the written pages told");
#endif
  whole(plan_for(n));
  for (const layout &c : layouts()) pieces(c);
  huge_pages();
  failures(placeholders);
  cap();
}

}  // namespace

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  size_t n = argc > 1 ? (size_t)std::atof(argv[1]) : 1000000000;
  const char *name = argc > 2 ? argv[2] : "layer";
  std::printf(
      "%s: page %zu bytes, tile unit %zu, mapping limit %.0f (the system's: %.0f), views by "
      "default: %s\n",
      name, os_page_bytes(), os_tile_unit(), map_limit(os_map_limit()), os_map_limit(),
      os_views_by_default() ? "yes" : "no");
  if (os_map_limit() == 0) {
    stub();  // the stub layer
  } else {
#ifdef _WIN32
    std::string why;
    if (have_placeholders(why)) {
      std::printf("windows: placeholders\n");
      run(n, true);
      always = "placeholder";
    } else {
      std::printf("windows: placeholders unavailable (%s): skipped\n", why.c_str());
    }
    std::printf("windows: fixed-address fallback\n");
#endif
    run(n, false);
#ifndef _WIN32
    const char *tmp = std::getenv("TMPDIR");
    check(entries("/dev/shm", "ostina-") <= 0 && (!tmp || entries(tmp, "ostina-") <= 0),
          "no shared memory object or file left with a name");
#endif
  }
  std::printf("%s: %d passed, %d failed\n", name, passed, failed);
  return failed ? 1 : 0;
}
