// Long random sequences of editing keys, with the editor's invariants checked
// after every one.
#include <random>
#include <sstream>

#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

struct Op {
    const char* name;
    void (*run)(Editor&, std::mt19937&);
};

const Op kOps[] = {
    {"right", [](Editor& e, std::mt19937&) { e.cursor_right(); }},
    {"left", [](Editor& e, std::mt19937&) { e.cursor_left(); }},
    {"tab", [](Editor& e, std::mt19937&) { e.cursor == kStartPos ? e.key_next() : e.next_chord_pitch(); }},
    {"start", [](Editor& e, std::mt19937&) { e.go_start(); }},
    {"end", [](Editor& e, std::mt19937&) { e.go_end(); }},
    {"page forward", [](Editor& e, std::mt19937&) { e.page_forward(); }},
    {"page back", [](Editor& e, std::mt19937&) { e.page_back(); }},
    {"note", [](Editor& e, std::mt19937&) { e.insert_note(); }},
    {"note", [](Editor& e, std::mt19937&) { e.insert_note(); }},
    {"rest", [](Editor& e, std::mt19937&) { e.insert_rest(); }},
    {"mark", [](Editor& e, std::mt19937& r) { e.insert_mark(uint8_t(4 + r() % 3)); }},
    {"duplicate", [](Editor& e, std::mt19937&) { e.duplicate_element(); }},
    {"add pitch", [](Editor& e, std::mt19937&) { e.add_chord_pitch(); }},
    {"chord", [](Editor& e, std::mt19937& r) { e.build_chord(int(r() % 9)); }},
    {"del", [](Editor& e, std::mt19937&) { e.cursor == kStartPos ? e.key_remove() : void(e.remove_at_cursor()); }},
    {"ctrl del", [](Editor& e, std::mt19937&) { e.delete_chord(); }},
    {"semitone", [](Editor& e, std::mt19937& r) { e.pitch_semitone(r() % 2 ? 1 : -1); }},
    {"octave", [](Editor& e, std::mt19937& r) { e.pitch_octave(r() % 2 ? 1 : -1); }},
    {"step", [](Editor& e, std::mt19937& r) {
         const int dir = r() % 2 ? 1 : -1;
         if (e.cursor == kStartPos)
             dir > 0 ? e.key_move_up() : e.key_move_down();
         else
             e.pitch_step(dir);
     }},
    {"chord semitone", [](Editor& e, std::mt19937& r) { e.chord_semitone(r() % 2 ? 1 : -1); }},
    {"chord octave", [](Editor& e, std::mt19937& r) { e.chord_octave(r() % 2 ? 1 : -1); }},
    {"chord step", [](Editor& e, std::mt19937& r) { e.chord_step(r() % 2 ? 1 : -1); }},
    {"longer", [](Editor& e, std::mt19937&) { e.duration_longer(); }},
    {"shorter", [](Editor& e, std::mt19937&) { e.duration_shorter(); }},
    {"dot", [](Editor& e, std::mt19937&) { e.toggle_dot(); }},
    {"select right", [](Editor& e, std::mt19937&) { e.select_right(); }},
    {"select left", [](Editor& e, std::mt19937&) { e.select_left(); }},
    {"select forward", [](Editor& e, std::mt19937& r) { e.select_forward(r() % 2 == 0); }},
    {"select back", [](Editor& e, std::mt19937& r) { e.select_back(r() % 2 == 0); }},
    {"transpose", [](Editor& e, std::mt19937& r) {
         const int by[] = {12, -12, 2, -2, 1, -1};
         e.transpose_selection(by[r() % 6]);
     }},
    {"cut", [](Editor& e, std::mt19937&) { e.cut_selection(); }},
    {"paste", [](Editor& e, std::mt19937&) { e.paste_clipboard(); }},
    {"paste", [](Editor& e, std::mt19937&) { e.paste_clipboard(); }},
    {"sharp or flat", [](Editor& e, std::mt19937& r) {
         const bool sharp = r() % 2;
         e.set_accidental_mode(sharp ? 1 : 255);
         if (e.cursor == kStartPos)
             e.key_add(sharp ? 1 : -1);
     }},
    {"compile", [](Editor& e, std::mt19937&) { e.compile_score(); }},
};

// The element starts of a well-formed stream, and what is wrong otherwise.
std::string check_stream(const Editor& ed, std::vector<uint8_t>& kind)
{
    // kind: 0 nothing, 1 element start, 2 pitch inside a chord, 3 end marker
    kind.assign(kMusicSize, 0);
    uint32_t p = kStreamStart;
    while (true) {
        if (p > kLastEnd)
            return "no end marker at 39998 or below";
        const uint8_t b = ed.music[p];
        if (b == STREAM_END) {
            kind[p] = 3;
            return "";
        }
        kind[p] = 1;
        if (is_pitch(b) || b == CHORD_END) {
            uint32_t q = p;
            while (q < kMusicSize && is_pitch(ed.music[q])) {
                if (q > p)
                    kind[q] = 2;
                ++q;
            }
            if (q >= kLastEnd || ed.music[q] != CHORD_END)
                return "a chord without CHORD_END at " + std::to_string(p);
            p = q + 2;
        } else if (b == BAR_LINE || b == REPEAT_END || b == REPEAT_START) {
            ++p;
        } else {
            return "code " + std::to_string(b) + " at " + std::to_string(p);
        }
    }
}

