#include <gtest/gtest.h>

#include <string>

#include "base/shown_name.h"

namespace lyrovane {
namespace {

TEST(ShownName, ControlsBecomeMarksAndValidUtf8Stays)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"song.syp", "song.syp"},
        {"\x1b[2J\x1b]0;owned\a.syp", "?[2J?]0;owned?.syp"},
        {"a\rb\nc\td", "a?b?c?d"},
        {"del\x7f", "del?"},
        {"\xc2\x9b"
         "31m",
         "?31m"}, // C1 CSI, one mark for its two bytes
        {"\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0"}, // U+0080, U+009F; U+00A0 stays
        {"caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb5"},
        {"\x9b", "?"}, // a lone 8-bit CSI
        {"\xc3", "?"}, // cut short
        {"\xc0\xaf", "??"}, // overlong
        {"\xed\xa0\x80", "???"}, // a surrogate
        {"\xf4\x90\x80\x80", "????"}, // past U+10FFFF
        {std::string("nul\0x", 5), "nul?x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_name(c.in), c.out) << c.in;
}

} // namespace
} // namespace lyrovane
