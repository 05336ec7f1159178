#pragma once
// The frame loops run at memory speed only with wide vector units. The
// shipped build targets every x86-64 CPU, so the hot loops get extra
// versions for the AVX2 and AVX-512 levels, picked when the program loads.
// Every version computes the same integer results.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define NJ_VECTOR_VERSIONS \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define NJ_VECTOR_VERSIONS
#endif
