/*
 * Feeds timed register writes to the DRO and IMF writers and decodes the finished bytes with
 * readers written here, so the expectations don't lean on the writers' own code. Both readers add
 * up relative delays into absolute times, so rounding that accumulates shows in the later writes.
 * The last two tests exceed what the formats can hold and expect an empty result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/render/writers/dro_writer.h"
#include "tools/render/writers/imf_writer.h"

namespace lyrovane {
namespace {

struct Write {
    uint64_t at; // ms (DRO) or ticks (IMF)
    uint8_t reg, value;
    bool operator==(const Write&) const = default;
};

// An independent reader of the DRO 2.0 pairs: the writes and the total.
std::vector<Write> read_dro(const std::vector<uint8_t>& d, uint64_t& total_ms)
{
    auto u32 = [&](size_t i) { return uint32_t(d[i] | d[i + 1] << 8 | d[i + 2] << 16 | uint32_t(d[i + 3]) << 24); };
    EXPECT_EQ(std::string(d.begin(), d.begin() + 8), "DBRAWOPL");
    EXPECT_EQ(u32(8), 2u);
    const uint32_t pairs = u32(12);
    const uint8_t short_code = d[23], long_code = d[24], map = d[25];
    std::vector<Write> out;
    uint64_t now = 0;
    // The header counts pairs, not bytes, and they start right after the register map. A delay
    // byte holds one less than its length: 300 ms can be a long 0 (256 ms) and a short 43 (44 ms).
    for (size_t i = 26 + map; i < 26 + map + 2 * size_t(pairs); i += 2) {
        if (d[i] == short_code)
            now += d[i + 1] + 1u;
        else if (d[i] == long_code)
            now += (d[i + 1] + 1u) << 8;
        else {
            EXPECT_LT(d[i], map);
            out.push_back({now, d[26 + d[i]], d[i + 1]});
        }
    }
    EXPECT_EQ(now, u32(16));
    total_ms = now;
    return out;
}

std::vector<Write> read_imf(const std::vector<uint8_t>& d, uint64_t& total)
{
    const size_t size = size_t(d[0] | d[1] << 8);
    EXPECT_EQ(size % 4, 0u);
    std::vector<Write> out;
    uint64_t now = 0;
    for (size_t i = 2; i < 2 + size; i += 4) {
        // Register 0 marks a record that only waits, so a gap beyond 65535 ticks can span several
        // records.
        if (d[i])
            out.push_back({now, d[i], d[i + 1]});
        // The delay comes after the record's own write, so it moves only what follows.
        now += uint64_t(d[i + 2] | d[i + 3] << 8);
    }
    total = now;
    return out;
}

constexpr uint64_t kMs = 1000000;

// Waits of every size: within a tick's burst, short and long delays, and
// waits longer than one delay or one record's field holds.
TEST(RegisterFiles, WaitsOfEverySizeAddUpWithoutDrift)
{
    const uint64_t times_ms[] = {0, 1, 55, 300, 1000, 70000, 250000, 250255};
    DroWriter dro;
    ImfWriter imf(ImfWriter::kRate), wolf(ImfWriter::kWolfRate);
    std::vector<Write> want_dro, want_imf, want_wolf;
    uint8_t v = 0;
    for (uint64_t t : times_ms) {
        ++v;
        dro.opl_write(t * kMs, 0xA0, v);
        imf.opl_write(t * kMs, 0xA0, v);
        wolf.opl_write(t * kMs, 0xA0, v);
        want_dro.push_back({t, 0xA0, v});
        // Rounded to the nearest tick from the absolute time: 55 ms is 30.8 ticks at 560 a second,
        // so 31.
        want_imf.push_back({(t * 560 + 500) / 1000, 0xA0, v});
        want_wolf.push_back({(t * 700 + 500) / 1000, 0xA0, v});
    }
    // The writes 0 and 1 ms apart share the middle of their span, 0.5 ms:
    // a millisecond in the DRO, tick 0 in the IMF.
    want_dro[0].at = want_dro[1].at = 1;
    want_imf[0].at = want_imf[1].at = 0;
    want_wolf[0].at = want_wolf[1].at = 0;
    const uint64_t end_ns = 251000 * kMs;
    uint64_t total = 0;
    EXPECT_EQ(read_dro(dro.finish(end_ns, "t", "p"), total), want_dro);
    EXPECT_EQ(total, 251000u);
    EXPECT_EQ(read_imf(imf.finish(end_ns, "t", "p"), total), want_imf);
    EXPECT_EQ(total, 251000u * 560 / 1000);
    EXPECT_EQ(read_imf(wolf.finish(end_ns, "t", "p"), total), want_wolf);
    EXPECT_EQ(total, 251000u * 700 / 1000);
}

TEST(RegisterFiles, MoreRegistersThanTheMapHoldsGiveNoFile)
{
    DroWriter dro;
    // One byte selects either a map entry or one of the two delay codes, so 256 distinct registers
    // cannot all be mapped.
    for (int r = 0; r < 256; ++r)
        dro.opl_write(uint64_t(r) * 10 * kMs, uint8_t(r), 1);
    EXPECT_TRUE(dro.finish(3000 * kMs, "t", "p").empty());
}

TEST(RegisterFiles, AnImfTooLongForItsLengthWordGivesNoFile)
{
    ImfWriter imf;
    // At four bytes a write this needs at least 68000 bytes, past the 65535 a 16-bit length can
    // state.
    for (int i = 0; i < 17000; ++i)
        imf.opl_write(uint64_t(i) * 10 * kMs, 0xA0, uint8_t(i));
    EXPECT_TRUE(imf.finish(171000 * kMs, "t", "p").empty());
}

} // namespace
} // namespace lyrovane
