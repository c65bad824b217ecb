/*
 * Draws the suite's menu, its player page and its key help, and turns keys into calls on the
 * platform that plays songs and starts programs. run_suite owns the menu loop; player_page and
 * help_page run loops of their own inside it and return false when the window is closed, which
 * ends the whole run. Each pass polls for one key, draws between Screen's begin and show, then
 * acts on the key. SuiteState outlives the pages, holding selection, volume, repeat, message and
 * frame count. start_song stands apart from the screen, so a caller can use it before any display
 * is open.
 */
#include "suite/suite_app.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/pc_keys.h"
#include "base/pit.h"
#include "gfx/text_font.h"

namespace lyrovane::suite {

namespace {

constexpr int kNormal = 0, kChosen = 36, kHeading = 18;
constexpr int kSongRows = 6;
constexpr int kVolumeStep = 16;
// lv_in_mem opens the segment anew each time: asked twice a second, not per frame.
constexpr uint32_t kPollFrames = 35;
// The player page's status: four times a second, so that what a shell
// changes shows within one.
constexpr uint32_t kStatusFrames = 17;

// Indexed by Item's value: the menu position, item_name and the cast in run_suite depend on both
// orders agreeing.
const char* const kNames[kItems] = {"Player", "Composer", "Title", "Setup", "Quit"};

// One key press; with any false there was none, and the other two fields mean nothing.
struct Key {
    bool any = false;
    bool extended = false;
    uint8_t code = 0;
};

// Doesn't wait, so the stars keep moving. A zero byte announces an extended key such as an arrow,
// whose code is the next byte; both must be read here, or the second would pass for a plain key on
// the next frame.
Key poll(PcKeySource& keys)
{
    if (!keys.key_waiting())
        return {};
    const uint8_t c = keys.read_key();
    if (c != 0)
        return {true, false, c};
    return {true, true, keys.read_key()};
}

void discard_keys(PcKeySource& keys)
{
    while (keys.key_waiting())
        keys.read_key();
}

// The title's name as its first picture shows it, under the stars' colour
// 254 (which no picture uses) where the picture is transparent.
constexpr int kArtTop = 26; // the picture's row drawn at the top
// Also the row where the pages begin their own text, so changing it moves them all.
constexpr int kArtRows = 42;
constexpr uint8_t kClear = 254;
constexpr int kSmallPitch = 16;
constexpr int kFrame = 34;

// Draws one frame at a time: begin, then the drawing calls, then show. Each string goes both to
// the page and to layout_, which therefore describes the frame in drawing order.
class Screen {
public:
    Screen(SuitePlatform& p, SuiteState& st) : p_(p), st_(st), small_(gfx::make_text_font(0x21, 0xF7)) {}

