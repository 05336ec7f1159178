/*
 * Computes the sums of products with AVX2 on x86-64 builds by GCC-compatible compilers.
 * correlatePatch() passes the job to correlateAvx2(), which walks the shifts in groups and has
 * correlateShifts() store each sum in its own place in products. Other builds get a stub that
 * writes nothing, and patchCorrelationAvailable() is false there.
 */
#include "guiding/patchcorrelation.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NJ_PATCH_CORRELATION_AVX2 1
#endif

namespace nj::guiding {

#ifdef NJ_PATCH_CORRELATION_AVX2

// The target attributes compile the code below for AVX2 whatever the rest of the build allows, so
// the processor must be asked at run time.
bool patchCorrelationAvailable() {
    return __builtin_cpu_supports("avx2");
}

namespace {

// N horizontal shifts at once: each patch block is loaded once for all of
// them, and their sums stay in registers over the whole patch. 16 products
// a step with vpmaddwd (pairs added into 32-bit lanes), widened into 64-bit
// lanes before a lane can overflow.
template <int N>
__attribute__((target("avx2"), always_inline)) inline void correlateShifts(
    const PatchCorrelation& job, int sy, int sx, std::int64_t* products) {
    const int blocks = job.patchStride / 16;
    // A step of zero would keep the block loop from ever advancing.
    const int perWiden = std::max(1, job.blocksPerWiden);
    __m256i low[N], high[N];
    for (int n = 0; n < N; ++n) low[n] = high[n] = _mm256_setzero_si256();
    for (int a = 0; a < job.rows; ++a) {
        const std::int16_t* p = job.patch + static_cast<std::size_t>(a) * job.patchStride;
        const std::int16_t* w =
            job.window + static_cast<std::size_t>(a + sy) * job.windowStride + sx;
        // Each pass adds as many blocks as a 32-bit lane can hold. With values up to 4095 a block
        // adds at most 2 * 4095^2 = 33538050 to a lane, so 64 blocks fit.
        for (int k0 = 0; k0 < blocks; k0 += perWiden) {
            const int k1 = std::min(blocks, k0 + perWiden);
            __m256i lane[N];
            for (int n = 0; n < N; ++n) lane[n] = _mm256_setzero_si256();
            for (int k = k0; k < k1; ++k) {
                const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16 * k));
                for (int n = 0; n < N; ++n) {
                    const __m256i wv =
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + n + 16 * k));
                    lane[n] = _mm256_add_epi32(lane[n], _mm256_madd_epi16(pv, wv));
                }
            }
            for (int n = 0; n < N; ++n) {
                // Sign-extends the lower four lanes, and the next statement the upper four; which
                // lane a product landed in does not matter, as all are summed at the end.
                low[n] = _mm256_add_epi64(low[n],
                                          _mm256_cvtepi32_epi64(_mm256_castsi256_si128(lane[n])));
                high[n] = _mm256_add_epi64(
                    high[n], _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lane[n], 1)));
            }
        }
    }
    for (int n = 0; n < N; ++n) {
        alignas(32) std::int64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(low[n], high[n]));
        products[static_cast<std::size_t>(sy) * job.shiftsX + sx + n] =
            lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
}

__attribute__((target("avx2"))) void correlateAvx2(const PatchCorrelation& job,
                                                   std::int64_t* products) {
    // Four shifts need twelve accumulators, which leaves room among the sixteen AVX2 registers for
    // the patch block.
    constexpr int group = 4;
    for (int sy = 0; sy < job.shiftsY; ++sy) {
        int sx = 0;
        // Ten shifts run as groups at 0 and 4, then singly at 8 and 9.
        for (; sx + group <= job.shiftsX; sx += group)
            correlateShifts<group>(job, sy, sx, products);
        for (; sx < job.shiftsX; ++sx) correlateShifts<1>(job, sy, sx, products);
    }
}

}  // namespace

void correlatePatch(const PatchCorrelation& job, std::int64_t* products) {
    correlateAvx2(job, products);
}

#else

bool patchCorrelationAvailable() {
    return false;
}

void correlatePatch(const PatchCorrelation&, std::int64_t*) {}

#endif

}  // namespace nj::guiding
