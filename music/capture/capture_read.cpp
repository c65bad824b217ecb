/*
 * Recognises a register capture in VGM, DRO or IMF form and plays its writes into a sink. The
 * chosen reader sets the clock rate, calls the sink's begin and then delivers the writes in file
 * order, each stamped with the sum of the waits before it. Lengths are checked before bytes are
 * used, and the first bad record ends the reading with an error. The sink has by then received the
 * earlier writes, so its contents count only when the result is true; the end time is likewise set
 * on success alone.
 */
#include "music/capture/capture_read.h"

#include <cstdio>
#include <cstring>

namespace lyrovane::capture {

namespace {

// Assembles little-endian bytes one by one, so the data needs no alignment. The caller makes sure
// that the bytes are there.
uint16_t u16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A register an OPL2 has (0 included: IMF files write it as a pause).
bool opl2_register(uint8_t r)
{
    return r <= 0x08 || (r >= 0x20 && r <= 0x35) || (r >= 0x40 && r <= 0x55) || (r >= 0x60 && r <= 0x75)
        || (r >= 0x80 && r <= 0x95) || (r >= 0xA0 && r <= 0xA8) || (r >= 0xB0 && r <= 0xB8) || r == 0xBD
        || (r >= 0xC0 && r <= 0xC8) || (r >= 0xE0 && r <= 0xF5);
}

// The highest register number the readers pass on. Gaps below it are let through; only the IMF
// guess uses the stricter test above.
constexpr uint8_t kLastRegister = 0xF5;

std::string at_byte(const char* what, size_t at)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s at byte %zu", what, at);
    return buf;
}

// Time kept exact in the capture's clock; waits are checked as they add up.
struct Clock {
    uint64_t now = 0, limit = 0;
    // A total equal to the limit still passes. The time is not taken back on failure, as the
    // readers stop there.
    bool wait(uint64_t n)
    {
        now += n;
        return now <= limit;
    }
};

std::string out_of_range(uint16_t reg, size_t at)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "register write out of range (%03Xh) at byte %zu", unsigned(reg), at);
    return buf;
}

const char kTooLong[] = "waits add up to more than 24 hours";

