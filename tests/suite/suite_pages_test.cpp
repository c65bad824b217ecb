// Every page of the launcher in each of its states: each string fits the
// 320x200 screen by its font's own measure, uses only characters its font
// draws as text, and overlaps nothing else drawn; and each page looks as its
// reviewed picture in tests/golden does. A changed picture is looked at, never
// regenerated blindly: LYROVANE_GOLDEN_OUT=DIR writes this build's pictures
// to DIR for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

#include "assets/art.h"
#include "base/bytes.h"
#include "gfx/text_font.h"
#include "host/platform/png_writer.h"
#include "tests/suite/scripted_platform.h"

using namespace lyrovane;
using namespace lyrovane::suite;
using namespace lyrovane::test;

namespace {

// Measures text apart from the page under test, on a video and Gfx of its own. The video must stay
// declared before g, which is built on it.
struct Fonts {
    std::vector<uint8_t> small = gfx::make_text_font(0x21, 0xF7);
    FakeVideo video;
    gfx::Gfx g{video};

    gfx::Bytes of(Face f) const { return f == Face::Large ? art::editor_font() : gfx::Bytes(small); }
    // FONTLENGTH measures in the font set last, so INITFONT has to come first. The one added
    // brings the result to the width a Drawn is expected to carry.
    int width(Face f, const std::string& s)
    {
        g.INITFONT(of(f));
        return g.FONTLENGTH(s.c_str()) + 1;
    }
    // The tallest glyph of the string; -1 when a character has no glyph.
    int height(Face f, const std::string& s) const
    {
        const gfx::Bytes font = of(f);
        int h = 0;
        for (const char c : s) {
            if (c == ' ')
                continue;
            // A font starts with a table of 16-bit little-endian offsets, one per character code:
            // 'A' is 65, so its offset sits at bytes 130 and 131. The cast keeps codes above 127
            // from becoming negative indexes.
            const size_t at = 2u * static_cast<unsigned char>(c);
            const size_t off = at + 1 < font.size() ? le16(&font[at]) : 0;
            // Offset 0 marks a code without a glyph. The second byte of a glyph is its height, so
            // that byte must lie inside the font too.
            if (off == 0 || off + 1 >= font.size())
                return -1;
            h = std::max(h, int(font[off + 1]));
        }
        return h;
    }
};

// The editor font's other codes are music symbols.
bool large_text_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '.';
}

void expect_fits(const Layout& frame, Fonts& fonts, const std::string& where)
{
    for (size_t i = 0; i < frame.size(); ++i) {
        const Drawn& d = frame[i];
        SCOPED_TRACE(where + ": \"" + d.text + "\" at " + std::to_string(d.x) + "," + std::to_string(d.y));
        // Pictures have no font to be measured by, but the screen bounds and the overlap check
        // below hold for them as well.
        if (d.face != Face::Picture) {
            EXPECT_EQ(d.w, fonts.width(d.face, d.text));
            EXPECT_EQ(d.h, fonts.height(d.face, d.text)) << "a character the font has no glyph for";
            if (d.face == Face::Large) {
                for (const char c : d.text)
                    EXPECT_TRUE(large_text_char(c)) << "'" << c << "' is not a letter in the large font";
            }
        }
        EXPECT_GE(d.x, 0);
        EXPECT_GE(d.y, 0);
        EXPECT_LE(d.x + d.w, 320);
        EXPECT_LE(d.y + d.h, 200);
        for (size_t j = i + 1; j < frame.size(); ++j) {
            const Drawn& o = frame[j];
            // Boxes that only touch are apart: one at x 10 with width 20 ends before 30, and the
            // next may start at 30.
            const bool apart = d.x + d.w <= o.x || o.x + o.w <= d.x || d.y + d.h <= o.y || o.y + o.h <= d.y;
            EXPECT_TRUE(apart) << "overlaps \"" << o.text << "\" at " << o.x << "," << o.y;
        }
    }
}

