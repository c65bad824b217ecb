/*
 * Runs the suite's menu and its player page, both as loops that draw a frame, poll one key, show
 * the frame and then act on the key. Everything outside goes through SuitePlatform, while
 * SuiteState holds what must outlast a page: selection, song, volume, messages, stars and the
 * frame count. Composer, title and setup take the window's place, so the display is closed before
 * them and opened again if control comes back. A close request ends the launcher from whichever
 * page sees it.
 */
#include "suite/suite_app.h"

#include <algorithm>
#include <cctype>

namespace lyrovane::suite {

namespace {

constexpr uint8_t kEsc = 27, kEnter = 13;
// Scan codes of the extended keys.
constexpr uint8_t kF1 = 59, kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79;
constexpr int kNormal = 0, kChosen = 36, kHeading = 18;
constexpr int kSongRows = 7;
constexpr int kVolumeStep = 16;
// lv_in_mem opens the segment anew each time: asked twice a second, not per frame.
constexpr uint32_t kPollFrames = 35;

// Indexed by Item's value, so the order must match the enumerators. The first letters double as
// menu keys and have to stay distinct.
const char* const kNames[kItems] = {"Player", "Composer", "Title", "Setup", "Quit"};

// The extended flag must be tested before the code, as the two ranges overlap: 72 is Up when
// extended and the letter H when not.
struct Key {
    bool any = false;
    bool extended = false;
    uint8_t code = 0;
};

// Never waits for a first key, so the stars keep moving. An extended key arrives as two bytes, 0
// and then its scan code; both are taken in one call, or the scan code would pass for a letter
// next time.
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

class Screen {
public:
    Screen(SuitePlatform& p, SuiteState& st) : p_(p), st_(st) {}