    // Also run after another program had the window's place, so it sets up mode, limits, font,
    // artwork and stars afresh. The artwork comes after INITSVGA because it is drawn on the
    // graphics page to be copied.
    bool open()
    {
        if (!p_.open_display())
            return false;
        gfx::Gfx& g = p_.graphics();
        g.INITSVGA();
        g.SETLIMITS(1, 1, 320, 200);
        g.INITFONT(p_.font());
        take_artwork(g);
        if (st_.star_seed != 0)
            title::INITSTARFIELD(st_.stars, g, st_.star_seed);
        else
            title::INITSTARFIELD(st_.stars, g);
        // Keys left from before the window opened must not choose something on the new page.
        discard_keys(p_.keys());
        return true;
    }
    void begin()
    {
        gfx::Gfx& g = p_.graphics();
        g.BACKGROUND(0);
        title::MOVESTARFIELD(st_.stars, g, 10, 0, 0, 0);
        layout_.clear();
        // Copied after the stars have moved, so the lettering covers them and they show through
        // the pixels marked clear.
        uint8_t* page = g.draw_page();
        for (size_t i = 0; i < art_.size(); ++i)
            if (art_[i] != kClear)
                page[i] = art_[i];
        if (!art_.empty())
            layout_.push_back({Face::Picture, {}, 0, 0, kVgaWidth, kArtRows, 0});
    }
    // Width and height by the font's own measure.
    int width(Face f, const std::string& text)
    {
        select(f);
        return p_.graphics().FONTLENGTH(text.c_str()) + 1;
    }
    // The tallest glyph in the text. The font starts with a table of two-byte offsets, low byte
    // first: 'A' is 65, so its offset is in bytes 130 and 131. The glyph's second byte is its
    // height. Characters with offset 0 or beyond the font's end add nothing, and empty text gives
    // 0.
    int height(Face f, const std::string& text) const
    {
        const gfx::Bytes font = f == Face::Large ? p_.font() : gfx::Bytes(small_);
        int h = 0;
        for (const char c : text) {
            const size_t at = 2u * static_cast<unsigned char>(c);
            if (at + 1 >= font.size())
                continue;
            const size_t off = size_t(font[at] | font[at + 1] << 8);
            if (off != 0 && off + 1 < font.size())
                h = std::max(h, int(font[off + 1]));
        }
        return h;
    }
    // Cut with "..." to fit max_w.
    std::string fit(Face f, std::string text, int max_w)
    {
        if (width(f, text) <= max_w)
            return text;
        // Drops one character at a time and measures again, as letters differ in width. When
        // nothing fits, the dots alone are returned, even if they are wider than max_w.
        while (!text.empty() && width(f, text + "...") > max_w)
            text.pop_back();
        return text + "...";
    }
    void text(Face f, const std::string& text, int x, int y, int colour = kNormal)
    {
        // Lets callers pass a message that may be empty; it then leaves no entry in the layout
        // either.
        if (text.empty())
            return;
        const int w = width(f, text);
        layout_.push_back({f, text, x, y, w, height(f, text), colour});
        p_.graphics().CFONTPRINT(text.c_str(), int16_t(x), int16_t(y), colour);
    }
    // Centred between left and right, cut to fit between them.
    void centred(Face f, const std::string& line, int y, int colour = kNormal, int left = 4, int right = 316)
    {
        const std::string t = fit(f, line, right - left);
        // With the default edges the middle is 160, so a text 101 wide starts at 160 - 50 = 110.
        text(f, t, (left + right) / 2 - width(f, t) / 2, y, colour);
    }
    void right_aligned(Face f, const std::string& line, int right, int y, int colour = kNormal)
    {
        text(f, line, right - width(f, line), y, colour);
    }
    // A dark box with a frame, over the stars.
    void panel(int left, int top, int right, int bottom)
    {
        // right and bottom lie just outside the box: from 162 to 318 it is 156 wide and its right
        // edge is drawn at 317. The fill comes first so that the frame stays on top.
        gfx::Gfx& g = p_.graphics();
        for (int y = top; y < bottom; ++y)
            g.HLINE(int16_t(left), int16_t(y), int16_t(right - left), 0);
        g.HLINE(int16_t(left), int16_t(top), int16_t(right - left), kFrame);
        g.HLINE(int16_t(left), int16_t(bottom - 1), int16_t(right - left), kFrame);
        g.VLINE(int16_t(left), int16_t(top), int16_t(bottom - top), kFrame);
        g.VLINE(int16_t(right - 1), int16_t(top), int16_t(bottom - top), kFrame);
    }
    void show()
    {
        p_.frame_shown(layout_);
        st_.layout = layout_;
        p_.graphics().SHOWPAGE();
        // The frame count is the pages' clock: the polls of the playing copy are due at multiples
        // of it, so a loop that skipped show would stall them.
        ++st_.frames;
    }

private:
    void select(Face f)
    {
        // Fonts are told apart by their data's address, so INITFONT runs when the face changes and
        // not for each string. small_ must not be resized after construction.
        gfx::Gfx& g = p_.graphics();
        const gfx::Bytes want = f == Face::Large ? p_.font() : gfx::Bytes(small_);
        if (g.font.data() != want.data())
            g.INITFONT(want);
    }
    void take_artwork(gfx::Gfx& g)
    {
        art_.clear();
        const gfx::Bytes picture = p_.artwork();
        if (picture.empty())
            return;
        // Filled with the clear colour before the picture is drawn, so what the picture leaves
        // untouched can be recognised in begin. The offset of -26 brings picture row 26 to the
        // top, and rows 26 to 67 are kept.
        g.BACKGROUND(kClear);
        g.BITMAPFS(picture, int16_t(-kArtTop));
        const uint8_t* page = g.draw_page();
        art_.assign(page, page + kVgaWidth * kArtRows);
    }