std::vector<uint8_t> shown_rgb(const FakeVideo& v, gfx::Gfx& g)
{
    std::vector<uint8_t> rgb;
    const uint8_t* page = g.visible_page();
    for (int i = 0; i < kVgaPageBytes; ++i)
        for (int c = 0; c < 3; ++c) {
            // The DAC holds three components of 6 bits for each colour index.
            const uint8_t d = v.dac[3 * page[i] + c] & 63;
            // Widens 6 bits to 8 by repeating the top two at the bottom, so that 0 stays 0, 32
            // becomes 130 and 63 becomes the full 255.
            rgb.push_back(uint8_t(d << 2 | d >> 4));
        }
    return rgb;
}

// The pixels of a picture write_png wrote (RGB, 8 bits, every row unfiltered).
bool read_png(const std::string& path, std::vector<uint8_t>& rgb, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The signature takes 8 bytes and the IHDR chunk 25: length, type, 13 of data and a checksum.
    if (f.size() < 8 + 25) {
        why = "cannot read " + path;
        return false;
    }
    auto be32 = [&](size_t at) { return uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3]; };
    std::vector<uint8_t> z;
    uint32_t w = 0, h = 0;
    // Each chunk is a 4-byte length, a 4-byte type, n bytes of data and a 4-byte checksum, so the
    // next one starts 12 + n further on. A chunk cut short by the end of the file ends the walk.
    for (size_t at = 8; at + 12 <= f.size();) {
        const uint32_t n = be32(at);
        const std::string type(f.begin() + long(at) + 4, f.begin() + long(at) + 8);
        if (at + 12 + n > f.size())
            break;
        if (type == "IHDR") {
            w = be32(at + 8);
            h = be32(at + 12);
            if (f[at + 16] != 8 || f[at + 17] != 2) {
                why = path + " is not 8-bit RGB";
                return false;
            }
        } else if (type == "IDAT") {
            // IDAT chunks are pieces of a single zlib stream and can only be inflated once joined.
            z.insert(z.end(), f.begin() + long(at) + 8, f.begin() + long(at) + 8 + n);
        }
        at += 12 + n;
    }
    // A file without an IHDR ends up here too, with both sizes still 0. Past this check the buffer
    // below has a fixed size.
    if (w != 320 || h != 200) {
        why = path + " is not 320x200";
        return false;
    }
    // A row is one filter byte and 3 * 320 colour bytes, 961 in all, which makes 192200 for the
    // 200 rows.
    std::vector<uint8_t> raw(h * (1 + 3 * w));
    uLongf size = raw.size();
    // uncompress sets size to what it really wrote; a stream that is too short still returns Z_OK,
    // and only the comparison catches it.
    if (uncompress(raw.data(), &size, z.data(), z.size()) != Z_OK || size != raw.size()) {
        why = path + ": its pixels do not inflate";
        return false;
    }
    rgb.clear();
    for (uint32_t y = 0; y < h; ++y) {
        if (raw[y * (1 + 3 * w)] != 0) {
            why = path + ": a filtered row (not written by write_png)";
            return false;
        }
        rgb.insert(rgb.end(), raw.begin() + long(y * (1 + 3 * w) + 1), raw.begin() + long((y + 1) * (1 + 3 * w)));
    }
    return true;
}

