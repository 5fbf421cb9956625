// View plans: a periodic tile where the period in whole units is short
// enough, run blocks where runs cover whole units, whichever tile is the
// smaller. A page inside one run holds one value throughout, so every such
// page of a value has the same bytes: one block of them serves every run
// of that value, mapped again along it, and the units on which runs end
// are the tile's alone. The block length B trades tile bytes for
// mappings: the plan takes the smallest B whose mappings fit.
#include "plan.h"
#include "map_budget.h"
#include "read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A tile may be at most this share of the vector, and a periodic one at
// most period_cap bytes (most_tile once grown).
constexpr double most_share = 1.0 / 8;
constexpr double period_cap = 64.0 * (1 << 20);
// A periodic view maps its tile at most most_maps times, and at most a
// share of the mappings that the views have left (so that the hundredth
// view still fits, with a larger tile); the tile grows to fit, and is
// never less than least_tile bytes and never more than most_tile. A view
// that would need a tile of more than half the vector, or more mappings
// than that, is not made.
constexpr size_t most_maps = 2048;
constexpr size_t most_tile = 256 << 20;
constexpr double left_share = 1.0 / 16;
constexpr size_t least_maps = 2;
constexpr size_t least_tile = 64 << 10;
// A view of runs takes at most this share of the system's mapping limit,
// and no more than the views have left.
constexpr double run_share = 1.0 / 4;

const char *const too_long_period = "its period in whole pages is more than 1/8 of it";

