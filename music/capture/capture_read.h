// Readers of OPL register captures: VGM (YM3812, and the first register set
// of a YMF262), DOSBox Raw OPL (versions 1 and 2) and id's IMF (types 0 and
// 1). Each checks every length against the data, never reads past it, and
// hands the writes in order to a sink with their time in the capture's own
// clock, so nothing of the file is kept but what the sink keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace lyrovane::capture {

enum class Format { none, vgm, dro1, dro2, imf0, imf1 };

const char* format_name(Format f);

// What the content is; none for anything else (a MIDI file among them).
// IMF has no magic: its records must look like OPL2 writes.
Format sniff_capture(const uint8_t* data, size_t size);

inline constexpr size_t kMaxCaptureFile = 64u << 20; // as for MIDI files
// Waits that add up to more than this are no music (a damaged file).
inline constexpr uint64_t kMaxCaptureSeconds = 24 * 3600;
inline constexpr uint32_t kImfRate = 560;
inline constexpr double kOplRate = 3579545.0 / 72.0; // the YM3812's sample rate

struct CaptureInfo {
    Format format = Format::none;
    uint32_t rate = 0; // clock ticks per second of the times given to the sink
    double chip_rate = kOplRate; // the chip's sample rate, for pitches
    uint64_t end = 0; // time of the end of the data
    uint64_t writes = 0;
    uint64_t second_set_writes = 0; // OPL3's second register set, dual OPL2's second chip
    uint64_t other_chip_commands = 0; // VGM commands for other chips, stepped over
};

class WriteSink {
public:
    virtual ~WriteSink() = default;
    // Once the header is read, before the first write.
    virtual void begin(const CaptureInfo&) {}
    // reg 0x000..0x0F5; bit 8 set: the second register set (left to the sink).
    virtual void write(uint64_t time, uint16_t reg, uint8_t value) = 0;
};

// False with a one-line reason ("truncated VGM data at byte 812"). The
// format is the content's, or as when given (IMF has no magic to go by).
bool read_capture(const uint8_t* data, size_t size, uint32_t imf_rate, WriteSink& sink, CaptureInfo& info,
                  std::string& error, Format as = Format::none);

} // namespace lyrovane::capture