bool read_vgm(const uint8_t* d, size_t size, WriteSink& sink, CaptureInfo& info, std::string& error)
{
    // This length covers the fixed header fields read below without a further check.
    if (size < 0x40) {
        error = "truncated VGM header";
        return false;
    }
    const uint32_t version = u32(d + 8);
    // The stored length counts from its own position at byte 4, hence the addition. A sum of 4
    // means that the field is 0, and the whole buffer is taken.
    size_t end = size_t(u32(d + 4)) + 4;
    if (end == 4)
        end = size;
    if (end > size) {
        error = "truncated VGM file (" + std::to_string(size) + " of " + std::to_string(end) + " bytes)";
        return false;
    }
    // The data offset counts from its own position, 34h: a stored 0Ch gives 40h. Files before
    // version 1.50, or with 0 there, start at 40h.
    size_t start = 0x40;
    if (version >= 0x150 && u32(d + 0x34))
        start = size_t(u32(d + 0x34)) + 0x34;
    if (start < 0x40 || start > end) {
        error = "VGM data offset outside the file";
        return false;
    }
    // Header fields past the data offset are not there.
    auto field = [&](size_t at) { return at + 4 <= start && version >= 0x151 ? u32(d + at) : 0u; };
    // The mask drops the two top bits, which are flags and not part of the clock. A YM3812 at
    // 3579545 Hz divided by 72 and a YMF262 at 14318180 Hz divided by 288 both give about 49716
    // Hz; the YM3812 wins when both are present.
    const uint32_t ym3812 = field(0x50) & 0x3FFFFFFF, ymf262 = field(0x5C) & 0x3FFFFFFF;
    if (ym3812)
        info.chip_rate = ym3812 / 72.0;
    else if (ymf262)
        info.chip_rate = ymf262 / 288.0;
    else {
        error = "no YM3812 or YMF262 in this VGM file";
        return false;
    }
    // VGM waits count samples at 44100 a second, whatever the chip's clock.
    info.rate = 44100;
    sink.begin(info);
    Clock clock{0, uint64_t(kMaxCaptureSeconds) * info.rate};
    size_t p = start;
    auto need = [&](size_t n) {
        if (p + n > end) {
            error = at_byte("truncated VGM data", p);
            return false;
        }
        return true;
    };
    for (;;) {
        if (!need(1))
            return false;
        const size_t at = p;
        const uint8_t cmd = d[p++];
        uint64_t wait = 0;
        // The end command is the one way out with success; data that stops without it fails in the
        // check above.
        if (cmd == 0x66) {
            break;
        } else if (cmd == 0x5A || cmd == 0x5E || cmd == 0x5F || cmd == 0xAA) {
            if (!need(2))
                return false;
            // Commands 5Ah and 5Eh address the first register set. 5Fh, the YMF262's second port,
            // and AAh, a second YM3812, are marked with 100h, so that the sink can tell them
            // apart.
            const uint8_t reg = d[p], value = d[p + 1];
            p += 2;
            if (reg > kLastRegister) {
                error = out_of_range(uint16_t((cmd == 0x5A || cmd == 0x5E ? 0 : 0x100) | reg), at);
                return false;
            }
            ++info.writes;
            if (cmd == 0x5F || cmd == 0xAA)
                ++info.second_set_writes;
            sink.write(clock.now, uint16_t((cmd == 0x5A || cmd == 0x5E ? 0 : 0x100) | reg), value);
        } else if (cmd == 0x61) {
            if (!need(2))
                return false;
            wait = u16(d + p);
            p += 2;
        } else if (cmd == 0x62) {
            // One frame at 60 Hz: 44100 / 60.
            wait = 735;
        } else if (cmd == 0x63) {
            // One frame at 50 Hz: 44100 / 50.
            wait = 882;
        } else if ((cmd & 0xF0) == 0x70) {
            // 70h waits 1 sample and 7Fh waits 16.
            wait = (cmd & 0x0F) + 1u;
        } else if ((cmd & 0xF0) == 0x80) {
            // Unlike the 70h group nothing is added: 80h waits 0 samples and 8Fh waits 15.
            wait = cmd & 0x0F; // a YM2612 sample and its wait
            ++info.other_chip_commands;
        } else if (cmd == 0x67) {
            if (!need(6))
                return false;
            // The block's length follows two bytes, a marker and the type. The contents are
            // stepped over, but must lie within the data.
            const uint32_t n = u32(d + p + 2);
            p += 6;
            if (!need(n))
                return false;
            p += n;
            ++info.other_chip_commands;
        } else {
            // Commands for other chips are stepped over by their operand count, which must be
            // right or operands would be read as commands. 4Fh and 50h take one operand and so are
            // tested before the 40h..5Fh range.
            size_t operands = 0;
            if (cmd >= 0x30 && cmd <= 0x3F)
                operands = 1;
            else if (cmd == 0x4F || cmd == 0x50)
                operands = 1;
            else if (cmd >= 0x40 && cmd <= 0x5F)
                operands = 2;
            else if (cmd >= 0xA0 && cmd <= 0xBF)
                operands = 2;
            else if (cmd >= 0xC0 && cmd <= 0xDF)
                operands = 3;
            else if (cmd >= 0xE0)
                operands = 4;
            else if (cmd == 0x90 || cmd == 0x91 || cmd == 0x95)
                operands = 4;
            else if (cmd == 0x92)
                operands = 5;
            else if (cmd == 0x93)
                operands = 10;
            else if (cmd == 0x94)
                operands = 1;
            else {
                char buf[64];
                std::snprintf(buf, sizeof buf, "unknown VGM command %02Xh", unsigned(cmd));
                error = at_byte(buf, at);
                return false;
            }
            if (!need(operands))
                return false;
            p += operands;
            ++info.other_chip_commands;
        }
        if (wait && !clock.wait(wait)) {
            error = kTooLong;
            return false;
        }
    }
    info.end = clock.now;
    return true;
}

