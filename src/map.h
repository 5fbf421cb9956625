// Element-wise functions over the pattern (map.cpp), for cyclo_map().
#ifndef OSTINA_MAP_H
#define OSTINA_MAP_H

#include "cyclo.h"

// Element-wise functions over the pattern (map.cpp), for cyclo_map(): x's
// pattern, named as x's names repeat it, when compact x has its pattern's
// other attributes (or, with adopt, x's own over a pattern of none) and,
// unless like is NULL, like's counts (else NULL); the positions of the
// pattern elements x shows where it leaves some out; objects of x's counts
// over the pattern and attributes of compact proto, over r itself, or over
// another pattern with all its attributes; x's counts over the elements it
// shows.
extern "C" attribute_visible SEXP map_pattern(SEXP x, SEXP like, SEXP adopt);
extern "C" attribute_visible SEXP map_present(SEXP x);
extern "C" attribute_visible SEXP map_cyclo(SEXP x, SEXP proto);
extern "C" attribute_visible SEXP map_result(SEXP x, SEXP r);
extern "C" attribute_visible SEXP map_over(SEXP x, SEXP pattern, SEXP order);
extern "C" attribute_visible SEXP map_counts(SEXP x);
// The elements on the written pages of x's view (and x's pattern s with
// them), and an object of x's length written alike with other values.
extern "C" attribute_visible SEXP map_written(SEXP x, SEXP s);
extern "C" attribute_visible SEXP map_patch(SEXP out, SEXP written, SEXP values);
// The check that f is element-wise: x's last element and its shape cut
// down; the variant of a pattern; a vector at a probe's positions; and
// whether f of a probe, a, is r = f(pattern) at its positions with r's
// attributes (FALSE where it cannot tell at once).
extern "C" attribute_visible SEXP map_shape(SEXP x);
extern "C" attribute_visible SEXP map_variant(SEXP s, SEXP len, SEXP last);
extern "C" attribute_visible SEXP map_take(SEXP v, SEXP head, SEXP tail);
extern "C" attribute_visible SEXP map_agrees(SEXP a, SEXP r, SEXP head, SEXP tail);
// Both probes of compact x at once (with the values written into its view
// where written is map_written()'s), and the first of a list of probes
// whose result does not agree at once (0 for none).
extern "C" attribute_visible SEXP map_probes(SEXP x, SEXP s, SEXP written);
extern "C" attribute_visible SEXP map_agree_all(SEXP a, SEXP r, SEXP probes);

#endif
