// A register capture to a song: every key-on is a note, the operator
// registers in force at it are its instrument (at most 16 in the bank, the
// rest played on the nearest), and the notes go through the MIDI importer's
// stream layout, one MIDI channel per OPL voice, timed in the capture's clock.
#pragma once
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "music/capture/capture_read.h"
#include "music/midi_import.h"

namespace lyrovane::capture {

// The SBI order: 20h, 23h, 40h, 43h, 60h, 63h, 80h, 83h, E0h, E3h, C0h.
using Voice = std::array<uint8_t, 11>;

struct CaptureNote {
    uint64_t on = 0, off = 0; // capture clock
    uint8_t voice = 0; // 0..8
    uint8_t pitch = 0; // MIDI note number
    int8_t cents = 0; // the F-number's distance from it
    uint8_t level = 0; // TL of the operators heard at the key-on
    bool fade = false; // a heard level changed while it sounded
    bool bent = false; // its F-number or block changed while it sounded
    uint32_t instrument = 0; // index into the distinct voices
};

struct Instrument {
    Voice regs{}; // the loudest take of it
    uint32_t notes = 0;
    int slot = -1; // bank instrument 0..15 it plays on
    int distance = 0; // from the voice of that slot, when mapped
    std::string file; // SBI name, relative to the song
};

// Turns the writes into notes; the counts are for the report.
class NoteCollector : public WriteSink {
public:
    explicit NoteCollector(double chip_rate = kOplRate) : chip_rate_(chip_rate) {}
    void begin(const CaptureInfo& info) override { chip_rate_ = info.chip_rate; }
    void write(uint64_t time, uint16_t reg, uint8_t value) override;
    // Ends the notes still sounding at time end.
    void finish(uint64_t end);

    std::vector<CaptureNote> notes;
    std::vector<Voice> voices; // distinct, the heard levels masked
    std::vector<Voice> loudest; // each one's registers at its loudest note
    std::vector<uint8_t> loudest_level;
    uint32_t percussion_notes = 0, second_set_notes = 0, opl3_bits = 0, silent_notes = 0, too_many = 0;

private:
    uint8_t chip_[0x100] = {};
    int open_[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t second_b0_[9] = {};
    std::map<Voice, uint32_t> index_;
    double chip_rate_;
};

struct CaptureResult {
    music::ImportResult song;
    std::vector<Instrument> instruments; // most used first
    std::vector<std::string> report;
};

// False with a one-line reason when there is nothing to import.
bool import_capture(const CaptureInfo& info, NoteCollector& notes, const music::ImportOptions& options,
                    CaptureResult& result, std::string& error);

// The 52-byte SBI of a voice.
std::array<uint8_t, 52> sbi_bytes(const Voice& v, const std::string& name);

} // namespace lyrovane::capture