bool read_dro(const uint8_t* d, size_t size, WriteSink& sink, CaptureInfo& info, std::string& error)
{
    // DRO waits count milliseconds.
    info.rate = 1000;
    sink.begin(info);
    Clock clock{0, uint64_t(kMaxCaptureSeconds) * info.rate};
    if (size < 12) {
        error = "truncated DRO header";
        return false;
    }
    const uint16_t major = u16(d + 8), minor = u16(d + 10);
    if (major == 2 && minor == 0) {
        info.format = Format::dro2;
        // The size is tested first, so the table length at byte 25 is read only when it is there.
        if (size < 26 || size < 26 + size_t(d[25])) {
            error = "truncated DRO header";
            return false;
        }
        const uint32_t pairs = u32(d + 12);
        if (d[21] != 0 || d[22] != 0) {
            error = "DRO data of an unknown layout or compression";
            return false;
        }
        const uint8_t short_delay = d[23], long_delay = d[24], map_len = d[25];
        const uint8_t* map = d + 26;
        // A code has seven bits for the table index, so more than 128 entries could not be
        // reached.
        if (map_len > 128) {
            error = "DRO register table longer than 128";
            return false;
        }
        const size_t start = 26 + size_t(map_len);
        // Widened to 64 bits so that doubling a large count cannot wrap. The header check above
        // keeps the subtraction from going below 0.
        if (uint64_t(pairs) * 2 > size - start) {
            error = "truncated DRO data (" + std::to_string((size - start) / 2) + " of " + std::to_string(pairs)
                + " writes)";
            return false;
        }
        for (uint32_t i = 0; i < pairs; ++i) {
            const size_t at = start + size_t(i) * 2;
            const uint8_t code = d[at], value = d[at + 1];
            uint64_t wait = 0;
            // The two delay codes are tested before the table, so a code equal to one of them
            // never writes a register.
            if (code == short_delay) {
                // Stored values are one less than the wait: 0 is 1 ms and 255 is 256 ms. In the
                // long form below, 0 is 256 ms and 1 is 512 ms.
                wait = value + 1u;
            } else if (code == long_delay) {
                wait = (value + 1u) * 256u;
            } else {
                // The top bit selects the register set and the rest the table entry: code 85h
                // writes entry 5 in the second set.
                const uint8_t index = code & 0x7F;
                if (index >= map_len || map[index] > kLastRegister) {
                    error = index >= map_len ? at_byte("DRO register code outside its table", at)
                                             : out_of_range(map[index], at);
                    return false;
                }
                const uint16_t reg = uint16_t((code & 0x80 ? 0x100 : 0) | map[index]);
                ++info.writes;
                if (reg & 0x100)
                    ++info.second_set_writes;
                sink.write(clock.now, reg, value);
            }
            if (wait && !clock.wait(wait)) {
                error = kTooLong;
                return false;
            }
        }
    } else if ((major == 0 && minor == 1) || (major == 1 && minor == 0)) {
        info.format = Format::dro1;
        if (size < 21) {
            error = "truncated DRO header";
            return false;
        }
        const uint32_t length = u32(d + 16);
        // Early captures have a one-byte hardware type: no zero padding.
        const size_t start = size >= 24 && d[21] == 0 && d[22] == 0 && d[23] == 0 ? 24 : 21;
        if (length > size - start) {
            error = "truncated DRO data (" + std::to_string(size - start) + " of " + std::to_string(length) + " bytes)";
            return false;
        }
        const size_t end = start + length;
        // The chosen set holds for all later writes until another 02h or 03h code.
        uint16_t set = 0;
        for (size_t p = start; p < end;) {
            const size_t at = p;
            const uint8_t code = d[p++];
            uint64_t wait = 0;
            auto need = [&](size_t n) {
                if (p + n > end) {
                    error = at_byte("truncated DRO data", at);
                    return false;
                }
                return true;
            };
            // The one-byte delay covers 1 to 256 ms, the two-byte one below up to 65536 ms.
            if (code == 0x00) {
                if (!need(1))
                    return false;
                wait = d[p++] + 1u;
            } else if (code == 0x01) {
                if (!need(2))
                    return false;
                wait = u16(d + p) + 1u;
                p += 2;
            } else if (code == 0x02 || code == 0x03) {
                set = code == 0x03 ? 0x100 : 0;
            } else {
                uint8_t reg = code;
                // Codes 00h to 04h have meanings of their own, so a write to a register with one
                // of these numbers is escaped by 04h, with the register in the next byte.
                if (code == 0x04) {
                    if (!need(1))
                        return false;
                    reg = d[p++];
                }
                if (!need(1))
                    return false;
                const uint8_t value = d[p++];
                if (reg > kLastRegister) {
                    error = out_of_range(uint16_t(set | reg), at);
                    return false;
                }
                ++info.writes;
                if (set)
                    ++info.second_set_writes;
                sink.write(clock.now, uint16_t(set | reg), value);
            }
            if (wait && !clock.wait(wait)) {
                error = kTooLong;
                return false;
            }
        }
    } else {
        error = "DRO version " + std::to_string(major) + "." + std::to_string(minor) + " is not known";
        return false;
    }
    info.end = clock.now;
    return true;
}

