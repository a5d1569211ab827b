// The processor's vector instructions, for the fast medal pass and its grid
// (MIRUTEKA_SIMD says whether the compiler targets them).
#pragma once

// SSE2 and AVX2 code where the compiler targets x86-64.
#if defined(__x86_64__) && defined(__SSE2__)
#define MIRUTEKA_SIMD 1
#else
#define MIRUTEKA_SIMD 0
#endif

#if MIRUTEKA_SIMD
// GCC 12 takes the intrinsics' deliberately undefined start values for
// uninitialised ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
