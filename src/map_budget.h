// The mappings that all views together may hold: a share of what the
// process may hold, which is the system's limit where it sets one (Linux's
// vm.max_map_count) and Linux's default where it sets none or does not
// say. The library's rule, not the system's: the layers report the
// system's limit alone (os_map_limit()). Nothing of R in it, so that the
// layer's own test keeps to the same budget.
#ifndef OSTINA_MAP_BUDGET_H
#define OSTINA_MAP_BUDGET_H

namespace {

// Linux's default vm.max_map_count, kept where the system sets no limit:
// macOS has none (short of one, it kills the process with the most
// mappings), FreeBSD and Windows none but memory.
constexpr double default_map_limit = 65530;
// All views together use at most this share of the limit.
constexpr double map_limit_share = 0.5;

// The mappings the process may hold, from the system's answer: 0 where
// views cannot be made.
inline double map_limit(double system) { return system < 0 ? default_map_limit : system; }

inline double map_budget(double system) { return map_limit_share * map_limit(system); }

}  // namespace

#endif
