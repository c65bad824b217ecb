#include "editor/ui/composer_app.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/engraving.h"
#include "editor/ui/staff.h"
#include "files/dos_names.h"
#include "gfx/text_font.h"
#include "music/musicxml.h"

namespace lyrovane::ui {

namespace {

// The slots of the staff: as the key table's layout has them, and zoomed
// out, twice as many elements on a page.
constexpr uint8_t kWideSlot = 30;
constexpr uint8_t kNarrowSlot = 15;
// How long a short word on the staff screen stays: about a second and a half.
constexpr int kNoticePasses = 105;

// The element whose slot holds screen column x, laid out as the staff draws
// them from the view start (the start position's 90 pixels, then 30 each,
// a head 10 pixels into its slot); 0 right of the last one.
uint32_t element_at(const Editor& ed, int x)
{
    uint32_t p = ed.view_start;
    int left = 15 - ed.slot_width / 3;
    while (left < 300 && (p == kStartPos || ed.at(p) != STREAM_END)) {
        const int width = p == kStartPos ? 90 : ed.slot_width;
        if (x < left + width)
            return p;
        left += width;
        p = p == kStartPos ? kStreamStart : ed.next_element(p);
    }
    return 0;
}

// The white key whose staff step is nearest screen row y (a head's centre
// lies 13 rows below its glyph's row), as the key signature alters it.
uint8_t pitch_at(const Editor& ed, int y)
{
    int best = 60, gap = 1 << 20;
    for (int q = kLowPitch; q <= kHighPitch; ++q) {
        const int s = ed.staff_pos[q];
        if (s <= 0)
            continue;
        const int d = std::abs(s + 13 - y);
        if (d < gap) {
            gap = d;
            best = q;
        }
    }
    return uint8_t(best + ed.key_table[best]);
}

// The mouse on the staff: a click moves the cursor to the element (on a
// chord, to its pitch nearest the click); with I's note entry on, it enters
// a note of the current duration at the step clicked, after the element;
// Shift+click and a drag select. The keyboard does all of it too.
struct MouseHand {
    uint16_t buttons = 0;
    uint32_t anchor = 0; // the element the press was on
    bool entry = false; // I: clicks enter notes

    void pass(Editor& ed, EditHistory& history, PointerDevices& pointer, bool shift, EditorActions& actions)
    {
        // The wheel scrolls the view an element a notch, the cursor kept.
        for (int16_t w = pointer.mouse_wheel(); w != 0; w = int16_t(w > 0 ? w - 1 : w + 1)) {
            if (w > 0)
                ed.view_back();
            else if (ed.at(ed.view_start) != STREAM_END && ed.at(ed.next_element(ed.view_start)) != STREAM_END)
                ed.view_forward();
        }
        // A press counts however short it was; where it was pressed decides.
        int16_t px = 0, py = 0;
        const bool pressed = pointer.mouse_presses(px, py) > 0;
        uint16_t now = 0;
        int16_t x = 0, y = 0;
        pointer.mouse_read(now, x, y);
        const bool held = !pressed && (now & 1) && (buttons & 1);
        buttons = now;
        if (pressed) {
            x = px;
            y = py;
        }
        if (y >= kStripRow)
            return;
        const uint32_t at = element_at(ed, x);
        if (at == 0 && !entry) {
            if (!(now & 1))
                anchor = 0;
            return;
        }
        if (pressed && entry) {
            const uint32_t after = at != 0 ? at : ed.last_shown;
            history.before_key(ed);
            ed.cursor = uint16_t(after);
            ed.current_pitch = pitch_at(ed, y);
            ed.insert_note();
            if (history.after_key(ed))
                actions.preview_note();
            return;
        }
        if (pressed) {
            if (shift && ed.cursor >= kStreamStart && at >= kStreamStart)
                select(ed, element_start(ed, ed.cursor), at);
            anchor = at;
            ed.cursor = uint16_t(nearest_pitch(ed, at, y));
            return;
        }
        if (held && at >= kStreamStart && anchor >= kStreamStart && at != anchor) {
            select(ed, anchor, at);
            ed.cursor = uint16_t(at);
        }
    }

