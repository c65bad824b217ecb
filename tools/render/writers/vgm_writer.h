// The OPL2 register stream as a VGM 1.51 file (YM3812 at 3579545 Hz), written
// as it comes, with a GD3 tag and, when asked, a loop point.
//
// Waits are counted in the format's 44100 Hz samples from the writes'
// emulated times, rounded from the start, so no drift builds up. Players
// that round every wait by itself (adplay among them) run fast on short
// waits that stand between long ones, and drop waits under 40 samples, so:
// - writes less than kClusterSpanNs apart go out together, at the middle of
//   their span: each moves by less than 1 ms, and a tick's writes (a few ms
//   at most, 55 ms from the next tick's) never join another tick's;
// - no wait is shorter than kShortestWait;
// - a wait is never more than twice the one before it: a long wait after a
//   short one is written as a few waits that grow to it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "host/card/opl_write_sink.h"

namespace lyrovane {

class VgmWriter : public OplWriteSink {
public:
    static constexpr uint32_t kVgmRate = 44100;
    static constexpr uint32_t kYm3812Clock = 3579545;
    // Writes closer than this share one time; none moves by more than half.
    static constexpr uint64_t kClusterSpanNs = 1980000;
    // Shorter waits are dropped by some players (adplay): none is written.
    static constexpr uint64_t kShortestWait = 40;

    // The GD3 tag's texts (UTF-8; written as UTF-16).
    struct Tag {
        std::string title; // the track
        std::string game; // what it belongs to
        std::string system; // what it plays on
        std::string author;
        std::string date; // yyyy/mm/dd
        std::string creator; // who made the VGM file
        std::string notes;
    };

    // Writes a placeholder header; finish() fills it in.
    bool begin(std::FILE* out);
    // The file loops from the first writes at or after time_ns (the song's
    // start) to its end.
    void set_loop(uint64_t time_ns);
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override;
    // Waits up to end_ns, ends the data, appends the tag, fixes the header.
    // False on a write error.
    bool finish(uint64_t end_ns, const Tag& tag = {});

    uint64_t samples() const { return written_samples_; }

private:
    struct Write {
        uint64_t time_ns;
        uint8_t reg, value;
    };
    void flush_cluster();
    void wait_until_sample(uint64_t target);
    void put_wait(uint32_t n);
    void put(const uint8_t* bytes, size_t n);

    std::FILE* out_ = nullptr;
    uint64_t written_samples_ = 0;
    uint64_t bytes_ = 0;
    uint32_t last_wait_ = 0;
    bool failed_ = false;
    std::vector<Write> cluster_;
    bool loop_wanted_ = false;
    uint64_t loop_ns_ = 0;
    bool loop_set_ = false;
    uint64_t loop_offset_ = 0, loop_sample_ = 0;
};

} // namespace lyrovane