    // Runs at the start and again after each program that took the window's place, so the
    // graphics, font and stars are set up anew. Keys still queued are dropped lest they choose
    // something in the menu.
    bool open()
    {
        if (!p_.open_display())
            return false;
        gfx::Gfx& g = p_.graphics();
        g.INITSVGA();
        g.SETLIMITS(1, 1, 320, 200);
        g.INITFONT(p_.font());
        title::INITSTARFIELD(st_.stars, g);
        discard_keys(p_.keys());
        return true;
    }
    void begin()
    {
        gfx::Gfx& g = p_.graphics();
        g.BACKGROUND(0);
        title::MOVESTARFIELD(st_.stars, g, 10, 0, 0, 0);
    }
    void centred(const std::string& text, int y, int colour = kNormal)
    {
        gfx::Gfx& g = p_.graphics();
        // 160 is the middle of the 320 pixel line: a text 100 wide starts at 110.
        g.CFONTPRINT(text.c_str(), int16_t(160 - g.FONTLENGTH(text.c_str()) / 2), int16_t(y), colour);
    }
    void show()
    {
        p_.graphics().SHOWPAGE();
        // This count paces check_playing, so it advances once per frame shown, on whichever page.
        ++st_.frames;
    }

private:
    SuitePlatform& p_;
    SuiteState& st_;
};

// The name of what plays, forgotten once the copy has gone.
void check_playing(SuitePlatform& p, SuiteState& st)
{
    if (!st.playing.empty() && st.frames % kPollFrames == 0 && !p.lv_in_mem())
        st.playing.clear();
}

void draw_playing(Screen& s, const SuiteState& st, int y)
{
    if (!st.playing.empty())
        s.centred("Playing " + st.playing, y, kHeading);
}

// Any key or the close button ends it; false for the close button.
bool help_page(SuitePlatform& p, SuiteState& st, Screen& s)
{
    st.help_shown = true;
    static const char* const lines[] = {
        "Up Down and Enter or a first letter", "Player    songs in the background", "Composer    the music editor",
        "Title    the suite opening",          "Setup    the sound card",           "Esc    quit",
        "Player keys    Enter or P play",      "S stop   F finish   R repeat",      "Left Right or - and + volume",
    };
    for (;;) {
        if (p.take_close_request())
            return false;
        s.begin();
        s.centred("Lyrovane", 4, kHeading);
        int y = 24;
        for (const char* line : lines) {
            s.centred(line, y);
            y += 17;
        }
        s.centred("Press any key", 184, kHeading);
        const Key k = poll(p.keys());
        s.show();
        if (k.any)
            return true;
    }
}

void play(SuitePlatform& p, SuiteState& st, const std::string& name)
{
    // Asked before the call, because afterwards a copy in memory could be the old one. A nonzero
    // result counts as started only when there was no copy before and there is one now.
    const bool before = p.lv_in_mem();
    const int16_t r = p.lv_play(name.c_str(), st.volume, st.repeat ? 1 : 0);
    // 1 with a copy playing before: the song was refused and the old one plays on.
    if (r == 0 || (!before && p.lv_in_mem())) {
        st.playing = name;
        st.message.clear();
    } else {
        st.message = name + " could not be played";
    }
}

void change_volume(SuitePlatform& p, SuiteState& st, int step)
{
    // Stays within 0 to 255: 250 + 16 gives 255, 5 - 16 gives 0. The value is kept even when
    // nothing plays, and the next play uses it.
    st.volume = int16_t(std::clamp(st.volume + step, 0, 255));
    if (p.lv_in_mem())
        p.lv_volume(st.volume);
}

// The player page; false when the window was closed (the launcher ends).
bool player_page(SuitePlatform& p, SuiteState& st, Screen& s)
{
    // Read once per visit, so count and the indices below hold for the whole loop. The list may
    // have shrunk since the last visit, hence the clamp; an empty one gives song 0, which is not
    // used while count is 0.
    st.song_list = p.songs();
    st.song = std::clamp(st.song, 0, std::max(0, int(st.song_list.size()) - 1));
    const int count = int(st.song_list.size());
    for (;;) {
        if (p.take_close_request())
            return false;
        check_playing(p, st);
        s.begin();
        s.centred("Player", 4, kHeading);
        if (count == 0) {
            s.centred("No songs found", 60);
        } else {
            // Keeps the chosen song in the middle row except near the ends. With 20 songs, song 10
            // shows 7 to 13 and song 19 shows 13 to 19; a list of 7 or fewer starts at 0.
            const int top = std::clamp(st.song - kSongRows / 2, 0, std::max(0, count - kSongRows));
            for (int k = 0; k < kSongRows && top + k < count; ++k)
                s.centred(st.song_list[top + k], 26 + 17 * k, top + k == st.song ? kChosen : kNormal);
        }
        if (!st.message.empty())
            s.centred(st.message, 146);
        draw_playing(s, st, 146 + 17 * st.message.empty());
        s.centred("Volume " + std::to_string(st.volume) + "    Repeat " + (st.repeat ? "on" : "off"), 164 + 6);
        s.centred("F1 Help    Esc Menu", 186);
        const Key k = poll(p.keys());
        s.show();
        if (!k.any)
            continue;
        if (k.extended) {
            switch (k.code) {
            case kUp: st.song = std::max(0, st.song - 1); break;
            case kDown: st.song = std::min(std::max(0, count - 1), st.song + 1); break;
            case kHome: st.song = 0; break;
            case kEnd: st.song = std::max(0, count - 1); break;
            case kLeft: change_volume(p, st, -kVolumeStep); break;
            case kRight: change_volume(p, st, kVolumeStep); break;
            case kF1:
                if (!help_page(p, st, s))
                    return false;
                break;
            default: break;
            }
            continue;
        }
        switch (std::tolower(k.code)) {
        case kEsc: return true;
        case kEnter:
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
            // Kept in the state as well as passed on, so the next song played starts with the same
            // setting.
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

const char* item_name(Item i)
{
    return kNames[int(i)];
}

int item_of_letter(uint8_t c)
{
    for (int i = 0; i < kItems; ++i)
        if (std::tolower(c) == std::tolower(static_cast<unsigned char>(kNames[i][0])))
            return i;
    return -1;
}

int run_suite(SuitePlatform& p, SuiteState& st, int flags)
{
    Screen s(p, st);
    if (!s.open())
        return 1;
    // Esc on the player page falls through to the menu; only a closed window ends the run here.
    if ((flags & kStartOnPlayer) && !player_page(p, st, s))
        return 0;
    for (;;) {
        if (p.take_close_request())
            return 0;
        check_playing(p, st);
        s.begin();
        s.centred("Lyrovane", 10, kHeading);
        for (int i = 0; i < kItems; ++i)
            s.centred(kNames[i], 44 + 22 * i, i == st.selected ? kChosen : kNormal);
        s.centred(st.message, 156);
        draw_playing(s, st, 172);
        s.centred("F1 Help    Esc Quit", 188);
        const Key k = poll(p.keys());
        s.show();
        if (!k.any)
            continue;
        int chosen = -1;
        if (k.extended) {
            // Adding kItems first keeps the remainder from going negative: with five items, Up
            // from 0 gives 4.
            if (k.code == kUp)
                st.selected = (st.selected + kItems - 1) % kItems;
            else if (k.code == kDown)
                st.selected = (st.selected + 1) % kItems;
            else if (k.code == kF1 && !help_page(p, st, s))
                return 0;
        } else if (k.code == kEsc) {
            return 0;
        } else if (k.code == kEnter) {
            chosen = st.selected;
        } else if (k.code == '?') {
            if (!help_page(p, st, s))
                return 0;
        } else {
            chosen = item_of_letter(k.code);
        }
        if (chosen < 0)
            continue;
        // A letter moves the highlight too, so the menu comes back with that item selected.
        st.selected = chosen;
        st.message.clear();
        switch (Item(chosen)) {
        case Item::Quit: return 0;
        case Item::Player:
            if (!player_page(p, st, s))
                return 0;
            // The player's message must not turn up on the menu. The window stayed open, so the
            // reopening below is skipped.
            st.message.clear();
            continue;
        case Item::Composer:
            p.close_display();
            p.start_composer();
            // The launcher's platform replaces this process when the start succeeds, so getting
            // here means it failed.
            st.message = "The composer could not be started";
            break;
        case Item::Title:
            p.close_display();
            p.start_title();
            st.message = "The title could not be started";
            break;
        case Item::Setup:
            // Setup does return in the normal course, so no message is set.
            p.close_display();
            p.run_setup();
            break;
        }
        // Back from what ran in the window's place.
        if (!s.open())
            return 1;
    }
}

} // namespace lyrovane::suite