void expect_golden(const std::string& name, const std::vector<uint8_t>& rgb)
{
    std::string why;
    // With the variable set, the picture is written and nothing is compared, so a pass in this
    // mode says nothing about the golden pictures.
    if (const char* out = std::getenv("LYROVANE_GOLDEN_OUT")) {
        ASSERT_TRUE(write_png(std::string(out) + "/" + name + ".png", rgb.data(), 320, 200, why)) << why;
        return;
    }
    const std::string golden = std::string(LYROVANE_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    std::vector<uint8_t> want;
    ASSERT_TRUE(read_png(golden, want, why)) << why;
    int differ = 0;
    // Steps by whole pixels, so one that is off in all three components counts once.
    for (size_t i = 0; i < rgb.size(); i += 3)
        differ += rgb[i] != want[i] || rgb[i + 1] != want[i + 1] || rgb[i + 2] != want[i + 2];
    if (differ != 0) {
        const std::string got = ::testing::TempDir() + name + ".png";
        write_png(got, rgb.data(), 320, 200, why);
        ADD_FAILURE() << differ << " pixels differ from " << golden << "; this build's page: " << got;
    }
}

// setup only queues keys and sets state; run_suite plays the keys after it has returned. A flag
// set here therefore holds for the whole script, wherever it stands among the keys.
struct PageCase {
    const char* name; // the golden picture's, "" for none
    void (*setup)(ScriptedPlatform&, SuiteState&);
};

const std::vector<std::string> kManySongs = {"boogie.syp",   "demo.syp",     "nocturne.syp", "title.syp", "waltz.syp",
                                             "ABCDEFGH.SYP", "mmmmmmmm.syp", "WWWWWWWW.SYP", "x.syp",     "y.syp"};

const PageCase kPages[] = {
    {"suite-menu", [](ScriptedPlatform&, SuiteState&) {}},
    {"suite-menu-playing",
     [](ScriptedPlatform& p, SuiteState& st) {
         p.plays = true;
         st.playing = "WWWWWWWW.SYP";
         st.message = "The composer could not be started";
         p.ext(kDown);
     }},
    {"suite-help", [](ScriptedPlatform& p, SuiteState&) { p.ext(kF1); }},
    {"suite-player",
     [](ScriptedPlatform& p, SuiteState& st) {
         p.song_files = kManySongs;
         p.type("p");
         for (int i = 0; i < 6; ++i)
             p.ext(kDown);
         p.type("\rr");
         p.ext(kLeft);
         p.bad = true;
         p.ext(kDown);
         p.type("\r"); // not played: the message under the list
         (void)st;
     }},
    {"suite-player-playing",
     [](ScriptedPlatform& p, SuiteState& st) {
         p.plays = true;
         st.playing = "nocturne.syp";
         // Position and length are in timer ticks, about 18.2 a second: 420 is 00:23 and 1038 is
         // 00:57.
         p.copy = {"nocturne.syp", 420, 1038, 180, true};
         p.type("p");
         p.ext(kDown);
     }},
    {"suite-player-paused",
     [](ScriptedPlatform& p, SuiteState& st) {
         p.plays = true;
         st.playing = "nocturne.syp";
         // The last value, left out of the case above, marks the copy as paused.
         p.copy = {"nocturne.syp", 420, 1038, 180, true, true};
         p.type("p");
     }},
    {"suite-player-empty",
     [](ScriptedPlatform& p, SuiteState&) {
         p.song_files.clear();
         p.type("p");
     }},
    {"", // what no screen holds is cut to fit
     [](ScriptedPlatform& p, SuiteState& st) {
         p.plays = true;
         st.playing = std::string(60, 'W') + ".SYP";
         st.message = std::string(80, 'M') + " could not be played";
         p.song_files = {std::string(12, 'W') + ".SYP"};
         p.type("p");
     }},
    {"", // the help page from the player page; the menu's long message
     [](ScriptedPlatform& p, SuiteState& st) {
         p.plays = true;
         st.playing = std::string(40, 'm') + ".syp";
         st.message = std::string(40, 'W');
         // One script passes through the menu, the player page and the help, and the frames of all
         // three are checked.
         p.type("p?");
     }},
};

class PageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageTest, EveryStringFitsAndNothingOverlaps)
{
    ScriptedPlatform p;
    SuiteState st;
    // Golden pictures are compared pixel for pixel, so what is drawn from this seed has to start
    // from the same value on each run.
    st.star_seed = 1;
    GetParam().setup(p, st);
    run_suite(p, st);
    ASSERT_FALSE(p.frames.empty());
    Fonts fonts;
    for (size_t i = 0; i < p.frames.size(); ++i)
        expect_fits(p.frames[i], fonts, "frame " + std::to_string(i));
    // Each frame's layout was checked above, but only the page still showing at the end is
    // compared. No setup queues a key that quits, so that is the page its script leads to.
    if (*GetParam().name)
        expect_golden(GetParam().name, shown_rgb(p.video, p.g));
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTest, ::testing::ValuesIn(kPages), [](const auto& info) {
    // Skips the six characters of "suite-", which every named case must therefore start with.
    // Unnamed ones take their index, Cut7 and Cut8 at present, so adding a case before them
    // renames them.
    std::string n = *info.param.name ? std::string(info.param.name + 6) : "Cut" + std::to_string(info.index);
    // GoogleTest takes only letters, digits and underscores in these names: player-empty becomes
    // player_empty.
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

} // namespace