// Records of IMF data look like OPL2 writes, and some start a note.
bool imf_records_plausible(const uint8_t* d, size_t n)
{
    // Fewer than two records are too little to judge by.
    if (n < 8)
        return false;
    bool key = false;
    // Looks at no more than the first 1024 records. A single register outside the OPL2 refuses the
    // data, and a key-on must appear among those examined.
    for (size_t i = 0; i + 4 <= n && i < 4 * 1024; i += 4) {
        if (!opl2_register(d[i]))
            return false;
        key = key || (d[i] >= 0xB0 && d[i] <= 0xB8 && (d[i + 1] & 0x20));
    }
    return key;
}

bool read_imf(const uint8_t* d, size_t size, uint32_t rate, WriteSink& sink, CaptureInfo& info, std::string& error)
{
    info.rate = rate;
    sink.begin(info);
    Clock clock{0, uint64_t(kMaxCaptureSeconds) * info.rate};
    // Type 0 has no header: the data runs to the end of the buffer, less a tail too short for a
    // record.
    size_t start = 0, end = size & ~size_t(3);
    // Type 1 starts with its data length in two bytes. The caller has checked that this length
    // fits the buffer.
    if (info.format == Format::imf1) {
        start = 2;
        end = 2 + u16(d);
    }
    for (size_t p = start; p + 4 <= end; p += 4) {
        const uint8_t reg = d[p], value = d[p + 1];
        if (reg > kLastRegister) {
            error = out_of_range(reg, p);
            return false;
        }
        ++info.writes;
        sink.write(clock.now, reg, value);
        // A record's delay follows its write, so the first write falls at time 0 and the last
        // delay still counts towards the end.
        if (!clock.wait(u16(d + p + 2))) {
            error = kTooLong;
            return false;
        }
    }
    info.end = clock.now;
    return true;
}

} // namespace

const char* format_name(Format f)
{
    switch (f) {
    case Format::vgm: return "VGM";
    case Format::dro1: return "DRO version 1";
    case Format::dro2: return "DRO version 2";
    case Format::imf0: return "IMF type 0";
    case Format::imf1: return "IMF type 1";
    case Format::none: break;
    }
    return "no capture";
}

// Signatures are tested first, because IMF has none and can only be guessed from its records. MIDI
// files are ruled out before that guess, and empty input gives none.
Format sniff_capture(const uint8_t* d, size_t size)
{
    if (size >= 4 && std::memcmp(d, "Vgm ", 4) == 0)
        return Format::vgm;
    // Any major version other than 2 is passed on as the first kind; the reader then refuses those
    // it does not know.
    if (size >= 12 && std::memcmp(d, "DBRAWOPL", 8) == 0)
        return u16(d + 8) == 2 ? Format::dro2 : Format::dro1;
    if (size >= 4 && std::memcmp(d, "MThd", 4) == 0)
        return Format::none;
    if (size >= 2) {
        const size_t n = u16(d);
        // Type 1 is tried before type 0 and needs a length of whole records that fits. Bytes after
        // that length are allowed.
        if (n && n % 4 == 0 && n <= size - 2 && imf_records_plausible(d + 2, n))
            return Format::imf1;
    }
    if (size % 4 == 0 && imf_records_plausible(d, size))
        return Format::imf0;
    return Format::none;
}

bool read_capture(const uint8_t* data, size_t size, uint32_t imf_rate, WriteSink& sink, CaptureInfo& info,
                  std::string& error, Format as)
{
    info = CaptureInfo{};
    info.format = as == Format::none ? sniff_capture(data, size) : as;
    // A format named by the caller skips the sniffing, so the length is checked here for both ways
    // in; the IMF reader relies on it.
    if (info.format == Format::imf1 && (size < 2 || size_t(u16(data)) > size - 2)) {
        error = "truncated IMF data";
        return false;
    }
    switch (info.format) {
    case Format::vgm: return read_vgm(data, size, sink, info, error);
    case Format::dro1:
    case Format::dro2: return read_dro(data, size, sink, info, error);
    case Format::imf0:
    case Format::imf1: return read_imf(data, size, imf_rate ? imf_rate : kImfRate, sink, info, error);
    case Format::none: break;
    }
    error = "not a VGM, DRO or IMF capture";
    return false;
}

} // namespace lyrovane::capture
