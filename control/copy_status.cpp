/*
 * Passes a player's state between processes through a fixed-size record guarded by a generation
 * counter. The writer makes the counter odd, fills the fields and makes it even again; the reader
 * copies the whole record and keeps the copy only if the counter was even and unchanged around it.
 * Size and version are checked on that private copy before its fields are unpacked. The remaining
 * helpers make paths absolute and turn tick counts into seconds or text.
 */
#include "control/copy_status.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/sleep.h"

namespace lyrovane {

namespace {
// A rewrite is a few hundred bytes; a record odd for this long was left so.
constexpr int kReadTries = 200;
} // namespace

void publish_copy_status(CopyStatus& record, const CopyState& s)
{
    // The counter is loaded and stored, not incremented atomically, so only one publisher at a
    // time may write a record.
    std::atomic_ref<uint32_t> gen(record.gen);
    const uint32_t g = gen.load(std::memory_order_relaxed);
    // Setting the low bit also recovers from a rewrite that was cut short: 4 goes to 5 and ends at
    // 6, and a leftover 5 stays 5 and ends at 6.
    gen.store(g | 1, std::memory_order_relaxed);
    // Keeps the field writes below from becoming visible ahead of the odd counter.
    std::atomic_thread_fence(std::memory_order_release);
    record.size = sizeof(CopyStatus);
    record.version = kCopyStatusVersion;
    record.position_ticks = s.position_ticks;
    record.length_ticks = s.length_ticks;
    record.volume = s.volume;
    record.repeat = s.repeat ? 1 : 0;
    record.silent = s.silent ? 1 : 0;
    record.port = s.port;
    record.flags = uint16_t((s.paused ? STATUS_PAUSED : 0) | (s.finishing ? STATUS_FINISHING : 0));
    put_field(record.core, sizeof record.core, s.core);
    put_field(record.audio, sizeof record.audio, s.audio);
    // The path whole behind the description, or none: a cut path names no file.
    const size_t path_room = s.bank_path.size() + 1 < sizeof record.bank / 2 ? s.bank_path.size() + 1 : 0;
    put_field(record.bank, sizeof record.bank - path_room, s.bank);
    // put_field clears only the part it was given, so an earlier path could survive here.
    std::memset(record.bank + sizeof record.bank - path_room, 0, path_room);
    if (path_room) {
        const size_t at = std::strlen(record.bank) + 1;
        std::memcpy(record.bank + at, s.bank_path.data(), s.bank_path.size());
    }
    put_field(record.song, sizeof record.song, s.song);
    gen.store((g | 1) + 1, std::memory_order_release);
}

bool read_copy_status(const CopyStatus& record, CopyState& out, std::string& why)
{
    CopyStatus c;
    bool taken = false;
    for (int i = 0; i < kReadTries && !taken; ++i) {
        std::atomic_ref<uint32_t> gen(const_cast<uint32_t&>(record.gen));
        const uint32_t before = gen.load(std::memory_order_acquire);
        if (before & 1) {
            sleep_ms(1);
            continue;
        }
        std::memcpy(&c, &record, sizeof c);
        std::atomic_thread_fence(std::memory_order_acquire);
        // A counter that moved means the copy may mix two states; it is taken again at once,
        // without a sleep.
        taken = gen.load(std::memory_order_relaxed) == before;
    }
    if (!taken) {
        why = "its status record is being rewritten for longer than a copy ever takes";
        return false;
    }
    if (c.size != sizeof(CopyStatus) || c.version != kCopyStatusVersion) {
        why = "its status record (size " + std::to_string(c.size) + ", version " + std::to_string(c.version)
            + ") is not one this program reads (size " + std::to_string(sizeof(CopyStatus)) + ", version "
            + std::to_string(kCopyStatusVersion) + ")";
        return false;
    }
    out.song = get_field(c.song, sizeof c.song);
    out.core = get_field(c.core, sizeof c.core);
    out.audio = get_field(c.audio, sizeof c.audio);
    out.bank = get_field(c.bank, sizeof c.bank);
    // The path starts after the description's terminator; a zero there gives an empty path.
    out.bank_path = out.bank.size() + 1 < sizeof c.bank
        ? get_field(c.bank + out.bank.size() + 1, sizeof c.bank - out.bank.size() - 1)
        : "";
    out.paused = (c.flags & STATUS_PAUSED) != 0;
    out.finishing = (c.flags & STATUS_FINISHING) != 0;
    out.position_ticks = c.position_ticks;
    out.length_ticks = c.length_ticks;
    out.volume = c.volume;
    out.repeat = c.repeat != 0;
    out.silent = c.silent != 0;
    out.port = c.port;
    return true;
}

std::string absolute_name(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    std::string name = path;
    while (name.compare(0, 2, "./") == 0)
        name.erase(0, 2);
    // In the root directory cwd is already "/", so no second slash is added: "./a" becomes "/a".
    return std::string(cwd) + (cwd[1] ? "/" : "") + name;
}

double ticks_seconds(uint32_t ticks)
{
    // Converting first keeps the product from wrapping at 32 bits.
    return double(ticks) * kTickClockDivisor / kTickClockHz;
}

std::string ticks_mm_ss(uint32_t ticks)
{
    const uint64_t s = pit_tick_seconds(ticks);
    char buf[32];
    // 3725 seconds print as 62:05.
    std::snprintf(buf, sizeof buf, "%02llu:%02llu", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
    return buf;
}

} // namespace lyrovane
