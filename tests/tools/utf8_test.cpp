/*
 * Checks UTF-8 decoding against hand-written byte sequences, then encoding and decoding against
 * each other. The table test walks whole strings through decode_all, since how far a bad byte
 * advances matters as much as what it yields. The round trip covers every code point UTF-8 can
 * carry, and the last test samples values it cannot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace lyrovane {
namespace {

// Every character of the text, as (code point, bytes taken, valid).
std::vector<Utf8Char> decode_all(const std::string& s)
{
    std::vector<Utf8Char> out;
    // The decoder's reported length drives the loop, so it must be at least 1 even for a bad byte,
    // or the loop would never end.
    for (size_t i = 0; i < s.size();) {
        out.push_back(utf8_decode(s, i));
        i += out.back().len;
    }
    return out;
}

constexpr char32_t R = kReplacementCharacter;

TEST(Utf8, ValidAndInvalidSequences)
{
    struct Read {
        char32_t cp;
        int len;
    };
    // A bad sequence yields one replacement per byte, not one for the whole: E2 82 before z gives
    // two marks and then z itself, so no good character is swallowed.
    const struct {
        const char* why;
        std::string in;
        std::vector<Read> out; // len 0: the bad byte's U+FFFD
    } cases[] = {
        {"ascii", "A", {{'A', 1}}},
        {"nul is a character", std::string("\0", 1), {{0, 1}}},
        {"two bytes, first", "\xc2\x80", {{0x80, 2}}},
        {"two bytes, last", "\xdf\xbf", {{0x7FF, 2}}},
        {"three bytes, first", "\xe0\xa0\x80", {{0x800, 3}}},
        {"before the surrogates", "\xed\x9f\xbf", {{0xD7FF, 3}}},
        {"after the surrogates", "\xee\x80\x80", {{0xE000, 3}}},
        {"three bytes, last", "\xef\xbf\xbf", {{0xFFFF, 3}}},
        {"four bytes, first", "\xf0\x90\x80\x80", {{0x10000, 4}}},
        {"the last scalar value", "\xf4\x8f\xbf\xbf", {{0x10FFFF, 4}}},
        {"overlong nul", "\xc0\x80", {{R, 0}, {R, 0}}},
        {"overlong slash", "\xc0\xaf", {{R, 0}, {R, 0}}},
        {"overlong A", "\xc1\x81", {{R, 0}, {R, 0}}},
        {"overlong in three", "\xe0\x9f\xbf", {{R, 0}, {R, 0}, {R, 0}}},
        {"overlong in four", "\xf0\x8f\xbf\xbf", {{R, 0}, {R, 0}, {R, 0}, {R, 0}}},
        {"first surrogate", "\xed\xa0\x80", {{R, 0}, {R, 0}, {R, 0}}},
        {"last surrogate", "\xed\xbf\xbf", {{R, 0}, {R, 0}, {R, 0}}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", {{R, 0}, {R, 0}, {R, 0}, {R, 0}}},
        {"F5 lead", "\xf5\x80\x80\x80", {{R, 0}, {R, 0}, {R, 0}, {R, 0}}},
        {"F8 lead", "\xf8\x88\x80\x80\x80", {{R, 0}, {R, 0}, {R, 0}, {R, 0}, {R, 0}}},
        {"FF", "\xff", {{R, 0}}},
        {"lone continuation", "\x80", {{R, 0}}},
        {"cut short at the end", "\xe2\x82", {{R, 0}, {R, 0}}},
        {"cut short before a letter", "\xe2\x82z", {{R, 0}, {R, 0}, {'z', 1}}},
        {"a lead before a good character", "\xc3\xc3\xa9", {{R, 0}, {0xE9, 2}}},
        {"latin-1 byte", "caf\xe9", {{'c', 1}, {'a', 1}, {'f', 1}, {R, 0}}},
    };
    for (const auto& c : cases) {
        const std::vector<Utf8Char> got = decode_all(c.in);
        // Ends the test on a mismatch, since the loop below indexes both lists with the same k.
        ASSERT_EQ(got.size(), c.out.size()) << c.why;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].cp, c.out[k].cp) << c.why << " #" << k;
            // The table's 0 only marks a bad byte; the decoder must still report one byte taken.
            EXPECT_EQ(got[k].len, c.out[k].len == 0 ? 1 : c.out[k].len) << c.why << " #" << k;
            EXPECT_EQ(got[k].ok, c.out[k].len != 0) << c.why << " #" << k;
        }
    }
}

TEST(Utf8, EveryScalarValueRoundTrips)
{
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and put_utf8 replaces them, so they could not come back
        // unchanged.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string s;
        put_utf8(s, cp);
        const Utf8Char u = utf8_decode(s, 0);
        ASSERT_TRUE(u.ok) << std::hex << uint32_t(cp);
        ASSERT_EQ(u.cp, cp);
        ASSERT_EQ(u.len, s.size()) << std::hex << uint32_t(cp);
    }
}

TEST(Utf8, WhatUtf8CannotCarryIsWrittenAsTheReplacement)
{
    for (const char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)}) {
        std::string s;
        put_utf8(s, cp);
        // These bytes are U+FFFD: F, 3F and 3D joined as 4, 6 and 6 bits.
        EXPECT_EQ(s, "\xef\xbf\xbd") << std::hex << uint32_t(cp);
    }
}

} // namespace
} // namespace lyrovane
