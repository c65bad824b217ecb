/*
 * Applies a fixed-point gain to a run of samples, and finds the peak of a run. Both work through
 * blocks of eight with SSE2 where it is compiled in; a plain loop then carries on from the same
 * index with the remainder, or takes everything without SSE2.
 */
#include "host/card/level_stage.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lyrovane {

void level_samples(const int16_t* in, size_t stride, int16_t* out, size_t n, int32_t gain)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The 32-bit products from their low and high halves, shifted, then packed
    // with signed saturation: exactly the clamp of the one-sample form.
    const __m128i g = _mm_set1_epi16(static_cast<int16_t>(gain));
    for (; i + 8 <= n; i += 8) {
        __m128i s;
        if (stride == 1) {
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        } else {
            // Left channels: sign-extend the even lanes, pack them back to 16 bits.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 8));
            // Shifting left and back by 16 keeps the lower half of each 32-bit lane, the left
            // sample, with its sign; the values already fit 16 bits, so the pack changes none of
            // them.
            s = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        }
        const __m128i lo = _mm_mullo_epi16(s, g);
        const __m128i hi = _mm_mulhi_epi16(s, g);
        // Interleaving the low and high halves rebuilds the full products. With sample 20000 and
        // gain 8192, 163840000 >> 12 is 40000, which the pack clamps to 32767.
        const __m128i p0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), kLevelShift);
        const __m128i p1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), kLevelShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(p0, p1));
    }
#endif
    for (; i < n; ++i)
        out[i] = level_sample(in[i * stride], gain);
}

int peak_level(const int16_t* s, size_t n)
{
    // Starting at 0 gives an empty input a peak of 0, and leaves lo at 0 when nothing is negative.
    int hi = 0, lo = 0;
    size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128i mx = _mm_setzero_si128(), mn = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            mx = _mm_max_epi16(mx, v);
            mn = _mm_min_epi16(mn, v);
        }
        alignas(16) int16_t a[8], b[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(a), mx);
        _mm_store_si128(reinterpret_cast<__m128i*>(b), mn);
        for (int k = 0; k < 8; ++k) {
            hi = std::max(hi, int(a[k]));
            lo = std::min(lo, int(b[k]));
        }
    }
#endif
    for (; i < n; ++i) {
        hi = std::max(hi, int(s[i]));
        lo = std::min(lo, int(s[i]));
    }
    return std::max(hi, -lo);
}

} // namespace lyrovane
