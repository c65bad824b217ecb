// The OPL2 register stream as a VGM 1.51 file (YM3812 at 3579545 Hz), written
// as it comes. Waits are counted in the format's 44100 Hz samples from the
// writes' emulated times, rounded from the start so no drift builds up. No
// wait shorter than kMinWait is written (some players drop short waits and
// would run fast); such a write goes out up to kMinWait samples early instead.
#pragma once
#include <cstdint>
#include <cstdio>
#include "host/opl_write_sink.h"

namespace lyrovane {

class VgmWriter : public OplWriteSink {
public:
    static constexpr uint32_t kVgmRate = 44100;
    static constexpr uint32_t kYm3812Clock = 3579545;
    static constexpr uint64_t kMinWait = 40;

    // Writes a placeholder header; finish() fills it in.
    bool begin(std::FILE* out);
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override;
    // Waits up to end_ns, ends the data, fixes the header. False on a write error.
    bool finish(uint64_t end_ns);

    uint64_t samples() const { return written_samples_; }

private:
    void wait_until(uint64_t time_ns, bool final);
    void put(const uint8_t* bytes, size_t n);

    std::FILE* out_ = nullptr;
    uint64_t written_samples_ = 0;
    uint64_t bytes_ = 0;
    bool failed_ = false;
};

} // namespace lyrovane