size_t gcd(size_t a, size_t b) {
  while (b) {
    size_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

template <class T>
T *alloc(size_t n) {
  return static_cast<T *>(std::calloc(n ? n : 1, sizeof(T)));
}

const char *periodic(const cyclo_shape &s, double left, cyclo_plan &p) {
  double total = (double)s.length * p.elt, period = (double)s.plen * (double)s.each * p.elt;
  if (period > period_cap) return "its period is longer than a view's tile may be (64 MiB)";
  double base = period / gcd((size_t)period, p.unit) * p.unit;
  if (base > period_cap)
    return "its period in whole pages is longer than a view's tile may be (64 MiB)";
  if (base > total * most_share) return too_long_period;
  size_t b = (size_t)base;
  size_t maps = (size_t)std::min<double>(most_maps, left * left_share);
  if (maps < least_maps) return "the views' share of the system's mappings is used up";
  size_t want = std::max(least_tile, (p.bytes + maps - 1) / maps);
  p.tile = std::min((want + b - 1) / b, std::max<size_t>(most_tile / b, 1)) * b;
  p.maps = (p.bytes + p.tile - 1) / p.tile;
  if (p.maps < least_maps || p.maps > maps) return "its view would need too many mappings";
  p.pieces = alloc<os_piece>(p.maps);
  p.fills = alloc<cyclo_fill_step>(1);
  if (!p.pieces || !p.fills) return "memory for its plan ran out";
  for (size_t k = 0; k < p.maps; k++) {
    size_t at = k * p.tile;
    p.pieces[k] = {at, 0, std::min(p.tile, p.bytes - at)};
  }
  p.fills[0] = {0, p.tile / p.unit, 0, false};
  p.steps = 1;
  p.name = "periodic";
  return nullptr;
}

// The runs of shape s in position order, empty ones skipped and
// neighbours of one parent element joined: fn(from, to, element).
template <class F>
void each_run(const cyclo_shape &s, F fn) {
  R_xlen_t from = 0, to = 0, key = -1;
  auto add = [&](R_xlen_t a, R_xlen_t b, R_xlen_t k) {
    if (b <= a) return;
    if (k == key && a == to) {
      to = b;
      return;
    }
    if (key >= 0) fn(from, to, key);
    from = a;
    to = b;
    key = k;
  };
  if (s.ends) {
    for (R_xlen_t k = 0; k < s.plen; k++)
      add(k ? (R_xlen_t)s.ends[k - 1] : 0, (R_xlen_t)s.ends[k], k);
  } else {
    R_xlen_t k = 0;
    for (R_xlen_t a = 0; a < s.length; a += s.each, k = k + 1 == s.plen ? 0 : k + 1)
      add(a, std::min(a + s.each, s.length), k);
  }
  if (key >= 0) fn(from, to, key);
}

// A stretch of whole units inside one run, which its element's block
// serves; the units between stretches are literal.
struct stretch {
  size_t unit, units;
  R_xlen_t key;
};

// What a runs plan is made of: its stretches, the longest stretch of each
// element (0 for one with none), the literal units and their stretches.
struct run_layout {
  stretch *st;
  size_t n, *longest, keys, literal, gaps, units;
};

size_t maps_for(const run_layout &r, size_t B) {
  size_t m = r.gaps;
  for (size_t k = 0; k < r.n; k++) {
    size_t b = std::min(B, r.longest[r.st[k].key]);
    m += (r.st[k].units + b - 1) / b;
  }
  return m;
}

size_t units_for(const run_layout &r, size_t B) {
  size_t u = r.literal;
  for (size_t k = 0; k < r.keys; k++) u += std::min(B, r.longest[k]);
  return u;
}

// The tile's layout for block length B: each element's block, in the
// order its first stretch comes, then the literal units in position order;
// a piece for each literal stretch and for each block's length along a
// stretch.
const char *lay_out(const run_layout &r, size_t B, cyclo_plan &p) {
  constexpr size_t none = (size_t)-1;
  size_t *at = alloc<size_t>(r.keys), blocks = 0;
  for (size_t k = 0; k < r.keys; k++) blocks += r.longest[k] > 0;
  p.pieces = alloc<os_piece>(maps_for(r, B));
  p.fills = alloc<cyclo_fill_step>(blocks + r.gaps);
  if (!at || !p.pieces || !p.fills) {
    std::free(at);
    return "memory for its plan ran out";
  }
  std::fill(at, at + r.keys, none);
  size_t tile_at = 0, U = p.unit, per = U / p.elt;
  // A block's element is read at the start of its first stretch.
  for (size_t k = 0; k < r.n; k++) {
    const stretch &st = r.st[k];
    if (at[st.key] != none) continue;
    size_t b = std::min(B, r.longest[st.key]);
    at[st.key] = tile_at;
    p.fills[p.steps++] = {tile_at * U, b, (R_xlen_t)(st.unit * per), true};
    tile_at += b;
  }
  size_t m = 0, next = 0;
  auto literal = [&](size_t to) {
    if (to <= next) return;
    p.fills[p.steps++] = {tile_at * U, to - next, (R_xlen_t)(next * per), false};
    p.pieces[m++] = {next * U, tile_at * U, (to - next) * U};
    tile_at += to - next;
  };
  for (size_t k = 0; k < r.n; k++) {
    const stretch &st = r.st[k];
    literal(st.unit);
    size_t b = std::min(B, r.longest[st.key]);
    for (size_t u = 0; u < st.units; u += b)
      p.pieces[m++] = {(st.unit + u) * U, at[st.key] * U, std::min(b, st.units - u) * U};
    next = st.unit + st.units;
  }
  literal(r.units);
  std::free(at);
  p.maps = m;
  p.tile = tile_at * U;
  // The last piece ends where the range does.
  p.pieces[m - 1].bytes = p.bytes - p.pieces[m - 1].at;
  p.name = "runs";
  return nullptr;
}

const char *runs(const cyclo_shape &s, double left, cyclo_plan &p) {
  size_t U = p.unit, e = p.elt;
  size_t n_runs = s.ends ? (size_t)s.plen : (size_t)((s.length + s.each - 1) / s.each);
  double total = (double)s.length * e;
  if (total < 2.0 * U * (double)n_runs) return "its runs are shorter than two pages";
  double allow = std::min(left, run_share * map_limit(os_map_limit()));
  if (allow < least_maps) return "the views' share of the system's mappings is used up";
  if ((double)n_runs > allow) return "its runs would need too many mappings";
  run_layout r = {alloc<stretch>(n_runs), 0, nullptr, 0, 0, 0, 0};
  r.keys = s.ends ? (size_t)s.plen : std::min((size_t)s.plen, n_runs);
  r.longest = alloc<size_t>(r.keys);
  r.units = ((size_t)s.length * e + U - 1) / U;
  const char *why = "memory for its plan ran out";
  if (r.st && r.longest) {
    size_t next = 0, covered = 0, most = 0;
    each_run(s, [&](R_xlen_t a, R_xlen_t b, R_xlen_t key) {
      size_t fu = ((size_t)a * e + U - 1) / U, lu = (size_t)b * e / U;
      if (lu <= fu) return;
      r.st[r.n++] = {fu, lu - fu, key};
      r.longest[key] = std::max(r.longest[key], lu - fu);
      most = std::max(most, lu - fu);
      r.gaps += fu > next;
      covered += lu - fu;
      next = lu;
    });
    r.gaps += r.units > next;
    r.literal = r.units - covered;
    // The least block length whose mappings fit.
    size_t lo = 1, hi = std::max<size_t>(most, 1);
    if (r.n == 0) {
      why = "its runs are shorter than two pages";
    } else if (maps_for(r, hi) > allow) {
      why = "its runs would need too many mappings";
    } else {
      while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (maps_for(r, mid) <= allow)
          hi = mid;
        else
          lo = mid + 1;
      }
      if ((double)units_for(r, lo) * U > total * most_share)
        why = "its runs in whole pages would need a tile of more than 1/8 of it";
      else
        why = lay_out(r, lo, p);
    }
  }
  std::free(r.st);
  std::free(r.longest);
  return why;
}

template <class T>
void fill_steps(const cyclo_shape &s, const cyclo_plan &p, char *tile) {
  using V = typename T::value;
  size_t per = p.unit / sizeof(V);
  for (size_t k = 0; k < p.steps; k++) {
    const cyclo_fill_step &f = p.fills[k];
    V *to = reinterpret_cast<V *>(tile + f.to);
    size_t n = f.units * per;
    if (f.block) {
      V v;
      cyclo_fill<T>(s, f.from, 1, &v);
      std::fill(to, to + n, v);
    } else {
      // Past the vector's end the tile keeps the zeros it was made with.
      R_xlen_t m = std::min<R_xlen_t>((R_xlen_t)n, s.length - f.from);
      if (m > 0) cyclo_fill<T>(s, f.from, m, to);
    }
  }
}

}  // namespace

