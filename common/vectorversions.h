#pragma once
// The pixel loops run at memory speed only with wide vector units. The
// shipped build targets every x86-64 CPU, so the hot loops get extra
// versions for the wider units, picked when the program loads. Every
// version computes the same integer results.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
// The x86-64 feature levels 4 (AVX-512) and 3 (AVX2).
#define NJ_VECTOR_VERSIONS \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
// AVX-512 and AVX2 alone.
#define NJ_WIDE_VERSIONS __attribute__((target_clones("avx512f", "avx2", "default")))
// AVX2 alone, for loops that AVX-512 does not make faster.
#define NJ_AVX2_VERSIONS __attribute__((target_clones("avx2", "default")))
#else
#define NJ_VECTOR_VERSIONS
#define NJ_WIDE_VERSIONS
#define NJ_AVX2_VERSIONS
#endif