    SuitePlatform& p_;
    SuiteState& st_;
    std::vector<uint8_t> small_;
    std::vector<uint8_t> art_;
    Layout layout_;
};

// The name of what plays, forgotten once the copy has gone.
void check_playing(SuitePlatform& p, SuiteState& st)
{
    if (!st.playing.empty() && st.frames % kPollFrames == 0 && !p.lv_in_mem())
        st.playing.clear();
}

// Any key or the close button ends it; false for the close button.
bool help_page(SuitePlatform& p, SuiteState& st, Screen& s)
{
    st.help_shown = true;
    struct Line {
        const char* key;
        const char* what; // nullptr: a heading
    };
    static const Line lines[] = {
        {"Menu", nullptr},
        {"Up Down, Enter", "choose"},
        {"P C T S Q", "by the first letter"},
        {"Esc", "quit"},
        {"Player page", nullptr},
        {"Enter or P", "play the song"},
        {"S   F   R", "stop, finish, repeat"},
        {"Left Right  - +", "volume"},
    };
    for (;;) {
        if (p.take_close_request())
            return false;
        s.begin();
        int y = kArtRows;
        for (const Line& l : lines) {
            if (!l.what) {
                s.centred(Face::Small, l.key, y, kHeading);
            } else {
                s.right_aligned(Face::Small, l.key, 150, y);
                s.text(Face::Small, l.what, 162, y);
            }
            y += kSmallPitch;
        }
        s.centred(Face::Small, "Press any key", 184, kHeading);
        // The key is taken before show but acted on after it, so the frame already drawn is still
        // presented.
        const Key k = poll(p.keys());
        s.show();
        if (k.any)
            return true;
    }
}

void play(SuitePlatform& p, SuiteState& st, const std::string& name)
{
    if (start_song(p, name, st.volume, st.repeat)) {
        st.playing = name;
        st.message.clear();
    } else {
        // A failed start may leave the earlier song playing, and its name must then stay.
        if (!p.lv_in_mem())
            st.playing.clear();
        // Taking the problem also clears it, so an old reason can't turn up at a later failure.
        st.message = p.take_start_problem();
        if (st.message.empty())
            st.message = name + " could not be played";
    }
}

// What the platform knows of a failed start, else the plain word.
std::string problem_or(SuitePlatform& p, const char* plain)
{
    std::string why = p.take_start_problem();
    return why.empty() ? std::string(plain) : why;
}

void change_volume(SuitePlatform& p, SuiteState& st, int step)
{
    // The sum is clamped as an int before it is narrowed: 250 + 16 gives 255, and 8 - 16 gives 0.
    // It is kept even when nothing plays, as the next song starts with it.
    st.volume = int16_t(std::clamp(st.volume + step, 0, 255));
    if (p.lv_in_mem())
        p.lv_volume(st.volume);
}

// mm:ss of the engine's ticks, whole seconds rounded down.
std::string mm_ss(uint32_t ticks)
{
    // 125 seconds give 02:05. There is no hours field: an hour shows as 60:00, and longer times
    // simply widen the minutes.
    const uint64_t seconds = pit_tick_seconds(ticks);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
    return buf;
}

// What the copy says now. A volume or repeat changed there (by a shell's
// command too) becomes the page's, so that the keys go on from it.
void read_status(SuitePlatform& p, SuiteState& st)
{
    const bool was = st.copy_known;
    // Saved before copy_status overwrites it. If Right moves the page from 128 to 144 while the
    // copy still reports 128, the report hasn't changed and 144 stands. When a copy is first seen,
    // its values are taken whatever they are.
    const CopyView before = st.copy;
    st.copy_known = p.copy_status(st.copy);
    // Only a change: a command of the page's own that the copy has not taken
    // yet (it waits for a chord's end) is not undone.
    if (st.copy_known && (!was || st.copy.volume != before.volume))
        st.volume = st.copy.volume;
    if (st.copy_known && (!was || st.copy.repeat != before.repeat))
        st.repeat = st.copy.repeat;
}

// The song list on the left, what plays on the right, the keys below.
void draw_player(Screen& s, const SuiteState& st)
{
    constexpr int kTop = kArtRows + 4, kListRight = 156, kPanel = 168;
    const int count = int(st.song_list.size());
    if (count == 0) {
        s.centred(Face::Small, "No songs found", kTop, kNormal, 8, kListRight);
    } else {
        // Keeps the chosen song on the fourth row where it can. Of 20 songs, song 10 shows 7 to
        // 12, while song 19 would start at 16 and is held to 14, so the last six fill the list.
        const int top = std::clamp(st.song - kSongRows / 2, 0, std::max(0, count - kSongRows));
        for (int k = 0; k < kSongRows && top + k < count; ++k)
            s.text(Face::Small, s.fit(Face::Small, st.song_list[top + k], kListRight - 12), 12, kTop + kSmallPitch * k,
                   top + k == st.song ? kChosen : kNormal);
    }
    s.panel(kPanel - 6, kTop - 3, 318, kTop + 5 * kSmallPitch + 3);
    int y = kTop;
    auto line = [&](const std::string& text, int colour = kNormal) {
        s.text(Face::Small, s.fit(Face::Small, text, 312 - kPanel), kPanel, y, colour);
        y += kSmallPitch;
    };
    if (st.copy_known) {
        const CopyView& c = st.copy;
        line(c.paused ? "Paused" : "Now playing", kHeading);
        line(c.song);
        // A length of all ones stands for one not known and shows as dashes.
        line(mm_ss(c.position_ticks) + " / " + (c.length_ticks == 0xFFFFFFFFu ? "--:--" : mm_ss(c.length_ticks)));
        line("Volume " + std::to_string(c.volume));
        line(std::string("Repeat ") + (c.repeat ? "on" : "off"));
    } else {
        line("Nothing plays", kHeading);
        // The empty row keeps volume and repeat on the same rows as when a song plays.
        y += kSmallPitch;
        line("Next song");
        line("Volume " + std::to_string(st.volume));
        line(std::string("Repeat ") + (st.repeat ? "on" : "off"));
    }
    s.centred(Face::Small, st.message, 150);
    s.centred(Face::Small, "Enter Play   S Stop   F Finish   R Repeat", 168, kHeading);
    s.centred(Face::Small, "Left Right Volume   F1 Help   Esc Menu", 184, kHeading);
}

// The player page; false when the window was closed (the launcher ends).
bool player_page(SuitePlatform& p, SuiteState& st, Screen& s)
{
    st.song_list = p.songs();
    // The list is read anew on each visit and may have shrunk since the last one. An empty list
    // leaves the index at 0, so Enter checks count before using it.
    st.song = std::clamp(st.song, 0, std::max(0, int(st.song_list.size()) - 1));
    const int count = int(st.song_list.size());
    bool fresh = true;
    for (;;) {
        if (p.take_close_request())
            return false;
        check_playing(p, st);
        // A key press forces a reading on the next frame; otherwise the status waits for its turn
        // by frame count.
        if (fresh || st.frames % kStatusFrames == 0)
            read_status(p, st);
        fresh = false;
        s.begin();
        draw_player(s, st);
        const Key k = poll(p.keys());
        s.show();
        if (!k.any)
            continue;
        fresh = true; // what the key did shows at once
        if (k.extended) {
            switch (k.code) {
            case kKeyUp: st.song = std::max(0, st.song - 1); break;
            case kKeyDown: st.song = std::min(std::max(0, count - 1), st.song + 1); break;
            case kKeyHome: st.song = 0; break;
            case kKeyEnd: st.song = std::max(0, count - 1); break;
            case kKeyLeft: change_volume(p, st, -kVolumeStep); break;
            case kKeyRight: change_volume(p, st, kVolumeStep); break;
            case kKeyF1:
                if (!help_page(p, st, s))
                    return false;
                break;
            default: break;
            }
            continue;
        }
        // Letters work in either case; extended codes were dealt with above, so an arrow's code
        // can't be mistaken for a letter.
        switch (std::tolower(k.code)) {
        case kKeyEsc: return true;
        case kKeyEnter:
        case 'p':
            if (count > 0)
                play(p, st, st.song_list[st.song]);
            break;
        case 's':
            if (p.lv_in_mem())
                p.lv_off();
            st.playing.clear();
            break;
        case 'f':
            // F is the page's way to turn repeat off, as R only turns it on. The setting also goes
            // with the next song started.
            st.repeat = false;
            p.lv_finish();
            break;
        case 'r':
            st.repeat = true;
            p.lv_repeat();
            break;
        case '-': change_volume(p, st, -kVolumeStep); break;
        case '+':
        case '=': change_volume(p, st, kVolumeStep); break;
        case '?':
            if (!help_page(p, st, s))
                return false;
            break;
        default: break;
        }
    }
}

} // namespace

// Starts a song, making a second attempt if a playing copy refuses it. True means that the song
// was taken or that a copy appeared where there was none.
bool start_song(SuitePlatform& p, const std::string& name, int16_t volume, bool repeat)
{
    bool before = p.lv_in_mem();
    int16_t r = p.lv_play(name.c_str(), volume, repeat ? 1 : 0);
    // 1 with a copy playing before and after: the copy refused the song (its
    // buffer was sized for the song it started with) and plays on. Stopped,
    // it makes way for a copy of the new song's own.
    if (r != 0 && before && p.lv_in_mem()) {
        p.lv_off();
        // Asked again because the stop may not have removed the copy. If it is still there, a
        // second refusal must count as a failure, not as a new copy having started.
        before = p.lv_in_mem();
        r = p.lv_play(name.c_str(), volume, repeat ? 1 : 0);
    }
    return r == 0 || (!before && p.lv_in_mem());
}

const char* item_name(Item i)
{
    return kNames[int(i)];
}

// The first name with that initial wins, so a new item needs a letter of its own to be reached
// this way. Returns -1 for no match.
int item_of_letter(uint8_t c)
{
    for (int i = 0; i < kItems; ++i)
        if (std::tolower(c) == std::tolower(static_cast<unsigned char>(kNames[i][0])))
            return i;
    return -1;
}

// Returns 1 when the display can't be opened, at the start or on coming back from a program, and 0
// when the user quits or closes the window. Leaving the player page with Esc goes on to the menu,
// even when the run started on that page.
int run_suite(SuitePlatform& p, SuiteState& st, int flags)
{
    Screen s(p, st);
    if (!s.open())
        return 1;
    if ((flags & kStartOnPlayer) && !player_page(p, st, s))
        return 0;
    for (;;) {
        if (p.take_close_request())
            return 0;
        check_playing(p, st);
        s.begin();
        for (int i = 0; i < kItems; ++i)
            s.centred(Face::Large, kNames[i], kArtRows + 2 + 22 * i, i == st.selected ? kChosen : kNormal);
        s.centred(Face::Small, st.message, 150);
        if (!st.playing.empty())
            s.centred(Face::Small, "Playing " + st.playing, 166, kHeading);
        s.centred(Face::Small, "F1 Help    Esc Quit", 184, kHeading);
        const Key k = poll(p.keys());
        s.show();
        if (!k.any)
            continue;
        int chosen = -1;
        if (k.extended) {
            if (k.code == kKeyUp)
                st.selected = (st.selected + kItems - 1) % kItems;
            else if (k.code == kKeyDown)
                st.selected = (st.selected + 1) % kItems;
            else if (k.code == kKeyF1 && !help_page(p, st, s))
                return 0;
        } else if (k.code == kKeyEsc) {
            return 0;
        } else if (k.code == kKeyEnter) {
            chosen = st.selected;
        } else if (k.code == '?') {
            if (!help_page(p, st, s))
                return 0;
        } else {
            chosen = item_of_letter(k.code);
        }
        // Still -1 after arrows, help and letters that name no item; the old message then stays on
        // the page.
        if (chosen < 0)
            continue;
        st.selected = chosen;
        st.message.clear();
        switch (Item(chosen)) {
        case Item::Quit: return 0;
        case Item::Player:
            if (!player_page(p, st, s))
                return 0;
            // A message from the player page belongs there and isn't carried to the menu. The
            // window stayed open, so the reopening below is skipped.
            st.message.clear();
            continue;
        case Item::Composer:
            // The window goes before the other program comes. A successful start replaces this
            // process, so getting past start_composer means failure, and a message is set even if
            // the platform gives no reason.
            p.close_display();
            p.start_composer();
            st.message = problem_or(p, "The composer could not be started");
            break;
        case Item::Title:
            p.close_display();
            p.start_title();
            st.message = problem_or(p, "The title could not be started");
            break;
        case Item::Setup:
            p.close_display();
            p.run_setup();
            // Setup returns here in the normal course, so no plain failure text is put in: an
            // empty problem leaves the menu without a message.
            st.message = p.take_start_problem();
            break;
        }
        // Back from what ran in the window's place.
        if (!s.open())
            return 1;
    }
}

} // namespace lyrovane::suite
