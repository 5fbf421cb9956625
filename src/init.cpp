// Library entry: the seven classes, their methods and the .Call routines.
#include "construct.h"
#include "copy.h"
#include "hints.h"
#include "info.h"
#include "map.h"
#include "options.h"
#include "pairs.h"
#include "read.h"
#include "rep.h"
#include "serialize.h"
#include "state.h"
#include "subset.h"
#include "summary.h"
#include "threads.h"
#include "view.h"

namespace {

// Methods every class shares: Inspect, Length, Serialized_state,
// Unserialize, Duplicate, Coerce.
void set_common(R_altrep_class_t cls) {
  // These setters take a class of any vector type, so one function serves all seven. They replace
  // entries in a method table that R filled with defaults when the class was made.
  R_set_altrep_Inspect_method(cls, cyclo_Inspect);
  R_set_altrep_Length_method(cls, cyclo_Length);
  // R hands Unserialize the very state that Serialized_state returned, so a change to the layout
  // of one needs the other changed with it.
  R_set_altrep_Serialized_state_method(cls, cyclo_Serialized_state);
  R_set_altrep_Unserialize_method(cls, cyclo_Unserialize);
  // For Duplicate and Coerce, a C NULL from the method tells R to do the work its own way.
  R_set_altrep_Duplicate_method(cls, cyclo_Duplicate);
  R_set_altrep_Coerce_method(cls, cyclo_Coerce);
}

// Sets the pair behind every data pointer R asks for. Dataptr has to produce a pointer, while
// Dataptr_or_null may answer null, which sends the caller to element or region reads instead.
void set_dataptr(R_altrep_class_t cls) {
  R_set_altvec_Dataptr_method(cls, cyclo_Dataptr);
  R_set_altvec_Dataptr_or_null_method(cls, cyclo_Dataptr_or_null);
}

// Makes the class and stores its handle in the global and in cls at once; both refer to the same
// method table, so what is set through cls holds for the global too. Serialized objects name their
// class and package, so renaming either string would cut saved objects off from their class.
void init_real(DllInfo *dll) {
  R_altrep_class_t cls = cyclo_real_class = R_make_altreal_class("cyclo_real", "ostina", dll);
  set_common(cls);
  set_dataptr(cls);
  R_set_altreal_Elt_method(cls, cyclo_real_Elt);
  R_set_altvec_Extract_subset_method(cls, cyclo_real_Extract_subset);
  R_set_altreal_Get_region_method(cls, cyclo_real_Get_region);
  R_set_altreal_Is_sorted_method(cls, cyclo_real_Is_sorted);
  R_set_altreal_No_NA_method(cls, cyclo_real_No_NA);
  // Min and Max are shared with the integer class, while Sum has a function for each type. R
  // computes the summary itself when one of these returns C NULL.
  R_set_altreal_Min_method(cls, cyclo_Min);
  R_set_altreal_Max_method(cls, cyclo_Max);
  R_set_altreal_Sum_method(cls, cyclo_real_Sum);
}

void init_int(DllInfo *dll) {
  R_altrep_class_t cls = cyclo_int_class = R_make_altinteger_class("cyclo_int", "ostina", dll);
  set_common(cls);
  set_dataptr(cls);
  R_set_altinteger_Elt_method(cls, cyclo_int_Elt);
  R_set_altvec_Extract_subset_method(cls, cyclo_int_Extract_subset);
  R_set_altinteger_Get_region_method(cls, cyclo_int_Get_region);
  R_set_altinteger_Is_sorted_method(cls, cyclo_int_Is_sorted);
  R_set_altinteger_Min_method(cls, cyclo_Min);
  R_set_altinteger_Max_method(cls, cyclo_Max);
  R_set_altinteger_Sum_method(cls, cyclo_int_Sum);
  R_set_altinteger_No_NA_method(cls, cyclo_int_No_NA);
}

// A logical class has no Min or Max to set in R's interface. Its sortedness stays at R's default,
// which is unknown.
void init_lgl(DllInfo *dll) {
  R_altrep_class_t cls = cyclo_lgl_class = R_make_altlogical_class("cyclo_lgl", "ostina", dll);
  set_common(cls);
  set_dataptr(cls);
  R_set_altlogical_Elt_method(cls, cyclo_lgl_Elt);
  R_set_altvec_Extract_subset_method(cls, cyclo_lgl_Extract_subset);
  R_set_altlogical_Get_region_method(cls, cyclo_lgl_Get_region);
  R_set_altlogical_Sum_method(cls, cyclo_lgl_Sum);
  R_set_altlogical_No_NA_method(cls, cyclo_lgl_No_NA);
}

// R's interface offers complex classes no sortedness, NA or summary methods, so reading is all
// there is to set.
void init_cplx(DllInfo *dll) {
  R_altrep_class_t cls = cyclo_cplx_class = R_make_altcomplex_class("cyclo_cplx", "ostina", dll);
  set_common(cls);
  set_dataptr(cls);
  R_set_altcomplex_Elt_method(cls, cyclo_cplx_Elt);
  R_set_altvec_Extract_subset_method(cls, cyclo_cplx_Extract_subset);
  R_set_altcomplex_Get_region_method(cls, cyclo_cplx_Get_region);
}

// With no Get_region set, R's default copies a region by calling Elt for each element.
void init_raw(DllInfo *dll) {
  R_altrep_class_t cls = cyclo_raw_class = R_make_altraw_class("cyclo_raw", "ostina", dll);
  set_common(cls);
  set_dataptr(cls);
  R_set_altraw_Elt_method(cls, cyclo_raw_Elt);
  R_set_altvec_Extract_subset_method(cls, cyclo_raw_Extract_subset);
}

// The character class serves data pointers too: sort(), match(), factor()
// and many more ask a character vector for one.
void init_str(DllInfo *dll) {
  R_altrep_class_t cls = cyclo_str_class = R_make_altstring_class("cyclo_str", "ostina", dll);
  set_common(cls);
  set_dataptr(cls);
  R_set_altstring_Elt_method(cls, cyclo_str_Elt);
  R_set_altvec_Extract_subset_method(cls, cyclo_str_Extract_subset);
  // R's default for this method is an error, so SET_STRING_ELT() on such an object depends on this
  // entry.
  R_set_altstring_Set_elt_method(cls, cyclo_str_Set_elt);
  R_set_altstring_Is_sorted_method(cls, cyclo_str_Is_sorted);
  R_set_altstring_No_NA_method(cls, cyclo_str_No_NA);
}

// The list class serves data pointers too: C code reads a list's elements
// through one (data.table's setDT() does).
void init_list(DllInfo *dll) {
  R_altrep_class_t cls = cyclo_list_class = R_make_altlist_class("cyclo_list", "ostina", dll);
  set_common(cls);
  set_dataptr(cls);
  R_set_altlist_Elt_method(cls, cyclo_list_Elt);
  R_set_altvec_Extract_subset_method(cls, cyclo_list_Extract_subset);
  // As for strings, SET_VECTOR_ELT() on such an object comes here, since R's default only raises
  // an error.
  R_set_altlist_Set_elt_method(cls, cyclo_list_Set_elt);
}

// A .Call routine as R's table holds it. GCC takes void (*)(void) to match
// every function type, so the cast through it draws no warning.
template <class F>
DL_FUNC routine(F *f) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(f));
}

}  // namespace

