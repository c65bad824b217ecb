// The launcher's flow: the suite's menu (Player, Composer, Title, Setup,
// Quit), its help page and the player page, apart from the real machine
// (tests drive it with scripted keys).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/effects/starfield.h"
#include "gfx/gfx.h"
#include "host/devices/pc_devices.h"

namespace lyrovane::suite {

// The suite's launch token: the composer wants it, and the launcher shows its
// menu under the menu program's names (KELD.EXE, ZORB.EXE) only with it.
inline constexpr char kLaunchToken[] = "LVSUITE01";
inline constexpr const char* kSetupTitle = "Lyrovane Setup Utility";

enum class Item { Player, Composer, Title, Setup, Quit };
inline constexpr int kItems = 5;
const char* item_name(Item i);

// What a frame shows, as the pages laid it out and drew it: a string in the
// editor font's large letters or in the small 8x16 text font, or the
// artwork. Tests check that everything fits and nothing overlaps.
enum class Face : uint8_t { Large, Small, Picture };
struct Drawn {
    Face face;
    std::string text; // empty for the artwork
    int x, y, w, h; // w and h by the face's own measure
    int colour;
};
using Layout = std::vector<Drawn>;

// What the playing copy says of itself (its status record).
struct CopyView {
    std::string song; // the file's own name
    uint32_t position_ticks = 0, length_ticks = 0; // ticks of 65536/1193182 s; length 0xFFFFFFFF: never ends
    int16_t volume = 255;
    bool repeat = false;
    bool paused = false; // it holds its place (lyrovane --pause, the desktop's pause)
};

// What the flow needs of the machine and of the rest of the suite.
class SuitePlatform {
public:
    virtual ~SuitePlatform() = default;
    virtual bool open_display() = 0;
    virtual void close_display() = 0;
    virtual gfx::Gfx& graphics() = 0;
    virtual PcKeySource& keys() = 0;
    virtual gfx::Bytes font() = 0;
    // The title's first picture, whose name heads every page.
    virtual gfx::Bytes artwork() = 0;
    // Each frame's layout, just before it is shown.
    virtual void frame_shown(const Layout&) {}
    // The window's close button; taking it clears it.
    virtual bool take_close_request() = 0;
    // These replace the launcher; they return only when that failed.
    virtual void start_composer() = 0;
    virtual void start_title() = 0;
    // Runs the setup utility and waits for it (the window closed meanwhile).
    virtual void run_setup() = 0;
    // The songs the player page lists, in order.
    virtual std::vector<std::string> songs() = 0;
    virtual int16_t lv_play(const char* song, int16_t volume, int16_t repeat) = 0;
    virtual bool lv_in_mem() = 0;
    virtual int16_t lv_off() = 0;
    virtual int16_t lv_finish() = 0;
    virtual int16_t lv_repeat() = 0;
    virtual int16_t lv_volume(int16_t volume) = 0;
    // The playing copy's status; false when none plays (or it gives none).
    virtual bool copy_status(CopyView&) { return false; }
    // Why the last start of a program failed, in the user's words ("The
    // composer is not installed"), and forgotten; empty when not known.
    virtual std::string take_start_problem() { return {}; }
};

struct SuiteState {
    title::Starfield stars;
    int selected = 0; // the menu's item
    std::string message; // a failure, shown under the menu
    std::string playing; // the song the launcher started, "" none known
    int16_t volume = 255; // what the player page asks for
    bool repeat = false; // the next song repeats
    std::vector<std::string> song_list;
    int song = 0; // the player page's selection
    bool help_shown = false; // for tests
    uint32_t frames = 0;
    uint32_t star_seed = 0; // 0: the clock's
    Layout layout; // the last frame's
    bool copy_known = false; // copy: the playing copy's status, read a few times a second
    CopyView copy;
};

// The player page, entered straight away (a song given on the command line).
inline constexpr int kStartOnPlayer = 1;

// 0 when the user quits; 1 when the window cannot be opened.
int run_suite(SuitePlatform& p, SuiteState& st, int flags = 0);

// Plays the song: handed to the playing copy, or, when that copy refuses it
// (too large for its buffer), in a copy started afresh. True when it plays.
bool start_song(SuitePlatform& p, const std::string& name, int16_t volume, bool repeat);

// The key's item by its first letter (either case), or -1.
int item_of_letter(uint8_t c);

} // namespace lyrovane::suite
