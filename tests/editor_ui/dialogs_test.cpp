// The editor's dialogs on in-memory pages with a scripted keyboard: every
// frame a dialog shows is kept, and its text is compared with the same lines
// drawn where they belong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "editor/ui/dialogs.h"
#include "gfx/text_font.h"
#include "tests/gfx/fakes.h"
#include "tests/gfx/font_fixture.h"
#include "tests/support/fenced_bytes.h"
#include "tests/support/scratch_dir.h"

namespace lyrovane::test {
namespace {

using ui::draw_figure;
using ui::FileList;
using ui::ScreenDialogs;
using Page = std::vector<uint8_t>;

constexpr uint8_t kText = 150; // the test font's only colour
// Printing with colour 36 shifts the glyphs' 150 to 186, which marks the selected name in the
// picker.
constexpr uint8_t kGreen = 150 + 36;
// Differs from both text colours and from the stars' 1..35, so a page can be searched for the
// figure alone.
constexpr uint8_t kFigure = 200;

// Every character 33..126 is a 2x7 glyph: column 0 shows the code's bits
// 0..6 from the top, column 1 is solid, so different texts draw differently.
// No space and no cursor glyphs: they advance by the width of "a" (2).
std::vector<uint8_t> dialog_font()
{
    std::vector<GlyphDef> glyphs;
    for (int c = 33; c <= 126; ++c) {
        std::vector<uint8_t> codes(14, kText);
        // The fourteen codes run down column 0 and then column 1. 'A' is 65, binary 1000001, so
        // its column 0 keeps the text colour in rows 0 and 6 and gets 0xFE, an unlit pixel, in
        // rows 1 to 5.
        for (int bit = 0; bit < 7; ++bit)
            if (!(c >> bit & 1))
                codes[size_t(bit)] = 0xFE;
        glyphs.push_back({uint8_t(c), 2, 7, codes});
    }
    return make_font(glyphs);
}

// Built once and kept at one address: Gfx refers to these bytes without a copy of its own, and a
// later test compares the pointer to see that the dialog font came back.
const std::vector<uint8_t>& font()
{
    static const std::vector<uint8_t> f = dialog_font();
    return f;
}

// The width FONTLENGTH gives for a text in the test font.
int text_length(const std::string& s)
{
    // Two columns and a gap make 3 a character, a space advances 2, and the last gap is dropped:
    // "Y or N" is 4 * 3 + 2 * 2 - 1 = 15. An empty text would give -1.
    int n = 0;
    for (char c : s)
        n += c == ' ' ? 2 : 3;
    return n - 1;
}

// A figure record: frames of solid columns (one run each) `height` rows high.
std::vector<uint8_t> make_figure(const std::vector<int>& widths, int height, uint16_t scale, uint16_t mode)
{
    // The header is 110 bytes: five words (frame count, current frame, direction, scale, mode) and
    // then fifty frame offsets. A frame is two words, width and height, followed by one record for
    // each column.
    size_t size = 110;
    for (int w : widths)
        size += 4 + 4 * size_t(w);
    // The zeros also set the current frame to 0 and the direction to forward.
    std::vector<uint8_t> fig(size, 0);
    auto put = [&](size_t at, int v) {
        fig[at] = uint8_t(v);
        fig[at + 1] = uint8_t(v >> 8);
    };
    put(0, int(widths.size()));
    put(6, scale);
    put(8, mode);
    size_t at = 110;
    for (size_t f = 0; f < widths.size(); ++f) {
        put(10 + 2 * f, int(at));
        put(at, widths[f]);
        put(at + 2, height);
        at += 4;
        // A column takes 4 bytes: the length of its record, then 0xFF, a colour and a count for
        // one run. The tests of broken records spoil such length bytes.
        for (int c = 0; c < widths[f]; ++c) {
            fig[at++] = 4;
            fig[at++] = 0xFF;
            fig[at++] = kFigure;
            fig[at++] = uint8_t(height);
        }
    }
    return fig;
}

// The widths fall from 75 to 15 and rise again, so the column count tells how far the turn has
// gone. Frames 6, 7 and 8 share 15 and mirrored frames share their widths, so one drawing does not
// identify a frame, but a sequence of them shows the order.
const std::vector<int> kEditorWidths = {75, 65, 55, 45, 35, 25, 15, 15, 15, 25, 35, 45, 55, 65, 75};
std::vector<uint8_t> editor_figure()
{
    // Scale 256 draws at natural size, 75 rows, and mode 1 turns forth and back. The same record
    // serves the dialogs and most of the drawing tests.
    return make_figure(kEditorWidths, 75, 256, 1);
}

// w counts words, not bytes: 1 is the current frame, 2 the direction, 5 + f the offset of frame f.
// The low byte comes first.
uint16_t word(const std::vector<uint8_t>& fig, size_t w)
{
    return uint16_t(fig[2 * w] | fig[2 * w + 1] << 8);
}
void set(std::vector<uint8_t>& fig, size_t w, uint16_t v)
{
    fig[2 * w] = uint8_t(v);
    fig[2 * w + 1] = uint8_t(v >> 8);
}

// Columns and rows of a page that hold colour c.
struct Extent {
    // The defaults mean that nothing was found: right and bottom stay -1 and columns 0. columns
    // counts the columns that hold the colour, so with gaps it is less than right - left + 1.
    int left = 999, right = -1, top = 999, bottom = -1, columns = 0;
};
Extent extent(const uint8_t* page, uint8_t c)
{
    Extent e;
    for (int x = 0; x < kVgaWidth; ++x) {
        bool any = false;
        for (int y = 0; y < kVgaHeight; ++y)
            if (page[y * kVgaWidth + x] == c) {
                any = true;
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
        e.columns += any;
    }
    return e;
}

// A page with only its text pixels kept.
Page text_layer(const uint8_t* page)
{
    // Stars, figure and background become 0, so pages compare by their text alone, wherever the
    // stars happen to be. The two text colours keep their values, so a line printed in the wrong
    // one of them still makes a difference.
    Page out(kVgaPageBytes, 0);
    for (int i = 0; i < kVgaPageBytes; ++i)
        if (page[i] == kText || page[i] == kGreen)
            out[size_t(i)] = page[i];
    return out;
}

// colour is the amount added to the glyph's own colour, not the result: 0 shows as 150 and 36 as
// 186.
struct Text {
    std::string text;
    int x, y, colour;
};
// The half length is rounded down: "Y or N", 15 wide, starts at 160 - 7 = 153.
Text centred(const std::string& s, int y, int centre = 160)
{
    return {s, centre - text_length(s) / 2, y, 0};
}

Page expected_layer(const std::vector<Text>& texts)
{
    // Draws with the same CFONTPRINT on a page of its own, so a comparison tests the text, place
    // and colour a dialog chose, not the drawing of glyphs. An empty list gives a blank layer.
    Rig rig;
    rig.g.INITFONT(font());
    rig.g.BACKGROUND(0);
    for (const Text& t : texts)
        rig.g.CFONTPRINT(t.text.c_str(), int16_t(t.x), int16_t(t.y), t.colour);
    return text_layer(rig.g.draw_page());
}

// Where two layers first differ, for the failure message.
std::string diff(const Page& got, const Page& want)
{
    // Looks up want at the positions of got, so the two must be equally long, as two text layers
    // are.
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "first difference at (" + std::to_string(i % kVgaWidth) + ", " + std::to_string(i / kVgaWidth)
                + "): " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    return "same";
}

// Keeps every frame that SHOWPAGE puts on the screen.
class RecordingVideo : public FakeVideo {
public:
    // The page is copied because later frames are drawn over it. Past 2000 frames an exception
    // ends the dialog; the idle count in ScriptKeys would miss one that goes on drawing but has
    // stopped asking for keys.
    void wait_retrace() override
    {
        FakeVideo::wait_retrace();
        if (frames.size() > 2000)
            throw std::runtime_error("the dialog does not end");
        frames.emplace_back(page(shown), page(shown) + kVgaPageBytes);
    }
    std::vector<Page> frames;
};

// A script of keys; a dialog still waiting long after it ran out gets Esc and
// the test fails, instead of hanging.
class ScriptKeys : public FakeKeys {
public:
    // idle counts the calls that found no key over the whole test and is not reset. The first 1000
    // pass, and from then on a call that finds the queue empty gets an Esc. starved stays set for
    // the test to check.
    bool key_waiting() override
    {
        if (codes.empty() && ++idle > 1000) {
            starved = true;
            codes.push_back(27);
        }
        return FakeKeys::key_waiting();
    }
    int idle = 0;
    bool starved = false;
};

// pending() counts its own calls, the test's included, and is true from call from_call_ on until
// take(). With 1 the request is there at the first look; with 3 two looks find nothing first.
// take() counts, so a request taken twice would show.
class FakeClose : public ui::CloseRequest {
public:
    explicit FakeClose(int from_call) : from_call_(from_call) {}
    bool pending() override { return !taken_ && ++calls_ >= from_call_; }
    void take() override { ++taken_; }
    int taken() const { return taken_; }

private:
    int from_call_, calls_ = 0, taken_ = 0;
};

// These are the second codes of extended keys, which arrive after a 0. The same values are letters
// too, 71 to 73 being G to I, which the picker's "letters" case relies on.
enum Scan : uint8_t { kHome = 71, kUp = 72, kPgUp = 73, kEnd = 79, kDown = 80, kPgDn = 81, kLeft = 75, kF1 = 59 };

// Full-screen pictures whose row 0 is one colour; the rest is transparent.
std::vector<uint8_t> help_page(uint8_t colour)
{
    // Four planes of 80 pixels make the 320 of row 0. The first 8 bytes are four words, each the
    // length 3 of a plane's record; a record is one run of 0xFF, colour and count.
    std::vector<uint8_t> b(8 + 4 * 3, 0);
    for (int p = 0; p < 4; ++p) {
        b[size_t(2 * p)] = 3;
        b[size_t(8 + 3 * p)] = 0xFF;
        b[size_t(9 + 3 * p)] = colour;
        b[size_t(10 + 3 * p)] = 80;
    }
    return b;
}

// The editor's screen on fakes: limits and font as the program sets them.
struct Screen {
    // Members are built in the order of their declaration, so dialogs has to stay last: it is
    // given the data of figure and the help pictures, the graphics, the keys and the editor. The
    // limits start at 1, which is why the questions' figure is cut at column 1. Frames recorded
    // during the set-up are cleared, so frames[0] is a dialog's first.
    explicit Screen(ui::CloseRequest* close = nullptr, gfx::Bytes text_font = {})
        : g(video, &keys), ed(std::make_unique<Editor>()), figure(editor_figure()), help1(help_page(210)),
          help2(help_page(220)),
          dialogs(*ed, g, keys, figure.data(), figure.size(), ui::DialogArt{help1, help2, text_font}, close)
    {
        g.INITSVGA();
        g.SETLIMITS(1, 1, 320, 200);
        g.INITFONT(font());
        video.frames.clear();
    }
    // A frame must have been shown before: back() on an empty list is undefined.
    const Page& last() { return video.frames.back(); }

    RecordingVideo video;
    ScriptKeys keys;
    gfx::Gfx g;
    std::unique_ptr<Editor> ed;
    std::vector<uint8_t> figure, help1, help2;
    ScreenDialogs dialogs;
};

// Runs each test in a directory of its own.
class InScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old directory is stored before anything can fail, because TearDown runs even after a
        // failed SetUp and changes back to it. The tests can then use bare file names and
        // patterns, which refer to the current directory.
        old_ = std::filesystem::current_path();
        ASSERT_FALSE(scratch_.path().empty());
        dir_ = scratch_.path();
        std::filesystem::current_path(dir_);
    }
    // Leaves the scratch directory before scratch_ is destroyed along with the fixture.
    void TearDown() override { std::filesystem::current_path(old_); }
    // The files are empty, since the tests look at names alone. A failed ASSERT returns from touch
    // but not from the test that called it.
    static void touch(const std::string& name)
    {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // The names of a list from head to tail, checking the back links.
    static std::vector<std::string> walk(const FileList& list)
    {
        // Entries are linked by index and -1 ends the list in both directions, so an empty list
        // has -1 as head and tail. More than kMaxEntries steps means that the links form a loop,
        // and the break lets the test fail where it would otherwise hang.
        std::vector<std::string> out;
        int16_t prev = -1;
        for (int16_t i = list.head; i != -1; i = list.entries[i].next) {
            EXPECT_EQ(list.entries[i].prev, prev);
            out.emplace_back(list.entries[i].name);
            prev = i;
            if (out.size() > FileList::kMaxEntries)
                break;
        }
        EXPECT_EQ(list.tail, prev);
        return out;
    }
    lyrovane::test::ScratchDir scratch_{"lyrovane_dialogs"};
    std::filesystem::path old_, dir_;
};

// --- the figure ------------------------------------------------------------

TEST(DrawFigure, TurnsForthAndBackOneFramePerCall)
{
    Rig rig;
    auto fig = editor_figure();
    // The way back starts at 13, so frame 14 is shown once a turn and a full cycle is 28 calls, 0
    // to 27. The last two entries show that the next cycle begins at 0 and goes forward again.
    const std::vector<int> frames = {0,  1,  2,  3,  4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                     13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,  2,  1,  0,  1};
    for (size_t i = 0; i < frames.size(); ++i) {
        // Without a cleared page a wide frame would still show behind the narrower next one, and
        // the column count would be too high.
        rig.g.BACKGROUND(0);
        const uint16_t r = draw_figure(rig.g, fig.data(), fig.size(), 160, 100, -1);
        const Extent e = extent(rig.g.draw_page(), kFigure);
        EXPECT_EQ(e.columns, kEditorWidths[size_t(frames[i])]) << "call " << i;
        // The call that draws frame 1 on the way back completes the cycle.
        EXPECT_EQ(r, i == 27 ? 1 : 0) << "call " << i;
    }
    EXPECT_EQ(word(fig, 1), 2); // current frame kept in the record
    EXPECT_EQ(word(fig, 2), 0); // forward
}

TEST(DrawFigure, EveryFrameKeepsTheTopRow)
{
    // The expected edges are the centre less (size - 1) / 2. At natural size the top is 100 - 37 =
    // 63; scale 512 draws 150 rows, and the top is 100 - 74 = 26. Scale -1 takes the record's own
    // 256, so its row equals the one that passes 256.
    struct Case {
        int frame, scale, top, rows, left;
    };
    // Frame 7 is 15 wide: BITMAP alone would start it at 100 - 7 = 93.
    const Case cases[] = {
        {0, 256, 63, 75, 123}, {7, 256, 63, 75, 153},  {3, 256, 63, 75, 138},
        {0, 512, 26, 150, 86}, {7, 512, 26, 150, 146}, {7, -1, 63, 75, 153},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto fig = editor_figure();
        // Byte 2 is the low half of the current-frame word. A new record is made for each case
        // because drawing moves that word on.
        fig[2] = uint8_t(c.frame);
        draw_figure(rig.g, fig.data(), fig.size(), 160, 100, int16_t(c.scale));
        const Extent e = extent(rig.g.draw_page(), kFigure);
        EXPECT_EQ(e.top, c.top) << "frame " << c.frame << " scale " << c.scale;
        EXPECT_EQ(e.bottom - e.top + 1, c.rows) << "frame " << c.frame << " scale " << c.scale;
        EXPECT_EQ(e.left, c.left) << "frame " << c.frame << " scale " << c.scale;
    }
}

TEST(DrawFigure, FrameSequencesOfOtherRecords)
{
    // done holds the expected return value call by call. A loop of three completes on its last
    // frame, 2. Forth and back, three frames complete on frame 1 of the way back, before 0 is
    // drawn again, while two frames complete on the return to 0.
    struct Case {
        std::vector<int> widths;
        uint16_t mode;
        std::vector<int> frames, done;
    };
    const Case cases[] = {
        {{10, 20, 30}, 0, {0, 1, 2, 0, 1, 2, 0}, {0, 0, 1, 0, 0, 1, 0}}, // loop
        {{10, 20}, 1, {0, 1, 0, 1, 0, 1}, {0, 0, 1, 0, 1, 0}}, // two frames turn without going below 0
        {{10}, 1, {0, 0, 0}, {1, 1, 1}}, // one frame cannot turn back
        {{10, 20, 30}, 1, {0, 1, 2, 1, 0, 1, 2}, {0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto fig = make_figure(c.widths, 30, 256, c.mode);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            rig.g.BACKGROUND(0);
            const uint16_t r = draw_figure(rig.g, fig.data(), fig.size(), 160, 100, -1);
            EXPECT_EQ(extent(rig.g.draw_page(), kFigure).columns, c.widths[size_t(c.frames[i])])
                << c.widths.size() << " frames, mode " << c.mode << ", call " << i;
            EXPECT_EQ(r, c.done[i]) << c.widths.size() << " frames, mode " << c.mode << ", call " << i;
            // The stored frame must be a valid index after each call, because the next call starts
            // from it.
            EXPECT_LT(word(fig, 1), c.widths.size());
        }
    }
}

TEST(DrawFigure, BrokenRecordsNeverReadOutside)
{
    // Each spoil function damages a good record, and columns is what may still be drawn. Word 5 is
    // the offset of frame 0, byte 114 the length of its first column record. Word 1 set to 14
    // selects the last frame; its offset is word 5 + 14 = 19, halved because set() counts words. A
    // width of 80 then draws the 75 columns that exist, and a last record reaching past the end
    // leaves 74.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        int columns; // drawn
    };
    const Case cases[] = {
        {"no frames", [](auto& f) { f[0] = 0; }, 0},
        {"51 frames", [](auto& f) { f[0] = 51; }, 0},
        {"offset past the end", [](auto& f) { set(f, 5, 0xFFFF); }, 0},
        {"offset 3 bytes before the end", [](auto& f) { set(f, 5, uint16_t(f.size() - 3)); }, 0},
        {"offset into the header", [](auto& f) { set(f, 5, 4); }, 0},
        {"empty column record", [](auto& f) { f[114] = 0; }, 0},
        // The last frame's records end the figure.
        {"width beyond the records", [](auto& f) { set(f, 1, 14), set(f, word(f, 19) / 2u, 80); }, 75},
        {"column record past the end", [](auto& f) { set(f, 1, 14), f[f.size() - 4] = 250; }, 74},
        {"current frame out of range", [](auto& f) { set(f, 1, 40); }, 75},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto fig = editor_figure();
        c.spoil(fig);
        draw_figure(rig.g, fig.data(), fig.size(), 160, 100, -1);
        EXPECT_EQ(extent(rig.g.draw_page(), kFigure).columns, c.columns) << c.what;
        EXPECT_TRUE(rig.video.guards_intact()) << c.what;
    }
    Rig rig;
    auto fig = editor_figure();
    // 109 is one byte less than the header. Refused input returns 0 and lights no pixel.
    EXPECT_EQ(draw_figure(rig.g, fig.data(), 109, 160, 100, -1), 0); // shorter than its header
    EXPECT_EQ(draw_figure(rig.g, nullptr, 0, 160, 100, -1), 0);
    EXPECT_TRUE(rig.lit().empty());
}

TEST(DrawFigure, GarbageRecordsStayInside)
{
    // The fixed seed gives the same 3000 records on each run, so a round that fails can be found
    // again by its number.
    std::mt19937 rng(99);
    Rig rig;
    for (int round = 0; round < 3000; ++round) {
        // Sizes from 100 to 499 include some shorter than the 110-byte header.
        const size_t size = 100 + rng() % 400;
        FencedBytes fenced(size);
        uint8_t* fig = fenced.data();
        for (size_t i = 0; i < size; ++i)
            fig[i] = uint8_t(rng() % 3 ? rng() : 0xFF);
        // 0 to 52 takes in the counts just outside the accepted 1 to 50.
        const uint16_t frames = uint16_t(rng() % 53);
        fig[0] = uint8_t(frames);
        fig[1] = 0;
        fig[3] = 0; // current frame 0..255
        // In a short record the offset table is cut off, so the loop writes just those offsets
        // whose two bytes both fit. About half of the offsets point at the end or up to 11 bytes
        // before it, where a frame header or column record is cut short; the others may reach 7
        // bytes past the end.
        for (size_t f = 0; f < 50 && 11 + 2 * f < size; ++f) {
            const uint16_t off = uint16_t(rng() % 2 ? size - rng() % 12 : rng() % (size + 8));
            fig[10 + 2 * f] = uint8_t(off);
            fig[11 + 2 * f] = uint8_t(off >> 8);
        }
        const int16_t scale = int16_t(rng() % 4 ? rng() % 700 : -1);
        // Three calls a round, because a call stores the frame that the next one starts from.
        for (int call = 0; call < 3; ++call) {
            draw_figure(rig.g, fig, size, int16_t(rng() % 400) - 40, int16_t(rng() % 300) - 50, scale);
            // With a bad frame count or a short header there is no valid frame to store, so the
            // range is checked for usable records alone.
            if (size >= 110 && frames >= 1 && frames <= 50) {
                ASSERT_LT(uint16_t(fig[2] | fig[3] << 8), frames) << "round " << round;
            }
        }
    }
    EXPECT_TRUE(rig.video.guards_intact());
}

// --- the questions ---------------------------------------------------------

TEST(Questions, UnsavedWithTheFlagClearGoesOnAtOnce)
{
    // The waiting n would answer no, so a result of 1 with the n still queued proves that nothing
    // was asked. The visible page is compared as well, since drawing on it need not involve a
    // recorded frame.
    Screen s;
    s.keys.type("n");
    const Page before(s.g.visible_page(), s.g.visible_page() + kVgaPageBytes);
    EXPECT_EQ(s.dialogs.ask_unsaved("Clear Memory Anyway"), 1);
    EXPECT_TRUE(s.video.frames.empty());
    EXPECT_EQ(s.keys.codes.size(), 1u); // no key read
    EXPECT_EQ(Page(s.g.visible_page(), s.g.visible_page() + kVgaPageBytes), before);
}

TEST(Questions, AnswersAndTheirLines)
{
    const std::vector<Text> unsaved = {centred("WARNING:Music not saved.", 80), centred("Load Music Anyway.", 100),
                                       centred("Y or N", 120)};
    const std::vector<Text> exit_unsaved = {centred("WARNING:Music not saved.", 80), centred("Exit to DOS Anyway", 100),
                                            centred("Y or N", 120)};
    const std::vector<Text> exit_saved = {centred("Exit to DOS", 90), centred("Y or N", 110)};
    const std::vector<Text> overwrite = {centred("Warning: Filename Used", 80),
                                         centred("Do you wish to Overwrite", 100), centred("Y or N", 120)};
    const std::vector<Text> recover = {centred("Recover unsaved music?", 90), centred("Y or N", 110)};
    enum Which { unsaved_q, exit_q, overwrite_q, recover_q };
    // frames counts the passes of the dialog: a key costs one, and so does an extended key with
    // its two codes. The keys 'x', 0, 'Y', 13, 'y' therefore take four frames, and the Y behind
    // the 0 is no answer.
    struct Case {
        Which which;
        uint8_t modified;
        std::vector<uint8_t> keys;
        uint16_t answer;
        size_t frames;
        const std::vector<Text>* lines;
    };
    const Case cases[] = {
        {unsaved_q, 1, {'Y'}, 1, 1, &unsaved},
        {unsaved_q, 1, {'y'}, 1, 1, &unsaved},
        {unsaved_q, 1, {'N'}, 0, 1, &unsaved},
        {unsaved_q, 1, {'n'}, 0, 1, &unsaved},
        {unsaved_q, 1, {27}, 0, 1, &unsaved},
        // Other keys and the second code of an extended key ('Y' is 89,
        // the scan code of nothing in particular) are ignored.
        {unsaved_q, 1, {'x', 0, 'Y', 13, 'y'}, 1, 4, &unsaved},
        {exit_q, 1, {'y'}, 1, 1, &exit_unsaved},
        {exit_q, 0, {'y'}, 1, 1, &exit_saved},
        {exit_q, 0, {'q', 'N'}, 0, 2, &exit_saved},
        {exit_q, 0, {0, 'n', 27}, 0, 2, &exit_saved},
        {overwrite_q, 0, {'Y'}, 1, 1, &overwrite},
        {overwrite_q, 1, {'a', 27}, 0, 2, &overwrite},
        {recover_q, 0, {'y'}, 1, 1, &recover},
        {recover_q, 0, {'x', 'N'}, 0, 2, &recover},
        {recover_q, 0, {27}, 0, 1, &recover},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Screen s;
        s.ed->modified = c.modified;
        for (uint8_t k : c.keys)
            s.keys.codes.push_back(k);
        uint16_t r = 0;
        if (c.which == unsaved_q)
            r = s.dialogs.ask_unsaved("Load Music Anyway.");
        if (c.which == exit_q)
            r = s.dialogs.ask_exit();
        if (c.which == overwrite_q)
            r = s.dialogs.ask_overwrite();
        if (c.which == recover_q)
            r = s.dialogs.ask_recover();
        EXPECT_EQ(r, c.answer) << "case " << i;
        EXPECT_FALSE(s.keys.starved) << "case " << i;
        // A key left over would mean that the question ended before the one meant to answer it.
        EXPECT_TRUE(s.keys.codes.empty()) << "case " << i;
        ASSERT_EQ(s.video.frames.size(), c.frames) << "case " << i;
        for (const Page& f : s.video.frames) {
            const Page want = expected_layer(*c.lines);
            EXPECT_TRUE(text_layer(f.data()) == want) << "case " << i << ": " << diff(text_layer(f.data()), want);
        }
        // The figure's first frame at (30, 40), cut at the left limit.
        const Extent fig = extent(s.video.frames[0].data(), kFigure);
        // Centred on column 30, the 75 columns would span -7 to 67, and the limit cuts them at 1.
        // The rows, 40 - 37 = 3 to 77, fit whole.
        EXPECT_EQ(fig.left, 1) << "case " << i;
        EXPECT_EQ(fig.right, 67) << "case " << i;
        EXPECT_EQ(fig.top, 3) << "case " << i;
        EXPECT_EQ(fig.bottom, 77) << "case " << i;
    }
}

TEST(Questions, TextsAreCentredOnTheScreen)
{
    struct Case {
        uint8_t modified;
        std::vector<std::pair<int, const char*>> rows;
    };
    const Case cases[] = {
        {1, {{80, "WARNING:Music not saved."}, {100, "Exit to DOS Anyway"}, {120, "Y or N"}}},
        {0, {{90, "Exit to DOS"}, {110, "Y or N"}}},
    };
    for (const Case& c : cases) {
        Screen s;
        s.ed->modified = c.modified;
        s.keys.type("n");
        s.dialogs.ask_exit();
        const Page layer = text_layer(s.last().data());
        int lines = 0;
        for (auto [y, text] : c.rows) {
            // The expected start comes from the FONTLENGTH of the Gfx that the dialog drew with,
            // not from centred(), so a mistake in that helper cannot hide a line that is off
            // centre.
            const int left = 160 - s.g.FONTLENGTH(text) / 2;
            int first = -1;
            for (int x = 0; x < kVgaWidth && first < 0; ++x)
                for (int r = y; r < y + 7; ++r)
                    if (layer[size_t(r * kVgaWidth + x)])
                        first = x;
            EXPECT_EQ(first, left) << "modified " << int(c.modified) << ", line at " << y;
            ++lines;
        }
        // Nothing but those lines.
        int rows_with_text = 0;
        for (int y = 0; y < kVgaHeight; ++y) {
            bool any = false;
            for (int x = 0; x < kVgaWidth; ++x)
                any |= layer[size_t(y * kVgaWidth + x)] != 0;
            rows_with_text += any;
        }
        // Column 1 of a glyph is solid, so a line lights all of its 7 rows: 21 rows for three
        // lines, 14 for two. Any further text would add to that, unless it stood on the same rows.
        EXPECT_EQ(rows_with_text, 7 * lines) << "modified " << int(c.modified);
    }
}

TEST(Questions, OverwriteContinuesTheStarfieldTheOthersStartAfresh)
{
    enum Which { unsaved_q, exit_q, overwrite_q, name_q, pick_q, help_q };
    struct Case {
        Which which;
        bool fresh;
    };
    const Case cases[] = {{unsaved_q, true}, {exit_q, true}, {overwrite_q, false},
                          {name_q, true},    {pick_q, true}, {help_q, true}};
    for (const Case& c : cases) {
        Screen s;
        s.ed->modified = 1;
        // A field no scatter makes: every star on one spot.
        for (auto& star : s.dialogs.stars().starfield)
            star = {300, 20, 7};
        // The copy is moved by one frame's step before the dialog runs. A dialog that continues
        // the field ends, after its single frame, with the same stars, and one that scatters them
        // afresh does not. The move draws on a Rig of its own and leaves the dialog's pages alone.
        title::Starfield moved = s.dialogs.stars();
        {
            Rig scratch;
            title::MOVESTARFIELD(moved, scratch.g, 10, 0, 0, 0);
        }
        // One Esc ends any of the six dialogs after one frame; the picker, whose pattern matches
        // no file, would end on another key as well.
        s.keys.codes.push_back(27);
        char name[kPromptNameSize] = "";
        switch (c.which) {
        case unsaved_q: s.dialogs.ask_unsaved("x"); break;
        case exit_q: s.dialogs.ask_exit(); break;
        case overwrite_q: s.dialogs.ask_overwrite(); break;
        case name_q: s.dialogs.ask_name("SAVE KEY", "Enter Name for Key", name); break;
        case pick_q: s.dialogs.pick_file("*.nothing-here", "LOAD KEY", name); break;
        case help_q: s.dialogs.show_help(); break;
        }
        const bool same = std::memcmp(s.dialogs.stars().starfield, moved.starfield, sizeof moved.starfield) == 0;
        EXPECT_EQ(same, !c.fresh) << "dialog " << c.which;
    }
}

// The window's close during the recovery question is no answer: 2, and the
// request stays for the main loop.
TEST(Questions, ClosingAtTheRecoveryQuestionIsNoAnswer)
{
    // The first look finds no request, so the question is already up when the close arrives.
    FakeClose close(2);
    Screen s(&close);
    EXPECT_EQ(s.dialogs.ask_recover(), 2);
    EXPECT_EQ(close.taken(), 0);
}

// --- the name dialog -------------------------------------------------------

TEST(AskName, TypedNames)
{
    struct Case {
        std::string keys;
        bool confirmed;
        std::string name;
    };
    // One literal is split after \x1a because a hex escape takes in all hex digits that follow,
    // and c is one. In "abcdefghij\bk" the i and j are dropped, so the backspace removes the h and
    // k becomes the eighth character.
    const Case cases[] = {
        // Enter on a name that leaves no file name (nothing, only dots):
        // the dialog stays, the input starts again.
        {"\r..\rab\r", true, "ab"},
        // Tab and the Ctrl letters are no characters of a name.
        {"a\tb\x01\x1a"
         "c\r",
         true, "abc"},
        // Typed in code page 437, handed back in UTF-8 as file names are.
        {"caf\x82\r", true, "caf\xc3\xa9"},
        {"\x9a\xe1\r", true, "\xc3\x9c\xc3\x9f"},
        {"tune\r", true, "tune"},
        {"abcdefghi\r", true, "abcdefgh"}, // the ninth character is ignored
        {"abcdefghij\bk\r", true, "abcdefgk"},
        {"abc\b\bx\r", true, "ax"},
        {"abc\x1b", false, "before"}, // cancelled: the name is left alone
        {"\x1b", false, "before"},
    };
    for (const Case& c : cases) {
        Screen s;
        s.keys.type(c.keys);
        char name[kPromptNameSize] = "before";
        EXPECT_EQ(s.dialogs.ask_name("SAVE MUSIC", "Enter Name for Music", name), c.confirmed) << c.keys;
        EXPECT_EQ(std::string(name), c.name) << c.keys;
        // Each byte typed here is a key of its own and takes one frame, those that are ignored
        // included.
        EXPECT_EQ(s.video.frames.size(), c.keys.size()) << c.keys;
        EXPECT_FALSE(s.keys.starved);
        EXPECT_EQ(s.g.FONTINPUT(), -1) << "no input left running on the dialog's buffer";
    }
}

TEST(AskName, LinesAndTheInputField)
{
    Screen s;
    s.keys.type("ab");
    s.keys.extended(kF1); // an ignored extended key does not end the dialog
    s.keys.type("\r");
    char name[kPromptNameSize] = "";
    ASSERT_TRUE(s.dialogs.ask_name("SAVE KEY", "Enter Name for Key", name));
    EXPECT_STREQ(name, "ab");
    // Four keys make four frames: a, b, F1 and Enter. Frame 3 has both letters in the field and no
    // cursor in its text layer, because the test font has no glyph for one.
    ASSERT_EQ(s.video.frames.size(), 4u);
    // The input starts at 160 - FONTLENGTH("12345678") / 2 = 160 - 23/2.
    const std::vector<Text> lines = {centred("SAVE KEY", 55),
                                     centred("Enter Name for Key", 80),
                                     centred("8 char. No extension.", 100),
                                     {"ab", 149, 120, 0}};
    const Page want = expected_layer(lines);
    const Page got = text_layer(s.video.frames[3].data()); // drawn before Enter was handled
    EXPECT_TRUE(got == want) << diff(got, want);
}

// The field shows what is typed in the text font, not in the editor's font
// (where > is a bass clef); the lines around it keep the editor's font.
TEST(AskName, TheFieldDrawsWithTheTextFont)
{
    // Four columns a character, where the dialog font has two.
    std::vector<GlyphDef> glyphs;
    for (int c = 33; c <= 126; ++c)
        glyphs.push_back({uint8_t(c), 4, 7, std::vector<uint8_t>(28, kText)});
    const std::vector<uint8_t> text_font = make_font(glyphs);
    // text_font is declared before the Screen and so outlives it, since the dialogs are handed its
    // bytes.
    Screen s(nullptr, text_font);
    s.keys.type(">\r");
    char name[kPromptNameSize] = "";
    ASSERT_TRUE(s.dialogs.ask_name("SAVE KEY", "Enter Name for Key", name));
    EXPECT_STREQ(name, ">");
    ASSERT_EQ(s.video.frames.size(), 2u);
    Rig rig;
    rig.g.BACKGROUND(0);
    rig.g.INITFONT(font());
    for (const Text& t :
         {centred("SAVE KEY", 55), centred("Enter Name for Key", 80), centred("8 char. No extension.", 100)})
        rig.g.CFONTPRINT(t.text.c_str(), int16_t(t.x), int16_t(t.y), 0);
    // The font changes after the three lines, which must keep the two-column glyphs, and before
    // the field. Eight characters of four columns and a gap are 8 * 5 - 1 = 39 wide; half of that
    // is 19, so the field starts at 141.
    rig.g.INITFONT(text_font);
    // 160 - FONTLENGTH("12345678") / 2 in the text font: 160 - 39 / 2.
    rig.g.CFONTPRINT(">", 141, 120, 0);
    const Page want = text_layer(rig.g.draw_page());
    const Page got = text_layer(s.video.frames[1].data());
    EXPECT_TRUE(got == want) << diff(got, want);
    // Compares addresses, so an equal copy of the font would not pass.
    EXPECT_EQ(s.g.font.data(), font().data()) << "the dialog font is back";
}

// --- the file list ---------------------------------------------------------

using ScanFiles = InScratchDir;

TEST_F(ScanFiles, SortedByNameWhateverTheOrderOnDisk)
{
    // Created out of order, so a list in the order of creation would come out as B, A, C. The
    // lower-case pattern also has to match the extension in capitals.
    touch("B.KEY");
    touch("A.KEY");
    touch("C.KEY");
    auto list = std::make_unique<FileList>();
    ASSERT_TRUE(ui::scan_files("*.key", *list));
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(walk(*list), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(list->selected, list->head);
}

TEST_F(ScanFiles, WhichFilesAndWhatNames)
{
    // listed is in the expected order and without extensions. When it is empty, scan_files must
    // return false.
    struct Case {
        const char* pattern;
        std::vector<std::string> files, dirs, listed;
    };
    const Case cases[] = {
        // Any case of the extension; not other extensions, not directories.
        {"*.key", {"x.KEY", "y.Key", "z.key", "w.lvx", "key", "v.keys"}, {"d.key"}, {"x", "y", "z"}},
        // Cut at the last full stop, a name without one whole; long names
        // whole.
        {"*",
         {"song.v2.key", "longername", "abcdefghijkl.key", "short"},
         {},
         {"abcdefghijkl", "longername", "short", "song.v2"}},
        {"*.lvx",
         {"songbook.lvx", "songbook1.lvx", "my song.lvx", "highpitch.LVX"},
         {},
         {"highpitch", "my song", "songbook", "songbook1"}},
        // Two files whose names differ only in case: NAME.lvx opens the one
        // of that exact name, so the other is not listed.
        {"*.lvx", {"y.lvx", "y.LVX"}, {}, {"y"}},
        // Bytes compared, a prefix first; capitals before small letters.
        {"*.lvx", {"ab.lvx", "a.lvx", "b.lvx", "B.lvx", "aa.lvx"}, {}, {"B", "a", "aa", "ab", "b"}},
        // Hidden files are not listed.
        {"*.key", {".hidden.key", "seen.key"}, {}, {"seen"}},
        {"*.key", {"a.lvx"}, {"b.key"}, {}},
    };
    for (const Case& c : cases) {
        // A directory for each case, named after its index, keeps the files of one case out of the
        // list of the next.
        std::filesystem::path sub = dir_ / std::to_string(&c - cases);
        std::filesystem::create_directory(sub);
        std::filesystem::current_path(sub);
        for (const auto& f : c.files)
            touch(f);
        for (const auto& d : c.dirs)
            std::filesystem::create_directory(d);
        auto list = std::make_unique<FileList>();
        EXPECT_EQ(ui::scan_files(c.pattern, *list), !c.listed.empty()) << c.pattern;
        EXPECT_EQ(walk(*list), c.listed) << c.pattern;
        EXPECT_EQ(list->count, int16_t(c.listed.size()));
        std::filesystem::current_path(dir_);
    }
}

TEST_F(ScanFiles, AtMostAThousand)
{
    // The names run from f1000 to f2004, five over the limit, all with four digits. Which five are
    // left out is not checked, just that the list stops at 1000 and is in order.
    for (int i = 0; i < 1005; ++i)
        // append, not "x" + string: GCC 12 warns falsely (-Wrestrict) at -O3
        touch(std::string("f").append(std::to_string(1000 + i)).append(".key"));
    auto list = std::make_unique<FileList>();
    ASSERT_TRUE(ui::scan_files("*.KEY", *list));
    EXPECT_EQ(list->count, 1000);
    const auto names = walk(*list);
    ASSERT_EQ(names.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(ScanFiles, NothingMatches)
{
    touch("a.lvx");
    auto list = std::make_unique<FileList>();
    // The old count shows that a scan without a match resets the list.
    list->count = 5;
    EXPECT_FALSE(ui::scan_files("*.key", *list));
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->head, -1);
    EXPECT_EQ(list->tail, -1);
}

// --- the file picker -------------------------------------------------------

class PickFile : public InScratchDir {
protected:
    // n files k01.key .. kNN.key
    std::vector<std::string> make_files(int n)
    {
        // Two digits keep byte order equal to number order up to 99: k02 sorts before k10, where
        // k2 would sort after it. The stems are returned in that order, so a place in names is
        // also a place in the picker's list.
        std::vector<std::string> names;
        for (int i = 1; i <= n; ++i) {
            char stem[16];
            std::snprintf(stem, sizeof stem, "k%02d", i);
            touch(std::string(stem) + ".key");
            names.emplace_back(stem);
        }
        return names;
    }
    // The picker's text with top and selected given as places in the list.
    static Page picker_layer(const std::vector<std::string>& names, int top, int sel, const char* title = "LOAD KEY")
    {
        // Nine names fit on a page, 20 rows apart from 15 down to 175. top is the place of the
        // first one shown; a list shorter than the page stops early, and the selected name alone
        // is printed in green.
        std::vector<Text> texts = {centred(title, 25, 80), centred("Select File", 55, 80), centred("to Load", 75, 80)};
        for (int k = 0; k < 9 && top + k < int(names.size()); ++k)
            texts.push_back({names[size_t(top + k)], 180, 15 + 20 * k, top + k == sel ? 36 : 0});
        return expected_layer(texts);
    }
};

// An extended press is queued as a 0 and then its code, a plain one as the code alone.
struct Press {
    bool extended;
    uint8_t code;
};
Press ext(uint8_t scan)
{
    return {true, scan};
}
// The character's code is taken as it is, so plain('P') is 80, the same as kDown but without the 0
// before it.
Press plain(char c)
{
    return {false, uint8_t(c)};
}

TEST_F(PickFile, KeysMoveTheSelectionAndThePage)
{
    struct Step {
        Press key;
        int top, sel; // shown after the key
    };
    struct Case {
        const char* what;
        int files;
        std::vector<Step> steps;
    };
    // Eleven files and nine rows leave 11 - 9 = 2 as the highest top. Eight presses walk down to
    // the page's last row at 8, the next two scroll by one each, and the last finds no next name
    // and changes nothing.
    std::vector<Step> down9;
    for (int i = 1; i <= 8; ++i)
        down9.push_back({ext(kDown), 0, i});
    down9.push_back({ext(kDown), 1, 9}); // from the 9th: the page scrolls by one
    down9.push_back({ext(kDown), 2, 10});
    down9.push_back({ext(kDown), 2, 10}); // the last has no next
    // PgDn goes to the last row shown first, and from there it turns the page by 8. With twenty
    // files that is top 0 and selected 8, then 8 and 16; then 16 would pass the highest top, 20 -
    // 9 = 11, so 11 and 19. PgUp mirrors this: to the first row at 11, then to 3, then to 0,
    // because 3 - 8 is below the start.
    const Case cases[] = {
        {"eleven: Down", 11, down9},
        {"eleven: End, Home", 11, {{ext(kEnd), 2, 10}, {ext(kEnd), 2, 10}, {ext(kHome), 0, 0}}},
        {"eleven: PgDn, PgUp",
         11,
         {{ext(kPgDn), 0, 8},
          {ext(kPgDn), 2, 10},
          {ext(kPgDn), 2, 10},
          {ext(kPgUp), 2, 2},
          {ext(kPgUp), 0, 0},
          {ext(kPgUp), 0, 0}}},
        {"eleven: Up",
         11,
         {{ext(kUp), 0, 0},
          {ext(kEnd), 2, 10},
          {ext(kUp), 2, 9},
          {ext(kPgUp), 2, 2},
          {ext(kUp), 1, 1},
          {ext(kUp), 0, 0}}},
        {"twenty: PgDn by 8, PgUp by 8",
         20,
         {{ext(kPgDn), 0, 8},
          {ext(kPgDn), 8, 16},
          {ext(kPgDn), 11, 19},
          {ext(kPgUp), 11, 11},
          {ext(kPgUp), 3, 3},
          {ext(kPgUp), 0, 0}}},
        {"three",
         3,
         {{ext(kPgDn), 0, 2},
          {ext(kEnd), 0, 2},
          {ext(kDown), 0, 2},
          {ext(kPgDn), 0, 2},
          {ext(kUp), 0, 1},
          {ext(kPgUp), 0, 0},
          {ext(kEnd), 0, 2},
          {ext(kHome), 0, 0}}},
        {"one", 1, {{ext(kDown), 0, 0}, {ext(kPgDn), 0, 0}, {ext(kEnd), 0, 0}, {ext(kUp), 0, 0}, {ext(kPgUp), 0, 0}}},
        // The code alone decides: G H I O P Q are Home Up PgUp End Down PgDn.
        {"letters",
         11,
         {{plain('P'), 0, 1},
          {plain('O'), 2, 10},
          {plain('H'), 2, 9},
          {plain('I'), 2, 2},
          {plain('G'), 0, 0},
          {plain('Q'), 0, 8},
          {plain('Q'), 2, 10},
          {plain('I'), 2, 2}}},
        // Other keys, plain or extended, do nothing.
        {"others",
         11,
         {{ext(kDown), 0, 1}, {plain('p'), 0, 1}, {plain('x'), 0, 1}, {ext(kLeft), 0, 1}, {ext(kF1), 0, 1}}},
    };
    for (const Case& c : cases) {
        std::filesystem::path sub = dir_ / std::to_string(&c - cases);
        std::filesystem::create_directory(sub);
        std::filesystem::current_path(sub);
        const auto names = make_files(c.files);
        Screen s;
        for (const Step& st : c.steps) {
            if (st.key.extended)
                s.keys.extended(st.key.code);
            else
                s.keys.codes.push_back(st.key.code);
        }
        // The Esc after the steps must leave name alone, wherever the selection has got to.
        s.keys.codes.push_back(27);
        char name[kPromptNameSize] = "kept";
        EXPECT_FALSE(s.dialogs.pick_file("*.key", "LOAD KEY", name)) << c.what;
        EXPECT_STREQ(name, "kept") << c.what;
        EXPECT_FALSE(s.keys.starved) << c.what;
        // The first frame is shown before a key is read, so the effect of key i is seen in frame i
        // + 1, and the Esc adds none.
        ASSERT_EQ(s.video.frames.size(), c.steps.size() + 1) << c.what;
        const Page first = picker_layer(names, 0, 0);
        EXPECT_TRUE(text_layer(s.video.frames[0].data()) == first)
            << c.what << ", first page: " << diff(text_layer(s.video.frames[0].data()), first);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Page want = picker_layer(names, c.steps[i].top, c.steps[i].sel);
            const Page got = text_layer(s.video.frames[i + 1].data());
            EXPECT_TRUE(got == want) << c.what << ", after key " << i << " (top " << c.steps[i].top << ", selected "
                                     << c.steps[i].sel << "): " << diff(got, want);
        }
        std::filesystem::current_path(dir_);
    }
}

TEST_F(PickFile, EnterGivesTheSelectedName)
{
    const auto names = make_files(11);
    // Ten characters, more than the eight that can be typed in the name dialog: a listed name is
    // not cut to that length. The order is abcdefghij, k01, k02 and so on, so two presses of Down
    // after Home give k02.
    touch("abcdefghij.key"); // sorts first
    struct Case {
        std::vector<Press> keys;
        std::string name;
    };
    const Case cases[] = {
        {{plain('\r')}, "abcdefghij"}, // the whole name
        {{ext(kDown), plain('\r')}, "k01"},
        {{ext(kEnd), plain('\r')}, "k11"},
        {{ext(kEnd), ext(kUp), ext(kHome), ext(kDown), ext(kDown), plain('\r')}, "k02"},
    };
    for (const Case& c : cases) {
        Screen s;
        for (const Press& p : c.keys) {
            if (p.extended)
                s.keys.extended(p.code);
            else
                s.keys.codes.push_back(p.code);
        }
        char name[kPromptNameSize] = "";
        EXPECT_TRUE(s.dialogs.pick_file("*.KEY", "LOAD MUSIC", name));
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_EQ(s.video.frames.size(), c.keys.size());
        EXPECT_FALSE(s.keys.starved);
    }
}

// A name too long for the list's column is shown cut with a ~ and opens the
// file it names; characters come in code page 437, ? for what it lacks.
TEST_F(PickFile, LongNamesAreShownShortenedAndOpenWhole)
{
    Screen s;
    EXPECT_EQ(ui::shown_name(s.g, "short", 139), "short");
    EXPECT_EQ(ui::shown_name(s.g, "caf\xc3\xa9", 139), "caf\x82");
    EXPECT_EQ(ui::shown_name(s.g,
                             "a\xe2\x82\xac"
                             "b",
                             139),
              "a?b")
        << "the euro sign is not in code page 437";
    EXPECT_EQ(ui::shown_name(s.g, "\xc2\xb0", 139), "?") << "F8h is an input cursor frame";
    // Bytes that are no UTF-8 are marks each, and never end the name early.
    EXPECT_EQ(ui::shown_name(s.g, "\xc1\x81x", 139), "??x") << "an overlong A";
    EXPECT_EQ(ui::shown_name(s.g, "a\xc0\x80z", 139), "a??z") << "an overlong NUL";
    EXPECT_EQ(ui::shown_name(s.g, "\xed\xa0\x80", 139), "???") << "a surrogate";
    const std::string longer(60, 'x');
    // In the test font n characters are 3n - 1 columns wide. 45 x and the ~ make 46 * 3 - 1 = 137,
    // within 139; one more x would make 140.
    const std::string cut = ui::shown_name(s.g, longer.c_str(), 139);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), '~');
    EXPECT_LE(s.g.FONTLENGTH(cut.c_str()), 139);
    EXPECT_GT(s.g.FONTLENGTH((cut.substr(0, cut.size() - 1) + "x~").c_str()), 139) << "as long as fits";

