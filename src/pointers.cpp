// Strings and list elements written as pages. An element R assigns into a
// character or list object goes into its page of the object's view: one
// page is copied, the object stays compact, and a read-only pointer C code
// kept reads the new element. R's collector never sees a view's pages, so
// the object keeps each element written in a table of its own (the
// record's `kept`: list(table, counts)), a vector of the object's type set
// through R's setter, so that the write barrier sees it. The table holds
// distinct elements, and once it has doubled since it was last made, it is
// made again from what the written pages hold: an element written over is
// let go. R's own constants (NULL, NA, "") are never collected, and an
// empty slot holds one: "" in a table of strings, NULL in one of list
// elements.
#include "pointers.h"
#include "state.h"
#include "view.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr R_xlen_t least_slots = 16;

bool is_constant(SEXP v) { return v == R_NilValue || v == NA_STRING || v == R_BlankString; }

SEXP slot(SEXP table, R_xlen_t k) { return cyclo_pointer_getter(table)(table, k); }
SEXP empty_slot(SEXP table) { return TYPEOF(table) == STRSXP ? R_BlankString : R_NilValue; }

// The slot of v in a table of a power of two slots: the one that holds v,
// or the empty one where v goes (tables are at most half full).
R_xlen_t slot_of(SEXP table, SEXP v) {
  R_xlen_t mask = XLENGTH(table) - 1;
  uint64_t h = (uint64_t)(uintptr_t)v * 0x9E3779B97F4A7C15ULL;
  R_xlen_t k = (R_xlen_t)(h >> 24) & mask;
  for (SEXP e, none = empty_slot(table); (e = slot(table, k)) != none && e != v;)
    k = (k + 1) & mask;
  return k;
}

// Puts v in the table unless it is there: whether it was not. No
// allocation.
bool put(SEXP table, SEXP v) {
  R_xlen_t k = slot_of(table, v);
  if (slot(table, k) == v) return false;
  cyclo_pointer_setter(table)(table, k, v);
  return true;
}

R_xlen_t slots_for(double n) {
  R_xlen_t slots = least_slots;
  while ((double)slots < 2 * n + 2) slots *= 2;
  return slots;
}

// The table of twice as many slots, with the same elements.
SEXP grown(SEXP table) {
  SEXP to = PROTECT(Rf_allocVector(TYPEOF(table), 2 * XLENGTH(table)));
  for (R_xlen_t k = 0; k < XLENGTH(table); k++)
    if (slot(table, k) != empty_slot(table)) put(to, slot(table, k));
  UNPROTECT(1);
  return to;
}

// x's kept elements, made empty at the first: list(table, counts), counts
// the elements in the table and how many it held when last made.
SEXP kept_of(SEXP x) {
  SEXP rec = cyclo_record(x), kept = cyclo_get(rec, cyclo_field::kept);
  if (kept != R_NilValue) return kept;
  kept = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(kept, 0, Rf_allocVector(TYPEOF(x), least_slots));
  SEXP counts = Rf_allocVector(REALSXP, 2);
  SET_VECTOR_ELT(kept, 1, counts);
  REAL(counts)[0] = REAL(counts)[1] = 0;
  cyclo_set(rec, cyclo_field::kept, kept);
  UNPROTECT(1);
  return kept;
}

// The elements on x's written pages that are not the pattern's there (the
// parent keeps those): counted, or put in a table given.
struct written_elements {
  const SEXP *view, *pattern;
  const cyclo_shape *shape;
  SEXP table;
  double count;
  static void stretch(void *ctx, R_xlen_t from, R_xlen_t len) {
    auto *w = static_cast<written_elements *>(ctx);
    for (R_xlen_t i = from; i < from + len; i++) {
      SEXP e = w->view[i];
      if (is_constant(e) || (w->pattern && e == w->pattern[cyclo_map(*w->shape, i)])) continue;
      if (!w->table || put(w->table, e)) w->count++;
    }
  }
};

const char *untold = "the pages its elements were written into cannot be told";

// The table made again from x's written pages: once to count, once to
// fill (the passes allocate nothing, so no error cuts them short). Where
// the system cannot say which pages were written, x is built instead.
void prune(SEXP x) {
  const cyclo_shape *s = cyclo_pattern_of(x);
  written_elements w = {static_cast<const SEXP *>(cyclo_shape_of(x)->data),
                        static_cast<const SEXP *>(s->data), s, nullptr, 0};
  SEXP view = cyclo_view(x);
  if (cyclo_view_written(view, 0, s->length, written_elements::stretch, &w) < 0)
    return cyclo_expand(x, untold);
  w.table = PROTECT(Rf_allocVector(TYPEOF(x), slots_for(w.count)));
  w.count = 0;
  if (cyclo_view_written(view, 0, s->length, written_elements::stretch, &w) < 0) {
    UNPROTECT(1);
    return cyclo_expand(x, untold);
  }
  SEXP kept = kept_of(x);
  SET_VECTOR_ELT(kept, 0, w.table);
  REAL(VECTOR_ELT(kept, 1))[0] = REAL(VECTOR_ELT(kept, 1))[1] = w.count;
  UNPROTECT(1);
}

// Keeps v with x; whether the table has doubled since it was last made.
bool keep(SEXP x, SEXP v) {
  if (is_constant(v)) return false;
  SEXP kept = kept_of(x), table = VECTOR_ELT(kept, 0);
  double *counts = REAL(VECTOR_ELT(kept, 1));
  if (slot(table, slot_of(table, v)) == v) return false;
  if (2 * (counts[0] + 1) > (double)XLENGTH(table)) {
    table = grown(table);
    SET_VECTOR_ELT(kept, 0, table);
  }
  put(table, v);
  counts[0]++;
  return counts[0] > 2 * std::max<double>(counts[1], least_slots);
}

}  // namespace

// The element of the pattern there is not kept: the parent keeps it.
bool cyclo_put_pointer(SEXP x, R_xlen_t i, SEXP v) {
  if (!cyclo_writable_view(x)) return false;
  const cyclo_shape *s = cyclo_pattern_of(x);
  const SEXP *pattern = static_cast<const SEXP *>(s->data);
  bool again = !(pattern && v == pattern[cyclo_map(*s, i)]) && keep(x, v);
  static_cast<SEXP *>(const_cast<void *>(cyclo_shape_of(x)->data))[i] = v;
  if (again) prune(x);
  return true;
}
