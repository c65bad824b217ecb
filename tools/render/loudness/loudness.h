// Loudness as EBU R128 measures it (ITU-R BS.1770): K-weighted mean square
// over 400 ms blocks every 100 ms, gated at -70 LUFS and then 10 LU below the
// mean, and the true peak from the signal oversampled four times.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyrovane {

class LoudnessMeter {
public:
    // Samples of `channels` interleaved channels, each weighted 1 (left,
    // right or mono).
    LoudnessMeter(uint32_t rate, int channels);
    void add(const int16_t* frames, size_t count);
    // Integrated loudness in LUFS; -inf for silence (every block gated).
    double integrated() const;
    // The true peak in dBTP (of full scale); -inf for silence.
    double true_peak() const;

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    struct Channel {
        double z[2][2] = {}; // the two stages' states
        double history[16] = {}; // for the oversampling filter
        int at = 0;
    };
    double k_weight(Channel& c, double x) const;

    uint32_t rate_;
    int channels_;
    Biquad shelf_{}, high_pass_{};
    std::vector<Channel> state_;
    std::vector<double> segments_; // energy of each 100 ms segment, summed over the channels
    std::vector<double> taps_; // 4 phases x 12
    double segment_sum_ = 0;
    uint64_t frames_ = 0, segment_end_ = 0;
    size_t segment_index_ = 0;
    double peak_ = 0;
};

} // namespace lyrovane