    static uint32_t element_start(Editor& ed, uint32_t cursor)
    {
        const uint16_t kept = ed.cursor;
        ed.cursor = uint16_t(cursor);
        ed.to_element_start();
        const uint32_t start = ed.cursor;
        ed.cursor = kept;
        return start;
    }
    // Both elements and those between them.
    static void select(Editor& ed, uint32_t a, uint32_t b)
    {
        const uint32_t first = a < b ? a : b, last = a < b ? b : a;
        ed.sel_start = uint16_t(first);
        ed.sel_end = uint16_t(ed.next_element(last));
    }
    static uint32_t nearest_pitch(const Editor& ed, uint32_t element, int y)
    {
        uint32_t best = element;
        int gap = 1 << 20;
        for (uint32_t q = element; is_pitch(ed.at(q)); ++q) {
            const int d = std::abs(std::abs(ed.staff_pos[ed.at(q)]) + 13 - y);
            if (d < gap) {
                gap = d;
                best = q;
            }
        }
        return best;
    }
};

class Actions : public EditorActions {
public:
    Actions(Editor& ed, ScreenDialogs& d, Playback& p, gfx::Gfx& g) : ed_(ed), dialogs_(d), playback_(p), g_(g) {}
    void show_help() override { dialogs_.show_help(); }
    void play_music() override
    {
        playback_.play_music();
        follow = true;
    }
    void play_from_cursor() override
    {
        playback_.play_music(true);
        follow = true;
    }
    void stop_music() override { playback_.stop_music(); }
    void toggle_preview() override
    {
        notice = playback_.toggle_preview() ? "Preview on" : "Preview off";
        notice_passes = kNoticePasses;
    }
    void preview_note() override { playback_.preview(ed_); }
    void toggle_zoom() override
    {
        ed_.slot_width = ed_.slot_width == kWideSlot ? kNarrowSlot : kWideSlot;
        ed_.update_screen_state();
        // The cursor stays on the screen: a view that no longer shows it
        // starts at its element.
        if (ed_.cursor >= kStreamStart && (ed_.cursor < ed_.view_start || ed_.cursor > ed_.last_shown)) {
            const uint16_t cursor = ed_.cursor;
            ed_.to_element_start();
            ed_.view_start = ed_.cursor;
            ed_.cursor = cursor;
            ed_.update_screen_state();
        }
    }
    void toggle_note_entry() override
    {
        mouse.entry = !mouse.entry;
        notice = mouse.entry ? "Mouse enters notes" : "Mouse moves the cursor";
        notice_passes = kNoticePasses;
    }

    // The current music, not the file: what the screen shows is what is
    // printed, as it stood when E was pressed. Both files or neither, as the
    // score tool writes them. LilyPond takes seconds: it runs meanwhile, and
    // the staff says so until it ends.
    void engrave() override
    {
        notice_passes = kNoticePasses;
        if (ed_.score_name[0] == 0) {
            notice = "No name: save first (F2)";
            return;
        }
        if (engraving.running() && !engraving.ended()) {
            notice = "Still engraving: wait";
            return;
        }
        engraving_pass(); // one that ended this pass: its outcome first
        const std::string xml_name = resolve_dos_path(std::string(ed_.score_name) + ".musicxml");
        const std::string pdf_name = resolve_dos_path(std::string(ed_.score_name) + ".pdf");
        music::ScoreExportOptions xo;
        xo.title = ed_.score_name;
        xo.flats = ed_.accidental_mode == 255;
        music::ScoreExportOptions exact = xo;
        exact.exact_bars = true; // as lyrovane-score --pdf engraves
        engraving.start(music::score_to_musicxml(ed_, xo), xml_name, pdf_name, music::kEngraveStepSeconds,
                        music::score_to_musicxml(ed_, exact));
        notice = kEngravingNotice;
        notice_passes = 0;
        until_key = false;
        shown_name_ = xml_name;
    }

