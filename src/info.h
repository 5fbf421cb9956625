// What an object holds (info.cpp), for cyclo_info().
#ifndef OSTINA_INFO_H
#define OSTINA_INFO_H

#include "cyclo.h"

// What an object holds (info.cpp), for cyclo_info().
extern "C" attribute_visible SEXP describe_cyclo(SEXP x);

#endif
