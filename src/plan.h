// View plans (plan.cpp): how a view lays out the full vector of a shape, as
// a tile and the pieces of it mapped over the range. Two plans:
//
//   periodic  whole periods that are also whole tile units, mapped again
//             and again
//   runs      for each value whose runs cover whole units, a block of
//             units that hold it alone, mapped wherever its runs do; and
//             the units on which a run ends, each one literal
#ifndef OSTINA_PLAN_H
#define OSTINA_PLAN_H

#include "cyclo.h"
#include "os.h"

// One step of filling a tile: `units` units at byte `to` of it, either
// every element the one at position `from` (a block), or the elements
// from position `from` on (literal; past the vector's end, zeros).
struct cyclo_fill_step {
  size_t to, units;
  R_xlen_t from;
  bool block;
};

// A view's plan. The pieces and fill steps are the plan's own (malloc),
// given back by cyclo_plan_free.
struct cyclo_plan {
  const char *name;
  size_t bytes, tile, elt, unit;
  os_piece *pieces;
  size_t maps;
  cyclo_fill_step *fills;
  size_t steps;
};

// The cheapest plan (by tile bytes) for shape s of vector type t, within
// `left` mappings; the reason where none fits, else nullptr. Nothing of R
// is called.
const char *cyclo_plan_view(const cyclo_shape &s, SEXPTYPE t, double left, cyclo_plan &p);
// The tile's elements as the plan says, at `tile` (its writable mapping).
// Reading a parent of another class may call R.
void cyclo_plan_fill(const cyclo_shape &s, SEXPTYPE t, const cyclo_plan &p, void *tile);
void cyclo_plan_free_fills(cyclo_plan &p);
void cyclo_plan_free(cyclo_plan &p);

#endif
