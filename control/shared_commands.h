// The resident's command port over the shared segment, apart from the rest
// of the resident copy so that it links without the sound system.
#pragma once
#include <cstdint>
#include "engine/seq_ports.h"
#include "control/resident_segment.h"

namespace lyrovane {

// The control block as the sequencer's command port. The tick plays a
// private copy of the song buffer, taken when it takes `x` and only when no
// writer touched the buffer during the copy; so a writer that is loading a
// song can never make the tick read half of it.
class SharedCommands : public CommandPort {
public:
    SharedCommands(ResidentSegment& seg, uint8_t* song, uint32_t size) : seg_(seg), song_(song), size_(size) {}

    uint8_t command() override;
    void clear_command() override;
    int16_t volume_word() override;
    int16_t repeat_word() override;
    bool load_song(uint32_t& body_size) override;
    // The body length the last writer recorded, within the buffer.
    uint32_t body_length() const;

    // The sequencer's tick count, read when a load is taken.
    void set_tick_counter(const uint32_t* ticks) { ticks_ = ticks; }
    // Loads taken so far, the tick count before the last one was taken (its
    // first tick is the next), and the song name it brought (terminated).
    // Read with the tick locked out.
    uint32_t loads_taken() const { return loads_; }
    uint32_t load_tick() const { return load_tick_; }
    const char* load_name() const { return name_; }

private:
    ResidentSegment& seg_;
    uint8_t* song_;
    uint32_t size_;
    uint8_t seen_ = 0;
    const uint32_t* ticks_ = nullptr;
    uint32_t loads_ = 0;
    uint32_t load_tick_ = 0;
    char name_[kSongNameSize] = {};
};

} // namespace lyrovane
