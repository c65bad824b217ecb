// What the sequencer needs from the outside world, as small interfaces so that
// tests can put fakes in their place. The programs connect them to the FM
// driver, the machine clock and (player build) the control block.
#pragma once
#include <cstdint>

namespace lyrovane {

// The six operations of the FM music driver. Results: 0 done, FFFFh refused.
class MusicDriver {
public:
    virtual ~MusicDriver() = default;
    virtual uint16_t fm_init(uint16_t port) = 0;
    virtual uint16_t fm_all_notes_off() = 0;
    virtual uint16_t fm_reset() = 0;
    virtual uint16_t fm_note_on(uint8_t channel, uint8_t note, uint8_t velocity) = 0;
    virtual uint16_t fm_note_off(uint8_t channel, uint8_t note, uint8_t velocity) = 0;
    virtual uint16_t fm_program_change(uint8_t channel, uint8_t program) = 0;
};

// One entry of the timer-tick vector.
struct TickHandler {
    void (*fn)(void* ctx) = nullptr;
    void* ctx = nullptr;
};

// The timer-tick vector and the means to keep the tick out of main-line work.
// lock_tick/unlock_tick nest; while locked, no tick starts and none is running.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual TickHandler tick_handler() const = 0;
    virtual void set_tick_handler(TickHandler handler) = 0;
    virtual void lock_tick() = 0;
    virtual void unlock_tick() = 0;
};

// Player build: the command byte and the two words of the control block.
// command() reads with acquire order, so the words written before it are seen.
class CommandPort {
public:
    virtual ~CommandPort() = default;
    virtual uint8_t command() = 0;
    virtual void clear_command() = 0;
    virtual int16_t volume_word() = 0;
    virtual int16_t repeat_word() = 0;
    // Called by the tick when it takes `x`, before the song change: brings the
    // newly loaded body to where the sequencer's song points and sets
    // body_size to its length (left alone: the length stays). False when the
    // load turned out to be still in progress; the song then stands still
    // and the command stays for a later tick.
    virtual bool load_song(uint32_t& body_size)
    {
        (void)body_size;
        return true;
    }
};

} // namespace lyrovane
