// The level stage that makes every core equally loud: each sample times a
// Q12 gain, saturated to 16 bits. It runs over every sample of every render,
// so it works eight samples at a time where the CPU allows; the result is
// the same as the one-sample form, sample for sample.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyrovane {

constexpr int kLevelShift = 12;

// One sample: (s * gain) >> 12, clamped to the int16 range. gain < 32768.
inline int16_t level_sample(int32_t s, int32_t gain)
{
    int32_t v = (s * gain) >> kLevelShift;
    if (v > 32767)
        v = 32767;
    else if (v < -32768)
        v = -32768;
    return static_cast<int16_t>(v);
}

// out[i] = level_sample(in[i * stride], gain) for i < n; stride 1 (mono) or
// 2 (the left channel of interleaved stereo). in may equal out when stride is 1.
void level_samples(const int16_t* in, size_t stride, int16_t* out, size_t n, int32_t gain);

// The largest |s[i]| for i < n (32768 for -32768), 0 when n is 0: a render's
// loudness windows look at every sample too.
int peak_level(const int16_t* s, size_t n);

} // namespace lyrovane