    // Between passes: the outcome of an engraving that ended, or, while one
    // runs and nothing else is said, that it runs.
    void engraving_pass()
    {
        EngravingResult r;
        if (engraving.take_result(r)) {
            // It comes seconds after E, maybe unseen: it stays until a key.
            notice_passes = 0;
            until_key = true;
            switch (r.outcome) {
            case EngravingResult::Outcome::written:
                show("Wrote " + shown_name_ + ", .pdf", "Wrote the .musicxml, .pdf");
                break;
            case EngravingResult::Outcome::missing:
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, r.error.c_str());
                show("No LilyPond: nothing written", "");
                break;
            case EngravingResult::Outcome::failed:
                std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, r.failed.c_str(),
                             r.error.c_str());
                show("cannot write " + r.failed, "cannot write the score's PDF");
                break;
            }
        } else if (engraving.running() && notice == nullptr) {
            notice = kEngravingNotice;
            notice_passes = 0;
        }
    }

    MouseHand mouse;
    Engraving engraving;
    bool until_key = false; // the notice goes with the next key

    const char* notice = nullptr;
    int notice_passes = 0;
    // The staff turns its pages with the playback until a key moves on.
    bool follow = false;

private:
    Editor& ed_;
    ScreenDialogs& dialogs_;
    Playback& playback_;
    gfx::Gfx& g_;
    std::string notice_text_;
    std::string shown_name_; // the engraving's .musicxml, as E named it
    static constexpr const char* kEngravingNotice = "Engraving...";

    // A long name would run off the screen: the short form then.
    void show(const std::string& text, const char* short_form)
    {
        notice_text_ = text;
        if (g_.FONTLENGTH(notice_text_.c_str()) > 300)
            notice_text_ = short_form;
        notice = notice_text_.c_str();
    }
};

// More keys than a pass ever sees from a typist: the rest wait for the next.
constexpr int kKeysAPass = 64;

void discard_keys(PcKeySource& keys)
{
    while (keys.key_waiting())
        keys.read_key();
}

} // namespace

