// The AVX-512 intrinsics, for the files whose functions are compiled for AVX-512 alone.
// GCC 12's AVX-512 intrinsics make their "undefined" vectors from themselves, which
// -Wmaybe-uninitialized takes for a fault at every use (clang has no such warning).
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