const char *cyclo_plan_view(const cyclo_shape &s, SEXPTYPE t, double left, cyclo_plan &p) {
  p = {nullptr, 0, 0, cyclo_elt_bytes(t), os_tile_unit(), nullptr, 0, nullptr, 0};
  p.bytes = round_up((size_t)s.length * p.elt, os_page_bytes());
  cyclo_plan q = p;
  const char *why_p = s.ends ? "" : periodic(s, left, p);
  // Runs are tried where the object's runs are at least a unit long.
  bool long_runs = s.ends || (double)s.each * p.elt >= (double)p.unit;
  const char *why_r = long_runs ? runs(s, left, q) : "";
  // The other plan goes, made or not (a refused one may hold a part).
  bool take_runs = !why_r && (why_p || q.tile < p.tile);
  cyclo_plan_free(take_runs ? p : q);
  if (take_runs) p = q;
  if (take_runs || !why_p) return nullptr;
  cyclo_plan_free(p);
  // Short runs in a long period: neither plan serves, and both are why.
  if (!long_runs && s.each > 1 && why_p == too_long_period)
    return "its runs are shorter than a page, and its period in whole pages is more than 1/8 of "
           "it";
  return long_runs ? why_r : why_p;
}

void cyclo_plan_fill(const cyclo_shape &s, SEXPTYPE t, const cyclo_plan &p, void *tile) {
  cyclo_by_type(t, [&](auto tr) { fill_steps<decltype(tr)>(s, p, static_cast<char *>(tile)); });
}

void cyclo_plan_free_fills(cyclo_plan &p) {
  std::free(p.fills);
  p.fills = nullptr;
  p.steps = 0;
}

void cyclo_plan_free(cyclo_plan &p) {
  cyclo_plan_free_fills(p);
  std::free(p.pieces);
  p.pieces = nullptr;
  p.maps = 0;
}