int run_composer(int argc, const char* const* argv, ComposerPlatform& p, Editor& ed)
{
    if (argc < 2 || std::strcmp(argv[1], kLaunchToken) != 0) {
        p.write_line("This is not a stand alone program.");
        return 1;
    }
    // The editor's state starts as Editor() makes it: colours 30 and 0, an
    // empty key table, the pitch tables built.
    Playback& playback = p.start_sound(ed);
    if (const int status = p.ending_status()) {
        playback.shutdown();
        return status;
    }
    if (!p.open_screen()) {
        playback.shutdown();
        return 1;
    }
    gfx::Gfx& g = p.graphics();
    g.INITSVGA();
    g.SETLIMITS(1, 1, 320, 200);
    const ComposerArt art = p.art();
    g.INITFONT(art.font);
    std::vector<uint8_t> figure(art.figure.begin(), art.figure.end());
    // Names may hold any character of code page 437; the editor's font has
    // music symbols for some (a > is a bass clef) and nothing for most.
    const std::vector<uint8_t> text_font = gfx::make_text_font(0x21, 0xF7);
    ScreenDialogs dialogs(ed, g, p.keys(), figure.data(), figure.size(), DialogArt{art.help1, art.help2, text_font},
                          p.close());
    Actions actions(ed, dialogs, playback, g);
    // About 16 MB of address space, used as steps fill it.
    auto history = std::make_unique<EditHistory>();

    PcKeySource& keys = p.keys();
    discard_keys(keys);

    // A copy left by a run that did not end normally: offered before anything
    // else, in the dialogs' style.
    Recovery recovery(p.state_dir(), p.recovery_clock());
    const bool keeping = recovery.open();
    const char* home = std::getenv("HOME");
    dialogs.set_recovery_dir(keeping ? p.state_dir() : std::string(), home ? home : "");
    if (keeping) {
        const std::string copy = recovery.find_copy();
        if (!copy.empty()) {
            const uint16_t answer = dialogs.ask_recover();
            if (answer == 0)
                recovery.remove_copy(copy);
            else if (answer == 2 || !recovery.load_copy(ed, copy))
                recovery.keep(copy); // unanswered or unreadable: left for the next start
            discard_keys(keys);
        }
    }

    // The display gone (the X server killed, a logout): the program ends
    // from inside the call that met it, the music kept first.
    struct LastWords {
        Recovery& recovery;
        const Editor& ed;
        Engraving& engraving;
    } last_words{recovery, ed, actions.engraving};
    p.on_display_lost(
        [](void* arg) {
            auto& w = *static_cast<LastWords*>(arg);
            w.recovery.after_pass(w.ed, true);
            w.recovery.shutdown();
            w.engraving.stop();
        },
        &last_words);

    bool leave = false;
    int ending = 0;
    int pass = 0;
    uint16_t follow_view = 0, follow_last = 0; // the page playback shows, 0 for none
    while (!leave && !p.stop_now()) {
        bool ask = false;
        if ((ending = p.ending_status()) != 0)
            break;
        CloseRequest* close = p.close();
        if (close && close->pending()) {
            close->take();
            // Closing the window is a question, never a loss: the music is
            // kept before the question, which may never be answered.
            recovery.after_pass(ed, true);
            leave = dialogs.ask_exit() == 1;
        }
        // Every key typed since the last pass is taken, in order, before the
        // staff is drawn again: a fast typist's keys come closer together
        // than a frame. A bound keeps the screen alive under a flood.
        for (int taken = 0; !leave && taken < kKeysAPass && keys.key_waiting(); ++taken) {
            EditorKey key;
            key.code = keys.read_key();
            if (key.code == 0) {
                key.code = keys.read_key();
                key.extended = true;
            }
            const bool shift = (keys.shift_flags() & 3) != 0;
            actions.follow = false; // F6 and P set it again
            if (actions.until_key) {
                actions.notice = nullptr;
                actions.until_key = false;
            }
            ask = handle_key(ed, *history, key, shift, dialogs, actions);
            if (ask)
                leave = dialogs.ask_exit() == 1;
            if (close && close->pending())
                break; // the question comes first, at the next pass
        }
        if ((ending = p.ending_status()) != 0)
            break; // a question it cut short was no answer
        if (leave) {
            recovery.discard(); // left with Y: nothing to recover
            break;
        }
        if (PointerDevices* pointer = p.pointer())
            actions.mouse.pass(ed, *history, *pointer, (p.held_flags() & 3) != 0, actions);

        if (++pass % kBlinkPasses == 0)
            ed.blink_phase ^= 1;
        ed.cursor_colour = ed.blink_phase == 1 ? ed.normal_colour : ed.highlight_colour;
        if (actions.notice_passes > 0 && --actions.notice_passes == 0)
            actions.notice = nullptr;
        actions.engraving_pass();
        // During playback a line marks the element sounding; until a key is
        // pressed the staff shows the page that holds it, the editor's own
        // view (and cursor) kept as they are.
        const int32_t play_at = playback.play_element();
        if (!actions.follow || play_at < int32_t(kStreamStart)
            || (uint32_t(play_at) >= ed.view_start && uint32_t(play_at) <= ed.last_shown))
            follow_view = 0;
        else if (follow_view == 0 || uint32_t(play_at) < follow_view || uint32_t(play_at) > follow_last)
            follow_view = uint16_t(play_at);
        if (follow_view != 0) {
            const uint16_t view = ed.view_start;
            ed.view_start = follow_view;
            follow_last = draw_staff(ed, g, p.held_flags(), art.strip, actions.notice, play_at, false);
            ed.view_start = view;
            ed.update_screen_state();
        } else {
            ed.last_shown = draw_staff(ed, g, p.held_flags(), art.strip, actions.notice, play_at);
        }
        if (ed.at(ed.view_start) == STREAM_END && ed.view_start >= kStreamStart)
            ed.view_back();
        recovery.after_pass(ed);
    }

    // A quit signal (a logout, a service stopped, a kill to follow): the
    // music is kept as it stands, then the program ends, handing over to
    // nothing.
    if (ending != 0)
        recovery.after_pass(ed, true);
    // The program is replaced below: the writer must be done first, and an
    // engraving ended (no LilyPond left running, nothing half written).
    p.on_display_lost(nullptr, nullptr);
    recovery.shutdown();
    actions.engraving.stop();
    g.RESTORETEXT();
    playback.shutdown();
    if (ending != 0)
        return ending;
    p.replace_program(kNextProgram, kLaunchToken);
    return 0;
}

} // namespace lyrovane::ui
