#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "host/card/opl_registers.h"
#include "tools/render/writers/vgm_writer.h"

namespace lyrovane {
namespace {

struct Parsed {
    uint32_t version = 0, clock = 0, total = 0, eof = 0, data = 0;
    struct W {
        uint64_t at;
        uint8_t reg, value;
    };
    std::vector<W> writes;
    std::vector<uint32_t> waits;
    uint64_t end = 0;
    bool ended = false;
};

uint32_t le32(const std::vector<uint8_t>& d, size_t i)
{
    return uint32_t(d[i]) | uint32_t(d[i + 1]) << 8 | uint32_t(d[i + 2]) << 16 | uint32_t(d[i + 3]) << 24;
}

// An independent reader of the commands the writer may use.
Parsed parse(const std::vector<uint8_t>& d)
{
    Parsed p;
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "Vgm ");
    p.eof = le32(d, 0x04);
    p.version = le32(d, 0x08);
    p.total = le32(d, 0x18);
    p.data = le32(d, 0x34);
    p.clock = le32(d, 0x50);
    uint64_t now = 0;
    for (size_t i = 0x34 + p.data; i < d.size() && !p.ended;) {
        const uint8_t c = d[i++];
        if (c == 0x5A) {
            p.writes.push_back({now, d[i], d[i + 1]});
            i += 2;
        } else if (c == 0x61) {
            const uint32_t n = d[i] | d[i + 1] << 8;
            p.waits.push_back(n);
            now += n;
            i += 2;
        } else if (c >= 0x70 && c <= 0x7F) {
            p.waits.push_back(c - 0x6F);
            now += c - 0x6F;
        } else if (c == 0x66) {
            p.ended = true;
        } else {
            ADD_FAILURE() << "unexpected command " << int(c);
            break;
        }
    }
    p.end = now;
    return p;
}

std::vector<uint8_t> write_vgm(const std::vector<std::pair<uint64_t, uint8_t>>& writes, uint64_t end_ns)
{
    std::FILE* f = std::tmpfile();
    VgmWriter w;
    EXPECT_TRUE(w.begin(f));
    for (const auto& [t, reg] : writes)
        w.opl_write(t, reg, uint8_t(reg ^ 0xFF));
    EXPECT_TRUE(w.finish(end_ns));
    std::fseek(f, 0, SEEK_END); // finish() leaves the position at the header
    std::vector<uint8_t> d(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(d.data(), 1, d.size(), f), d.size());
    std::fclose(f);
    return d;
}

constexpr uint64_t kSampleNs = 1000000000ull / 44100; // a little under one sample

TEST(VgmWriter, HeaderDescribesAnOpl2LogOfTheWholeLength)
{
    const auto d = write_vgm({{0, opl::kTest}, {50 * 1000000ull, opl::kKeyBlock}}, 2 * 1000000000ull);
    const Parsed p = parse(d);
    EXPECT_EQ(p.version, 0x151u);
    EXPECT_EQ(p.clock, 3579545u);
    EXPECT_EQ(p.eof + 4, d.size());
    EXPECT_EQ(p.data + 0x34, 0x80u);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.total, 88200u);
    EXPECT_EQ(p.end, 88200u);
}

TEST(VgmWriter, WritesLandOnTheirSamplesWithoutDriftOverHours)
{
    // One write per timer tick for three hours: every write sits on the sample
    // its own time rounds to, however many waits came before it.
    std::vector<std::pair<uint64_t, uint8_t>> writes;
    for (uint64_t k = 1; k <= 200000; ++k)
        writes.push_back({k * 65536ull * 1000000000ull / 1193182ull, uint8_t(k)});
    const Parsed p = parse(write_vgm(writes, writes.back().first + 1000000000ull));
    ASSERT_EQ(p.writes.size(), writes.size());
    for (size_t i = 0; i < writes.size(); i += 997)
        EXPECT_EQ(p.writes[i].at, (writes[i].first * 44100 + 500000000ull) / 1000000000ull) << i;
    EXPECT_EQ(p.writes.back().reg, writes.back().second);
}

TEST(VgmWriter, ABurstGoesOutTogetherAndEveryWriteMovesByLessThanAMillisecond)
{
    // Bursts of writes 2 samples apart (one of 30, one of 120: longer than a
    // cluster may be), then a pause longer than one wait holds.
    std::vector<std::pair<uint64_t, uint8_t>> writes;
    for (int i = 0; i < 30; ++i)
        writes.push_back({uint64_t(i) * 2 * kSampleNs, opl::reg(opl::kFnumLow, i % opl::kChannels)});
    for (int i = 0; i < 120; ++i)
        writes.push_back({100000000ull + uint64_t(i) * 2 * kSampleNs, opl::reg(opl::kFnumLow, i % opl::kChannels)});
    writes.push_back({3ull * 1000000000ull, opl::kKeyBlock});
    const Parsed p = parse(write_vgm(writes, 3ull * 1000000000ull + 5 * kSampleNs));
    ASSERT_EQ(p.writes.size(), writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        const double exact = double(writes[i].first) * 44100 / 1e9;
        EXPECT_LT(std::abs(double(p.writes[i].at) - exact), 44.1) << "write " << i << " moved by 1 ms or more";
    }
    EXPECT_EQ(p.writes[0].at, p.writes[29].at) << "the first burst is one cluster";
    for (size_t i = 0; i + 1 < p.waits.size(); ++i)
        EXPECT_GE(p.waits[i], VgmWriter::kShortestWait) << "wait " << i << " is one that players drop";
    EXPECT_EQ(p.writes.back().at, 132300u);
    EXPECT_EQ(p.writes.back().reg, opl::kKeyBlock);
    EXPECT_EQ(p.writes.back().value, 0x4F); // the register number inverted, as write_vgm writes it
}

TEST(VgmWriter, NoWaitIsMoreThanTwiceTheOneBefore)
{
    // A short wait inside a tick's long burst, then a long rest: players that
    // round each wait run fast on a long wait right after a short one.
    std::vector<std::pair<uint64_t, uint8_t>> writes;
    for (uint64_t tick = 0; tick < 40; ++tick)
        for (int i = 0; i < 140; ++i)
            writes.push_back({tick * 54925493ull + uint64_t(i) * 28000, opl::reg(opl::kFnumLow, i % 9)});
    const Parsed p = parse(write_vgm(writes, 40 * 54925493ull + 1000000000ull));
    ASSERT_EQ(p.writes.size(), writes.size());
    for (size_t i = 1; i < p.waits.size(); ++i)
        EXPECT_LE(p.waits[i], 2 * p.waits[i - 1]) << "wait " << i;
    EXPECT_EQ(p.end, ((40 * 54925493ull + 1000000000ull) * 44100 + 500000000ull) / 1000000000ull);
}

} // namespace
} // namespace lyrovane