// The type table for R code: the bytes of one element of each type served,
// named by the type (R/cyclo.R keeps its own, checked against this one).
extern "C" attribute_visible SEXP class_types() {
  // Taken from the array itself, so a type added to cyclo_classes appears in the result without a
  // change here.
  constexpr int n = sizeof cyclo_classes / sizeof cyclo_classes[0];
  SEXP bytes = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  for (int k = 0; k < n; k++) {
    REAL(bytes)[k] = (double)cyclo_elt_bytes(cyclo_classes[k].type);
    // Rf_mkChar() may run the garbage collector, which is why both vectors stay protected through
    // the loop. The name is R's own for the type, such as "double" for REALSXP.
    SET_STRING_ELT(names, k, Rf_mkChar(Rf_type2char(cyclo_classes[k].type)));
  }
  Rf_setAttrib(bytes, R_NamesSymbol, names);
  UNPROTECT(2);
  return bytes;
}

namespace {

// Each row holds the name R code calls, the function and its number of arguments. R checks a call
// against that number and passes that many SEXPs, so it must equal the function's parameter count.
// The row of nulls ends the table.
const R_CallMethodDef call_methods[] = {
    {"rep_compact", routine(rep_compact), 6},
    {"rep_reproduced", routine(rep_reproduced), 4},
    {"make_cyclo", routine(make_cyclo), 3},
    {"make_cyclo_len", routine(make_cyclo_len), 3},
    {"make_rep_real", routine(make_rep_real), 2},
    {"make_cyclo_runs", routine(make_cyclo_runs), 3},
    {"make_cyclo_wide", routine(make_cyclo_wide), 4},
    {"thread_limit", routine(thread_limit), 0},
    {"class_types", routine(class_types), 0},
    {"option_warnings_reset", routine(option_warnings_reset), 0},
    {"describe_cyclo", routine(describe_cyclo), 1},
    {"view_maps", routine(view_maps), 0},
    {"map_pattern", routine(map_pattern), 3},
    {"map_present", routine(map_present), 1},
    {"map_cyclo", routine(map_cyclo), 2},
    {"map_result", routine(map_result), 2},
    {"map_over", routine(map_over), 3},
    {"map_counts", routine(map_counts), 1},
    {"map_written", routine(map_written), 2},
    {"map_patch", routine(map_patch), 3},
    {"map_shape", routine(map_shape), 1},
    {"map_variant", routine(map_variant), 3},
    {"map_take", routine(map_take), 3},
    {"map_agrees", routine(map_agrees), 4},
    {"map_probes", routine(map_probes), 3},
    {"map_agree_all", routine(map_agree_all), 3},
    {"map_merge", routine(map_merge), 2},
    {nullptr, nullptr, 0},
};

}  // namespace

// R finds this function by its name, R_init_ followed by the library's name, and runs it once on
// loading. The class handles are therefore set before any routine can make an object.
extern "C" attribute_visible void R_init_ostina(DllInfo *dll) {
  init_real(dll);
  init_int(dll);
  init_lgl(dll);
  init_cplx(dll);
  init_raw(dll);
  init_str(dll);
  init_list(dll);
  // Only the .Call table is given; the null arguments stand for .C, .Fortran and .External.
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  // Turns off lookup of unregistered symbols, so a new routine can be called from R only once it
  // has a row in call_methods.
  R_useDynamicSymbols(dll, FALSE);
}
