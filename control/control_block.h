// The resident player's control block: 25 bytes, laid out byte for byte as the
// DOS player kept it behind its timer-tick entry. Words are little-endian.
// Writers store the words first and the command byte last (release order);
// the resident reads the command with acquire order, then the words.
#pragma once
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "engine/commands.h"

namespace lyrovane {

static_assert(std::endian::native == std::endian::little, "the control block's words are little-endian");

inline constexpr char kResidentSignature[10] = {'Q', 'Z', 'K', 'M', 'U', 'S', 'I', 'C', '-', '>'};

struct __attribute__((packed)) ControlBlock {
    char signature[10];
    uint8_t reserved0;
    uint8_t cb_command;
    uint16_t cb_buf_offset;
    uint16_t cb_buf_segment;
    uint16_t cb_buf_size;
    int16_t cb_volume;
    int16_t cb_repeat;
    uint8_t reserved1[3];
};

static_assert(sizeof(ControlBlock) == 25);
static_assert(offsetof(ControlBlock, cb_command) == 11);
static_assert(offsetof(ControlBlock, cb_buf_offset) == 12);
static_assert(offsetof(ControlBlock, cb_buf_segment) == 14);
static_assert(offsetof(ControlBlock, cb_buf_size) == 16);
static_assert(offsetof(ControlBlock, cb_volume) == 18);
static_assert(offsetof(ControlBlock, cb_repeat) == 20);

inline uint8_t cb_load_command(ControlBlock& cb)
{
    return std::atomic_ref<uint8_t>(cb.cb_command).load(std::memory_order_acquire);
}

inline void cb_store_command(ControlBlock& cb, uint8_t command)
{
    std::atomic_ref<uint8_t>(cb.cb_command).store(command, std::memory_order_release);
}

// Clears the command only if it still is `seen`, so that a command written
// just after the tick took the previous one is not lost.
inline void cb_clear_command(ControlBlock& cb, uint8_t seen)
{
    std::atomic_ref<uint8_t>(cb.cb_command).compare_exchange_strong(seen, 0, std::memory_order_acq_rel);
}

inline bool cb_signature_ok(const ControlBlock& cb)
{
    return std::memcmp(cb.signature, kResidentSignature, sizeof kResidentSignature) == 0;
}

// All zero: not yet published, or retracted by a copy that leaves. (Any
// other wrong signature was written over, and its copy puts it back.)
inline bool cb_signature_clear(const ControlBlock& cb)
{
    for (char c : cb.signature)
        if (c != 0)
            return false;
    return true;
}

} // namespace lyrovane