std::string check_compiled(const Editor& ed)
{
    if (ed.compiled_end == 0)
        return ""; // nothing compiled yet
    if (ed.compiled_end > kMaxSongBuffer || ed.compiled_end < 36)
        return "compiled end past the song buffer";
    uint32_t p = 36;
    while (p < ed.compiled_end) {
        while (p < ed.compiled_end && is_pitch(ed.compiled[p]))
            ++p;
        if (p + 2 > ed.compiled_end || ed.compiled[p] != CHORD_END)
            return "a compiled chord without CHORD_END";
        p += 2;
    }
    return ed.compiled[ed.compiled_end] == STREAM_END && p == ed.compiled_end ? "" : "compiled stream badly closed";
}

std::string check(const Editor& ed)
{
    std::vector<uint8_t> kind;
    const std::string s = check_stream(ed, kind);
    if (!s.empty())
        return s;
    if (ed.cursor != kStartPos && kind[ed.cursor] != 1 && kind[ed.cursor] != 2)
        return "cursor off the elements: " + std::to_string(ed.cursor);
    if (ed.view_start != kStartPos && kind[ed.view_start] != 1)
        return "view off the elements: " + std::to_string(ed.view_start);
    if (ed.has_selection()) {
        if (ed.sel_start < kStreamStart || ed.sel_start > ed.sel_end)
            return "selection bounds out of order";
        if (kind[ed.sel_start] != 1 || (kind[ed.sel_end] != 1 && kind[ed.sel_end] != 3))
            return "selection off the element starts: " + std::to_string(ed.sel_start) + ", " +
                   std::to_string(ed.sel_end);
    }
    // The clipboard holds whole elements.
    uint32_t c = 0;
    while (c < ed.clipboard_len) {
        if (is_pitch(ed.clipboard[c]) || ed.clipboard[c] == CHORD_END) {
            while (c < ed.clipboard_len && is_pitch(ed.clipboard[c]))
                ++c;
            if (c + 2 > ed.clipboard_len || ed.clipboard[c] != CHORD_END)
                return "clipboard cuts a chord";
            c += 2;
        } else {
            ++c;
        }
    }
    if (ed.selected_key != 0 && (ed.selected_key < 65 || ed.selected_key > 76 || ed.key_table[ed.selected_key] == 0))
        return "selected key accidental not set";
    return check_compiled(ed);
}

struct Guarded {
    Editor ed;
    uint8_t guard[4096];
};

void run(uint32_t seed, int steps, uint32_t fill)
{
    auto g = std::make_unique<Guarded>();
    std::memset(g->guard, 0x5A, sizeof g->guard);
    Editor& ed = g->ed;
    if (fill)
        fill_notes(ed, fill);
    std::mt19937 rng(seed);
    std::vector<const char*> history;
    for (int i = 0; i < steps; ++i) {
        const Op& op = kOps[rng() % (sizeof kOps / sizeof kOps[0])];
        history.push_back(op.name);
        op.run(ed, rng);
        ed.update_screen_state(); // what the main loop does after each key
        const std::string problem = check(ed);
        if (!problem.empty()) {
            std::ostringstream last;
            for (size_t k = history.size() > 12 ? history.size() - 12 : 0; k < history.size(); ++k)
                last << history[k] << "; ";
            FAIL() << "seed " << seed << ", step " << i << ": " << problem << "\nlast keys: " << last.str();
        }
    }
    ed.compile_score();
    EXPECT_EQ(check_compiled(ed), "");
    for (uint8_t b : g->guard)
        ASSERT_EQ(b, 0x5A) << "written past the compiled track";
}

TEST(RandomEdits, FromTheStartScore)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u})
        run(seed, 4000, 0);
}

TEST(RandomEdits, OnANearlyFullScore)
{
    // 13320 notes: the end marker at 39996, two bytes from the limit.
    for (uint32_t seed : {11u, 12u})
        run(seed, 800, 13320);
}

} // namespace
} // namespace lyrovane::test

namespace lyrovane::test {
namespace {

class RandomRoundTrip : public InScratchDir {};

// Whatever the keys made, a saved score loads back as the same buffer, key
// table and (lowest) key accidental, and saves again as the same files.
TEST_F(RandomRoundTrip, SavedScoresLoadBackByteForByte)
{
    for (uint32_t seed : {21u, 22u, 23u, 24u, 25u}) {
        auto ed = make_editor();
        std::mt19937 rng(seed);
        for (int i = 0; i < 600; ++i) {
            kOps[rng() % (sizeof kOps / sizeof kOps[0])].run(*ed, rng);
            ed->update_screen_state();
        }
        const std::string first = "a" + std::to_string(seed), second = "b" + std::to_string(seed);
        ScriptedDialogs d;
        d.answers = {first};
        ed->save_music(d);
        auto back = make_editor();
        d.answers = {first, second};
        back->load_music(d);
        const uint16_t end = ed->stream_end();
        ASSERT_EQ(back->stream_end(), end) << "seed " << seed;
        EXPECT_EQ(std::memcmp(back->music, ed->music, end + 1u), 0) << "seed " << seed;
        EXPECT_EQ(std::memcmp(back->key_table, ed->key_table, sizeof ed->key_table), 0) << "seed " << seed;
        ed->select_lowest_key();
        EXPECT_EQ(back->selected_key, ed->selected_key) << "seed " << seed;
        back->save_music(d);
        EXPECT_EQ(read(second + ".lvx"), read(first + ".lvx")) << "seed " << seed;
        EXPECT_EQ(read(second + ".mus"), read(first + ".mus")) << "seed " << seed;
        EXPECT_GE(read(first + ".lvx").size(), 293u);
    }
}

} // namespace
} // namespace lyrovane::test