    touch(longer + ".key");
    s.keys.codes.push_back('\r');
    char name[kPromptNameSize] = "";
    ASSERT_TRUE(s.dialogs.pick_file("*.key", "LOAD KEY", name));
    EXPECT_EQ(std::string(name), longer);
    const Page want = expected_layer({{cut, 180, 15, 36}});
    // All that is left of column 180 or below row 40 is blanked, which takes out the titles and
    // leaves the one listed name, green because it is selected.
    Page got = text_layer(s.video.frames[0].data());
    // Only the list's column.
    for (size_t i = 0; i < got.size(); ++i)
        if (int(i % kVgaWidth) < 180 || i / kVgaWidth > 40)
            got[i] = 0;
    EXPECT_TRUE(got == want) << diff(got, want);
}

TEST_F(PickFile, FigureUnderTheTitles)
{
    make_files(2);
    Screen s;
    s.keys.codes.push_back(27);
    char name[kPromptNameSize] = "";
    s.dialogs.pick_file("*.key", "LOAD KEY", name);
    // The figure is centred on (90, 150), ten columns right of the titles' centre. Half of 75
    // rounded down is 37, so these edges also prove that a 75-column frame is drawn whole and at
    // natural size.
    const Extent fig = extent(s.last().data(), kFigure);
    EXPECT_EQ(fig.left, 90 - 37);
    EXPECT_EQ(fig.right, 90 + 37);
    EXPECT_EQ(fig.top, 150 - 37);
    EXPECT_EQ(fig.bottom, 150 + 37);
}

TEST_F(PickFile, NoFilesFoundEndsOnAnyKey)
{
    touch("a.lvx");
    struct Case {
        std::vector<uint8_t> keys;
    };
    // Esc and Enter are not special here: any key ends the message, the result is false, and name
    // is left as it was.
    const Case cases[] = {{{0, kDown}}, {{0, kLeft}}, {{'x'}}, {{27}}, {{13}}};
    for (const Case& c : cases) {
        Screen s;
        for (uint8_t k : c.keys)
            s.keys.codes.push_back(k);
        s.keys.codes.push_back('z'); // must stay unread
        char name[kPromptNameSize] = "kept";
        EXPECT_FALSE(s.dialogs.pick_file("*.key", "LOAD KEY", name));
        EXPECT_STREQ(name, "kept");
        EXPECT_EQ(s.keys.codes.size(), 1u); // both codes of an extended key read
        ASSERT_EQ(s.video.frames.size(), 1u);
        const Page want = expected_layer({centred("No Files Found", 90), centred("Press any key to continue", 110)});
        EXPECT_TRUE(text_layer(s.last().data()) == want) << diff(text_layer(s.last().data()), want);
        // The figure's top is 40 - 37 = 3, as in the questions.
        EXPECT_EQ(extent(s.last().data(), kFigure).top, 3);
    }
}

// A failed save: the file and the cause on the screen until any key.
TEST(TellFailure, NamesTheFileAndTheCauseUntilAKey)
{
    Screen s;
    s.keys.codes = {'x', 'z'}; // the z must stay unread
    s.dialogs.tell_failure("song.mus", "not a regular file");
    EXPECT_EQ(s.keys.codes.size(), 1u);
    ASSERT_EQ(s.video.frames.size(), 1u);
    // The caller passes the bare file name and the cause; the dialog adds the words before the
    // name and the colon after it.
    const Page want = expected_layer({centred("cannot write song.mus:", 80), centred("not a regular file", 100),
                                      centred("Press any key to continue", 130)});
    EXPECT_TRUE(text_layer(s.last().data()) == want) << diff(text_layer(s.last().data()), want);
    EXPECT_EQ(extent(s.last().data(), kFigure).top, 3);
}

// Names are shown in the text font: its accented letters are drawn, each the
// plain letter with a mark, not the box of a code the font lacks (the cent
// sign still has one).
TEST(TextFont, DrawsTheAccentedLettersOfNames)
{
    // Within this test the local hides the function font() above. Glyphs are requested for the
    // codes 0x21 to 0xF7.
    const std::vector<uint8_t> font = gfx::make_text_font(0x21, 0xF7);
    // The font starts with one word for each code, the offset of its glyph, or 0 for none. A glyph
    // is its width, its height and width * height pixels. The two size bytes are part of the
    // result, so glyphs of different shape differ even if their pixels agree.
    auto glyph = [&](uint8_t code) {
        const size_t at = size_t(font[2 * code]) | size_t(font[2 * code + 1]) << 8;
        if (at == 0)
            return std::vector<uint8_t>{};
        const size_t n = 2 + size_t(font[at]) * font[at + 1];
        return std::vector<uint8_t>(font.begin() + long(at), font.begin() + long(at + n));
    };
    // 0x9B is the cent sign, drawn as the box. It must exist, or the comparisons below would be
    // made with an empty glyph and could not find a box.
    const std::vector<uint8_t> box = glyph(0x9B);
    ASSERT_FALSE(box.empty());
    const struct {
        uint8_t code;
        char base;
    } letters[] = {{0x80, 'C'}, {0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'}, {0x86, 'a'},
                   {0x87, 'c'}, {0x88, 'e'}, {0x89, 'e'}, {0x8A, 'e'}, {0x8B, 'i'}, {0x8C, 'i'}, {0x8D, 'i'},
                   {0x8E, 'A'}, {0x8F, 'A'}, {0x90, 'E'}, {0x93, 'o'}, {0x94, 'o'}, {0x95, 'o'}, {0x96, 'u'},
                   {0x97, 'u'}, {0x98, 'y'}, {0x99, 'O'}, {0x9A, 'U'}, {0xA0, 'a'}, {0xA1, 'i'}, {0xA2, 'o'},
                   {0xA3, 'u'}, {0xA4, 'n'}, {0xA5, 'N'}, {0xA8, '?'}, {0xAD, '!'}};
    for (const auto& l : letters) {
        const std::vector<uint8_t> g = glyph(l.code);
        EXPECT_FALSE(g.empty()) << int(l.code);
        EXPECT_NE(g, box) << int(l.code) << ": a box";
        EXPECT_NE(g, glyph(uint8_t(l.base))) << int(l.code) << ": no mark";
    }
}

// --- the help --------------------------------------------------------------

// The first page names the recovery directory in use, home as ~; the
// second does not.
TEST(ShowHelp, NamesTheRecoveryDirectoryInUse)
{
    // /home/user2 begins with the letters of /home/u but does not lie in it, so home may become ~
    // just where it ends at a whole directory name. An empty dir means that no copy is kept.
    struct Case {
        std::string dir, home, line;
    };
    const Case cases[] = {
        {"/home/u/.local/state/lyrovane", "/home/u", "Unsaved music: ~/.local/state/lyrovane"},
        {"/home/u/st/lyrovane", "/home/u", "Unsaved music: ~/st/lyrovane"},
        {"/home/user2/lyrovane", "/home/u", "Unsaved music: /home/user2/lyrovane"},
        {"", "/home/u", "No copy of unsaved music is kept"},
    };
    for (const Case& c : cases) {
        Screen s;
        // The a turns to page 2 and Esc leaves from there, so both pages are recorded.
        s.keys.codes = {'a', 27};
        s.dialogs.set_recovery_dir(c.dir, c.home);
        s.dialogs.show_help();
        ASSERT_EQ(s.video.frames.size(), 2u);
        const Page want = expected_layer({centred(c.line, 166)});
        EXPECT_TRUE(text_layer(s.video.frames[0].data()) == want)
            << c.line << ": " << diff(text_layer(s.video.frames[0].data()), want);
        EXPECT_TRUE(text_layer(s.video.frames[1].data()) == expected_layer({})) << "page 2";
    }
}

TEST(ShowHelp, AnyKeyButEscFlipsThePage)
{
    // shown has one entry for each key, and an extended key flips the page once for its two codes.
    // In the last case 27 comes as the second code of an extended key and still ends the help.
    struct Case {
        const char* what;
        std::vector<uint8_t> keys;
        std::vector<int> shown; // help page of each frame
    };
    const Case cases[] = {
        {"Esc on page 1", {27}, {1}},
        {"Esc on page 2", {'a', 27}, {1, 2}},
        {"flips", {'a', 0, kF1, 13, ' ', 27}, {1, 2, 1, 2, 1}},
        {"extended Esc code", {0, kDown, 0, 27}, {1, 2}},
    };
    for (const Case& c : cases) {
        Screen s;
        for (uint8_t k : c.keys)
            s.keys.codes.push_back(k);
        s.dialogs.show_help();
        EXPECT_TRUE(s.keys.codes.empty()) << c.what;
        ASSERT_EQ(s.video.frames.size(), c.shown.size()) << c.what;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            const Page& f = s.video.frames[i];
            // Pixel 5 lies in row 0, the one row that the pictures fill: 210 on the first page,
            // 220 on the second.
            EXPECT_EQ(f[5], c.shown[i] == 1 ? 210 : 220) << c.what << ", frame " << i;
            // The rest of the picture is transparent: the stars show, no figure.
            int stars = 0;
            // Counts from row 1 on, below the picture's only row, and takes the colours 1 to 35 as
            // stars.
            for (int p = kVgaWidth; p < kVgaPageBytes; ++p)
                stars += f[size_t(p)] >= 1 && f[size_t(p)] <= 35;
            EXPECT_GT(stars, 25) << c.what << ", frame " << i;
            EXPECT_EQ(extent(f.data(), kFigure).columns, 0) << c.what;
        }
        // One pulse step a frame: amounts 0, 2, 4, ... written to 234..253.
        const int last = 2 * int(c.shown.size() - 1);
        // With five frames the last amount written is 8, so the first component of colour 234 is
        // 30 + 8 = 38, while pulse_amount has already gone on to 10.
        EXPECT_EQ(s.video.dac[234 * 3], 30 + last) << c.what;
        EXPECT_EQ(s.g.pulse_amount, 2 * c.shown.size()) << c.what;
    }
}

// --- the window's close button ---------------------------------------------

class CloseRequests : public InScratchDir {};

TEST_F(CloseRequests, DialogsGiveTheirEscAnswerAndLeaveTheRequest)
{
    touch("a.key");
    struct Case {
        const char* what;
        // The dialogs return different types, and show_help nothing, so each is wrapped to give
        // one int. name is passed as a reference to the array, whose size the dialogs' parameter
        // needs.
        std::function<int(ScreenDialogs&, char (&)[kPromptNameSize])> run;
        int answer;
        bool ends_on_key;
    };
    const Case cases[] = {
        {"ask_unsaved", [](ScreenDialogs& d, auto&) { return int(d.ask_unsaved("x")); }, 0, false},
        {"ask_overwrite", [](ScreenDialogs& d, auto&) { return int(d.ask_overwrite()); }, 0, false},
        {"ask_name", [](ScreenDialogs& d, auto& n) { return int(d.ask_name("SAVE KEY", "p", n)); }, 0, false},
        {"pick_file", [](ScreenDialogs& d, auto& n) { return int(d.pick_file("*.key", "LOAD KEY", n)); }, 0, false},
        {"no files", [](ScreenDialogs& d, auto& n) { return int(d.pick_file("*.none", "LOAD KEY", n)); }, 0, true},
        {"show_help",
         [](ScreenDialogs& d, auto&) {
             d.show_help();
             return 0;
         },
         0, false},
    };
    // The request is looked at once a pass, before the frame is shown. From 1 there is no frame
    // and both keys stay; from 3 there are two frames and both keys are read. Hence the from - 1
    // frames and 3 - from keys expected below.
    for (int from : {1, 3}) { // pending at once, or after two frames
        for (const Case& c : cases) {
            if (c.ends_on_key && from > 1)
                continue; // its first key ends it
            FakeClose close(from);
            Screen s(&close);
            // With modified at 0, ask_unsaved would return 1 without looking at the request.
            s.ed->modified = 1;
            // Neither letter answers a question or picks a file, so it is the request that ends
            // the dialog, not a key.
            s.keys.type("ab"); // the first keys are handled; the rest stay
            char name[kPromptNameSize] = "kept";
            EXPECT_EQ(c.run(s.dialogs, name), c.answer) << c.what << " from " << from;
            EXPECT_STREQ(name, "kept") << c.what << " from " << from;
            EXPECT_EQ(close.taken(), 0) << c.what << " from " << from;
            EXPECT_TRUE(close.pending()) << c.what << " from " << from;
            EXPECT_EQ(s.video.frames.size(), size_t(from - 1)) << c.what << " from " << from;
            EXPECT_EQ(s.keys.codes.size(), size_t(3 - from)) << c.what << " from " << from;
            EXPECT_EQ(s.g.FONTINPUT(), -1) << c.what << " from " << from;
        }
    }
}

TEST(CloseRequestsInExit, TheQuestionStays)
{
    for (uint8_t modified : {0, 1}) {
        // Here the request is taken and the question goes on: x is ignored and Y answers, which
        // makes two frames. A dialog that gave its Esc answer would return 0 with no frame shown.
        FakeClose close(1);
        Screen s(&close);
        s.ed->modified = modified;
        s.keys.type("xY");
        EXPECT_EQ(s.dialogs.ask_exit(), 1);
        EXPECT_EQ(close.taken(), 1);
        EXPECT_EQ(s.video.frames.size(), 2u);
    }
    // Flag clear: ask_unsaved does not look at the request at all.
    FakeClose close(1);
    Screen s(&close);
    // The request would be pending at the first look, and the Esc answer is 0, so the 1 shows that
    // the clear flag is tested first.
    EXPECT_EQ(s.dialogs.ask_unsaved("x"), 1);
    EXPECT_EQ(close.taken(), 0);
}

} // namespace
} // namespace lyrovane::test
