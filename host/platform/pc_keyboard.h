// The PC keyboard as the BIOS gives it to programs, fed from SDL key events:
// a buffer of 16 keys, each read as its character code or as 0 and its scan
// code, with the shift flags the key was typed with. Main thread only.
#pragma once
#include "host/devices/pc_devices.h"

#include <cstdint>

namespace lyrovane {

// What fetches new events (the window); key_waiting and read_key call it.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void pump() = 0;
    // Waits up to ms for an event, then pumps. False without a window.
    virtual bool wait_events(int ms) = 0;
};

// BIOS shift flag bits (INT 16h 02h).
enum : uint8_t {
    kRightShift = 0x01,
    kLeftShift = 0x02,
    kCtrlFlag = 0x04,
    kAltFlag = 0x08,
    kNumLockFlag = 0x20,
    kCapsLockFlag = 0x40,
};

// One key press as a PC keyboard reports it.
struct PcKey {
    enum Kind : uint8_t {
        none, // no code (Alt with a digit, keypad 5 with Num Lock and Ctrl, ...)
        character, // a character the press's text may replace (the layout knows better)
        key, // a code of its own; the press's text is dropped
        fullscreen, // Alt+Enter: the window's business, no code
    } kind = none;
    uint8_t code = 0; // the character; 0 for an extended key
    uint8_t scan = 0; // the extended key's second code
    uint8_t flags = 0; // the shift flags of the press
};

class PcKeyboard : public PcKeySource {
public:
    static constexpr int kBufferKeys = 16;

    void set_pump(EventPump* pump) { pump_ = pump; }

    bool key_waiting() override;
    // Waits for a key, pumping events. Without a window (or once it is
    // closed) an empty buffer reads as Esc, so a program winds down.
    uint8_t read_key() override;
    // The flags of the key read last.
    uint8_t shift_flags() override { return flags_; }
    void flush();

    // Closing the window is an event of its own: each program decides what
    // it means. Taking it clears it.
    bool close_requested() const { return close_requested_; }
    bool take_close_request();

    // From the window's event loop. key_down returns the press's kind so the
    // window can act on Alt+Enter.
    PcKey::Kind key_down(int sdl_scancode, int32_t sdl_keycode, uint16_t sdl_mod);
    void text_input(const char* utf8);
    void other_event(); // any other event: the next text is not the press's
    void request_close() { close_requested_ = true; }
    // A plain key no press made (a window that reads its closing as Esc).
    void put_key(uint8_t code);

    int keys_waiting() const { return count_; }

    // The shift flags held down now, as the BIOS reports them between keys
    // (the editor's Ctrl highlight). From every key press and release.
    uint8_t held_flags() const { return held_; }
    void set_held_flags(uint8_t flags) { held_ = flags; }

private:
    bool push(const PcKey& k);

    struct Entry {
        uint8_t code, scan, flags;
    };
    Entry keys_[kBufferKeys] = {};
    int head_ = 0;
    int count_ = 0;
    bool second_pending_ = false; // the scan code of an extended key is next
    uint8_t pending_scan_ = 0;
    uint8_t flags_ = 0;
    int text_slot_ = -1; // the buffered character the next text replaces
    bool swallow_text_ = false;
    bool close_requested_ = false;
    uint8_t held_ = 0;
    EventPump* pump_ = nullptr;
};

} // namespace lyrovane
