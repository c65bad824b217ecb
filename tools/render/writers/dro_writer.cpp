/*
 * Turns OPL2 register writes into pairs of code and value, with delay pairs between them, and lays
 * out the whole file at the end. opl_write() fills clusters_; when a write starts a new cluster,
 * the one before comes back with a single time, delay_until() brings written_ms_ up to it and
 * put() adds its writes. finish() sends the last cluster the same way, then builds header, code
 * map, pairs and tag from what has gathered.
 */
#include "tools/render/writers/dro_writer.h"
#include "base/mul_div.h"

#include <cstring>

namespace lyrovane {

namespace {
// put() gives out codes 0 to 125 only, so neither mark can be taken for a register's code.
constexpr uint8_t kShortMark = 0xFE, kLongMark = 0xFF; // placeholders until the map is known

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

// A delay is 1..256 ms (short) or a multiple of 256 ms up to 65536 (long).
void DroWriter::delay_until(uint64_t ms)
{
    // From 0 to 1000 ms: 1000 / 256 gives 3 blocks, stored as 2, then the 232 ms left are stored
    // as 231. A time not past written_ms_ adds nothing.
    while (ms > written_ms_) {
        const uint64_t left = ms - written_ms_;
        if (left > 256) {
            const uint64_t blocks = std::min<uint64_t>(left / 256, 256);
            pairs_.insert(pairs_.end(), {kLongMark, uint8_t(blocks - 1)});
            written_ms_ += blocks * 256;
        } else {
            pairs_.insert(pairs_.end(), {kShortMark, uint8_t(left - 1)});
            written_ms_ += left;
        }
    }
}

void DroWriter::opl_write(uint64_t time_ns, uint8_t reg, uint8_t value)
{
    clusters_.add(time_ns, reg, value, [this](uint64_t at, const std::vector<WriteClusters::Write>& writes) {
        delay_until(mul_div_round(at, 1, 1000000u));
        for (const WriteClusters::Write& w : writes)
            put(w.reg, w.value);
    });
}

void DroWriter::put(uint8_t reg, uint8_t value)
{
    // The table starts zeroed, so 0 means a register not yet seen; that is why it holds the code
    // plus one.
    if (code_of_[reg] == 0) {
        if (codes_.size() == kMaxCodes) {
            too_many_ = true;
            return;
        }
        codes_.push_back(reg);
        code_of_[reg] = int16_t(codes_.size()); // code + 1
    }
    pairs_.insert(pairs_.end(), {uint8_t(code_of_[reg] - 1), value});
}

std::vector<uint8_t> DroWriter::finish(uint64_t end_ns, const std::string& title, const std::string& program)
{
    clusters_.flush([this](uint64_t at, const std::vector<WriteClusters::Write>& writes) {
        delay_until(mul_div_round(at, 1, 1000000u));
        for (const WriteClusters::Write& w : writes)
            put(w.reg, w.value);
    });
    // Tested after the flush, whose writes may be the ones that overflow the map.
    if (too_many_)
        return {};
    // Must come before the header, which holds the pair count and the total length.
    delay_until(mul_div_round(end_ns, 1, 1000000u));
    // The delay codes follow the map's codes.
    const uint8_t short_code = uint8_t(codes_.size()), long_code = uint8_t(codes_.size() + 1);
    std::vector<uint8_t> out;
    const char magic[] = "DBRAWOPL";
    out.insert(out.end(), magic, magic + 8);
    put32(out, 2); // version 2.0: two words, major first
    put32(out, uint32_t(pairs_.size() / 2));
    put32(out, uint32_t(written_ms_));
    out.push_back(0); // OPL2
    out.push_back(0); // pairs interleaved
    out.push_back(0); // no compression
    out.push_back(short_code);
    out.push_back(long_code);
    out.push_back(uint8_t(codes_.size()));
    out.insert(out.end(), codes_.begin(), codes_.end());
    // In steps of two, so that only codes are replaced: a value of 0xFE or 0xFF passes unchanged.
    for (size_t i = 0; i < pairs_.size(); i += 2) {
        const uint8_t code = pairs_[i];
        out.push_back(code == kShortMark ? short_code : code == kLongMark ? long_code : code);
        out.push_back(pairs_[i + 1]);
    }
    // The tag: title (40 bytes at most) and, as its description, the program.
    out.insert(out.end(), {0xFF, 0xFF, 0x1A});
    out.insert(out.end(), title.begin(), title.begin() + std::min<size_t>(title.size(), 40));
    out.push_back(0);
    out.push_back(0x1C);
    out.insert(out.end(), program.begin(), program.begin() + std::min<size_t>(program.size(), 1023));
    out.push_back(0);
    return out;
}

} // namespace lyrovane
