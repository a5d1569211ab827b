// The processor's vector instructions, for the fast medal pass and its grid
// (MIRUTEKA_SIMD says whether the compiler targets them).
#pragma once

#include "medal_grid.h"

#if MIRUTEKA_SIMD
// GCC 12 takes the intrinsics' deliberately undefined start values for
// uninitialised ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
