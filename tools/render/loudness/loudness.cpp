/*
 * Turns 16-bit PCM into an integrated loudness and a true peak. The constructor derives two
 * filters and an interpolation kernel from the sample rate. add() then runs each sample through
 * both paths: filtered energy gathers into 100 ms segments, while the unfiltered signal feeds a
 * running peak. Filter state, history and the open segment persist between calls, so a stream may
 * arrive in chunks of any size. integrated() and true_peak() only read what has gathered so far.
 */
#include "tools/render/loudness/loudness.h"

#include <cmath>
#include <limits>

namespace lyrovane {

namespace {
constexpr int kPhases = 4, kTaps = 12; // per phase
constexpr double kPi = 3.14159265358979323846;

// The segment boundaries are rounded from the start, so that 100 ms stays
// 100 ms at any rate.
uint64_t segment_end(size_t i, uint32_t rate)
{
    // At 11025 Hz the ends are 1102, 2205, 3307: lengths differ by a frame, but the error never
    // accumulates.
    return (uint64_t(i) + 1) * rate / 10;
}
} // namespace

LoudnessMeter::LoudnessMeter(uint32_t rate, int channels) : rate_(rate), channels_(channels), state_(size_t(channels))
{
    // BS.1770's two stages (a high shelf at 1682 Hz, +4 dB, and a high pass
    // at 38 Hz), designed for this rate from their analogue prototypes.
    const double fs = rate;
    {
        const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
        // The tangent prewarps the corner frequency for the bilinear transform, so it stays put at
        // any rate.
        const double k = std::tan(kPi * f0 / fs);
        const double vh = std::pow(10.0, gain_db / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        high_pass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    // Four times oversampling: a Hann-windowed sinc, 48 taps in 4 phases.
    taps_.resize(kPhases * kTaps);
    const int n = kPhases * kTaps;
    for (int p = 0; p < kPhases; ++p)
        for (int t = 0; t < kTaps; ++t) {
            const int i = t * kPhases + p;
            // The centre, 23.5, lies between taps, so the phases fall at odd eighths of a sample
            // and x is never 0 here.
            const double x = (i - (n - 1) / 2.0) / kPhases;
            const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / n);
            taps_[size_t(p * kTaps + t)] = sinc * w;
        }
    segment_end_ = segment_end(0, rate_);
}

double LoudnessMeter::k_weight(Channel& c, double x) const
{
    double y = x;
    const Biquad* stages[2] = {&shelf_, &high_pass_};
    for (int s = 0; s < 2; ++s) {
        const Biquad& f = *stages[s];
        double* z = c.z[s];
        const double out = f.b0 * y + z[0];
        // z[0] needs the old z[1], so it must be updated first.
        z[0] = f.b1 * y - f.a1 * out + z[1];
        z[1] = f.b2 * y - f.a2 * out;
        y = out;
    }
    return y;
}

void LoudnessMeter::add(const int16_t* frames, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        for (int ch = 0; ch < channels_; ++ch) {
            Channel& c = state_[size_t(ch)];
            const double x = frames[i * size_t(channels_) + size_t(ch)] / 32768.0;
            const double y = k_weight(c, x);
            segment_sum_ += y * y;
            c.history[c.at] = x;
            c.at = (c.at + 1) % kTaps;
            for (int p = 0; p < kPhases; ++p) {
                double v = 0;
                // c.at now points at the oldest sample, so taps run oldest first. The kernel is
                // symmetric, so this only swaps the order of the phases, which a maximum ignores.
                for (int t = 0; t < kTaps; ++t)
                    v += taps_[size_t(p * kTaps + t)] * c.history[(c.at + t) % kTaps];
                peak_ = std::max(peak_, std::fabs(v));
            }
            // No phase lands on an input sample, so the sample itself is compared too.
            peak_ = std::max(peak_, std::fabs(x));
        }
        if (++frames_ == segment_end_) {
            segments_.push_back(segment_sum_);
            segment_sum_ = 0;
            segment_end_ = segment_end(++segment_index_, rate_);
        }
    }
}

double LoudnessMeter::integrated() const
{
    // Blocks of four segments, one segment apart.
    std::vector<double> blocks;
    // An unfinished last segment is left out, and under 400 ms there is no block, which gives
    // -inf.
    for (size_t i = 0; i + 4 <= segments_.size(); ++i) {
        const uint64_t first = i == 0 ? 0 : segment_end(i - 1, rate_);
        const uint64_t n = segment_end(i + 3, rate_) - first;
        // Divided by frames, not channels: the same signal in two channels reads about 3 dB louder
        // than in one.
        blocks.push_back((segments_[i] + segments_[i + 1] + segments_[i + 2] + segments_[i + 3]) / double(n));
    }
    auto lufs = [](double ms) { return -0.691 + 10.0 * std::log10(ms); };
    auto gated_mean = [&](double gate, double& mean) {
        double sum = 0;
        size_t n = 0;
        for (double b : blocks)
            if (b > 0 && lufs(b) > gate) {
                sum += b;
                ++n;
            }
        mean = n ? sum / double(n) : 0;
        return n;
    };
    double mean = 0;
    if (!gated_mean(-70.0, mean))
        return -std::numeric_limits<double>::infinity();
    double gated = 0;
    // The gate is relative: a first mean of -20 LUFS sets it at -30.
    if (!gated_mean(lufs(mean) - 10.0, gated))
        return -std::numeric_limits<double>::infinity();
    return lufs(gated);
}

double LoudnessMeter::true_peak() const
{
    return peak_ > 0 ? 20.0 * std::log10(peak_) : -std::numeric_limits<double>::infinity();
}

} // namespace lyrovane
