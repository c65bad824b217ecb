/*
 * Queues key presses in a ring and hands them out one byte at a time. A press arrives through
 * key_down, and its text may follow in text_input, which then corrects the buffered character or
 * is dropped. text_slot_ and swallow_text_ carry that link between the two calls and hold only for
 * the next text.
 */
#include "host/platform/pc_keyboard.h"

#include "base/cp437.h"
#include "host/platform/private/sdl_keys.h"

namespace lyrovane {

bool PcKeyboard::push(const PcKey& k)
{
    if (count_ == kBufferKeys)
        return false; // full: the BIOS beeps and drops it
    // With head_ 14 and count_ 3 the key goes to slot 17 % 16 = 1.
    keys_[(head_ + count_++) % kBufferKeys] = {k.code, k.scan, k.flags};
    return true;
}

PcKey::Kind PcKeyboard::key_down(int scancode, int32_t sym, uint16_t mod)
{
    const PcKey k = map_pc_key(scancode, sym, mod);
    text_slot_ = -1;
    swallow_text_ = false;
    switch (k.kind) {
    case PcKey::none: break;
    case PcKey::fullscreen: swallow_text_ = true; break;
    case PcKey::key:
        swallow_text_ = true;
        if (k.code || k.scan)
            push(k);
        break;
    case PcKey::character:
        // A character dropped because the buffer is full must take its text with it, or that text
        // could enter as a key of its own once there is room.
        if (push(k))
            text_slot_ = (head_ + count_ - 1) % kBufferKeys;
        else
            swallow_text_ = true;
        break;
    }
    return k.kind;
}

void PcKeyboard::text_input(const char* utf8)
{
    const int slot = text_slot_;
    const bool swallow = swallow_text_;
    text_slot_ = -1;
    swallow_text_ = false;
    // Only the first code point belongs to the press. After a buffered character, the text "ab"
    // replaces its code with a and queues b as a new key.
    bool first = true;
    for (char32_t cp = next_code_point(utf8); cp != 0; cp = next_code_point(utf8)) {
        uint8_t c = 0;
        const bool known = unicode_to_cp437(cp, c);
        if (first && slot >= 0) {
            if (known)
                keys_[slot].code = c; // a character 437 lacks keeps the key's
        } else if (!(first && swallow) && known) {
            PcKey k;
            k.kind = PcKey::character;
            k.code = c;
            k.flags = flags_;
            push(k);
        }
        first = false;
    }
}

void PcKeyboard::put_key(uint8_t code)
{
    other_event();
    PcKey k;
    k.kind = PcKey::key;
    k.code = code;
    push(k);
}

void PcKeyboard::other_event()
{
    text_slot_ = -1;
    swallow_text_ = false;
}

bool PcKeyboard::take_close_request()
{
    const bool was = close_requested_;
    close_requested_ = false;
    return was;
}

void PcKeyboard::flush()
{
    head_ = 0;
    count_ = 0;
    // Otherwise the next read would return the scan code of a key from before the flush.
    second_pending_ = false;
    text_slot_ = -1;
    swallow_text_ = false;
}

bool PcKeyboard::key_waiting()
{
    if (second_pending_)
        return true;
    if (pump_)
        pump_->pump();
    return count_ > 0;
}

uint8_t PcKeyboard::read_key()
{
    if (second_pending_) {
        second_pending_ = false;
        return pending_scan_;
    }
    if (pump_)
        pump_->pump();
    while (count_ == 0) {
        if (!pump_ || close_requested_ || !pump_->wait_events(50))
            return 0x1B;
    }
    const Entry e = keys_[head_];
    // The slot can be reused after this read, so later text must not write into it.
    if (text_slot_ == head_)
        text_slot_ = -1;
    head_ = (head_ + 1) % kBufferKeys;
    --count_;
    flags_ = e.flags;
    // An entry with code 0 and scan 72 takes two reads: 0, then 72.
    if (e.code == 0) {
        second_pending_ = true;
        pending_scan_ = e.scan;
    }
    return e.code;
}

} // namespace lyrovane
