/*
 * Runs a text-screen dialog in which a sound card type and then its port are picked, tested and,
 * on request, saved. run() draws the title and then repeats card_menu(), which opens port_menu()
 * for a real card; both get their choice from select(). The menus write port and type straight
 * into the platform's settings, which its detection and saving then use. card_chosen_ and
 * detect_failed_ carry the outcome of one round into the next round's display, while quitting_
 * makes the menus give up early.
 */
#include "setup/setup_app.h"

#include <cstdio>
#include <string>

#include "base/cp437.h"
#include "base/pc_keys.h"

namespace lyrovane {

namespace {

// Leaves one blank on each side of the longest title in the 34 columns of the box.
constexpr size_t kTitleMax = 32;
constexpr int kBoxCol = 24; // first column of every box's text
constexpr int kBoxWidth = 34; // width of every box's text
constexpr int kMsgCol = 19;
constexpr int kMsgRow = 25;
// Length of kNotDetected, so that clear_message_row() wipes all of it: 43 characters, columns 19
// to 61.
constexpr int kMsgWidth = 43;

constexpr uint8_t kSelected = 0x4F; // white on red
// draw_menu() writes the items in this same pair, so a row looks as before once the selection
// leaves it.
constexpr uint8_t kUnselected = 0x4C; // light red on red
constexpr uint8_t kBlinkYellow = 0x8E;

// An attribute byte is background times 16 plus foreground: red and light_red give 4 * 16 + 12 =
// 0x4C.
enum Colour { black = 0, blue = 1, red = 4, light_grey = 7, light_red = 12, white = 15 };

enum Key : uint8_t { enter = kKeyEnter, esc = kKeyEsc, home = kKeyHome, up = kKeyUp, end = kKeyEnd, down = kKeyDown };

const char* const kBlanks34 = "                                  ";
const char* const kNotDetected = "SOUND BLASTER NOT DETECTED WHITH THIS SETUP";

// Centred in the 34 columns of the title box.
constexpr char kNotice[] = "  FM music for the Sound Blaster  ";
// sizeof counts the closing zero too. A longer notice would run into the frame, a shorter one
// would leave a gap in the box.
static_assert(sizeof kNotice - 1 == kBoxWidth);

// draw_menu() reads exactly ten lines. Three head the box and six items follow, so item n has
// index n + 2: with the first line on row 10, item 1 is on row 13, the first row card_menu() gives
// to select().
const char* const kCardMenu[] = {
    "                                  ", "        SELECT SOUND CARD         ", "                                  ",
    "     1) None                      ", "     2) Sound Blaster             ", "     3) Sound Blaster Pro         ",
    "     4) Sound Blaster 2.0         ", "     5) Exit, Save                ", "     6) Exit, No Save             ",
    "                                  ",
};

// Item n stands for port 200h + n * 10h. port_menu() computes the port from the number alone, so
// the order here must match that formula.
const char* const kPortMenu[] = {
    "                                  ", "    SELECT SOUND BLASTER PORT     ", "                                  ",
    "            1) 210H               ", "            2) 220H               ", "            3) 230H               ",
    "            4) 240H               ", "            5) 250H               ", "            6) 260H               ",
    "                                  ",
};

const char* const kCardNames[] = {"  SOUND BLASTER", "SOUND BLASTER PRO", "SOUND BLASTER 2.0"};

const char* const kFailureLines[] = {
    "Failure saving configuration file.  Disk may be full or maximum number",
    "of files may have been reached.  You can still use Sound Blaster by",
    "setting the Environment Variables BLASTER and SOUND in your autoexec.bat",
    "file.  See your Sound Blaster manual for more details.",
};

class Setup {
public:
    Setup(TextScreen& screen, KeySource& keys, SetupPlatform& platform) : s_(screen), keys_(keys), p_(platform) {}

    int run(const std::vector<std::string>& args);

private:
    void write_at(int col, int row, const char* text)
    {
        s_.go_to(col, row);
        s_.write(text);
    }
    void whole_screen() { s_.set_window(1, 1, TextScreen::kCols, TextScreen::kRows); }
    void clear_message_row()
    {
        s_.set_foreground(white);
        s_.set_background(black);
        write_at(kMsgCol, kMsgRow, std::string(kMsgWidth, ' ').c_str());
    }
    // Narrows the window so that clear_window() empties the box with its frame, columns 23 to 58,
    // then widens it again for the calls that follow.
    void clear_box(int top, int bottom)
    {
        s_.set_background(black);
        s_.set_window(kBoxCol - 1, top, kBoxCol + kBoxWidth, bottom);
        s_.clear_window();
        whole_screen();
    }

    void draw_frame(int left, int top, int right, int bottom);
    void paint_item(uint8_t attr);
    uint8_t read_key();
    // Moves the selection between first and last at column col until Enter,
    // Esc or a digit 1-6; returns 0 for Esc, the digit, or the row's number.
    int select(int first, int last, int col, int row);
    void draw_menu(const char* const* lines, int first_row, int frame_top);
    void title_box(const std::string& title);
    void show_settings();
    int card_menu();
    int port_menu();

    TextScreen& s_;
    KeySource& keys_;
    SetupPlatform& p_;
    bool card_chosen_ = false;
    bool detect_failed_ = false;
    bool quitting_ = false; // nothing more is shown, nothing saved
};

// Uses the double-line characters of code page 437 in the colours the caller has set. right must
// be greater than left: edges at 23 and 58 leave 34 columns between them.
void Setup::draw_frame(int left, int top, int right, int bottom)
{
    const std::string line(static_cast<size_t>(right - left - 1), '\xCD');
    write_at(left, top, ("\xC9" + line + "\xBB").c_str());
    for (int row = top + 1; row < bottom; ++row) {
        write_at(left, row, "\xBA");
        write_at(right, row, "\xBA");
    }
    write_at(left, bottom, ("\xC8" + line + "\xBC").c_str());
}

// Recolours the item at the cursor, keeping its characters, up to and including the first two
// blanks in a row. The single blank in "2) Sound Blaster" resets the count, so the whole name is
// painted. The cursor goes back to the start, where the next call expects it.
void Setup::paint_item(uint8_t attr)
{
    const int col = s_.cursor_col();
    const int row = s_.cursor_row();
    int blanks = 0;
    // The right edge bounds a row without two blanks in a row.
    for (int c = col; blanks < 2 && c <= TextScreen::kCols; ++c) {
        s_.set_cursor(c, row);
        const TextCell cell = s_.read_at_cursor();
        s_.write_at_cursor(cell.ch, attr);
        blanks = cell.ch == ' ' ? blanks + 1 : 0;
    }
    s_.set_cursor(col, row);
}

uint8_t Setup::read_key()
{
    // Keys typed while the program was busy must not pick an item.
    while (keys_.key_waiting())
        keys_.read_key();
    // The wait happens here, which is why the quit test comes afterwards: the request may arrive
    // while no key does.
    uint8_t key = keys_.read_key();
    // An extended key's scan code is taken as the key itself, so the plain
    // letters with the same codes move the selection too.
    if (key == 0)
        key = keys_.read_key();
    // A closed window or a lost terminal reads as Esc; it must not count as
    // one Esc of the port menu, which would bring the card menu back.
    if (p_.quit_requested()) {
        quitting_ = true;
        return esc;
    }
    return key;
}

// The rows wrap at both ends. Digits are accepted without regard to last, so a menu used here
// needs six items for each digit to be valid.
int Setup::select(int first, int last, int col, int row)
{
    s_.set_cursor(col, row);
    for (;;) {
        paint_item(kSelected);
        const uint8_t key = read_key();
        // Must come before the cursor moves, since paint_item() works at the cursor; otherwise the
        // old row would stay highlighted.
        paint_item(kUnselected);
        if (key == esc)
            return 0;
        if (key >= '1' && key <= '6')
            return key - '0';
        // With first at 13, Enter on row 15 returns 3, the same as typing that digit.
        if (key == enter)
            return row - first + 1;
        switch (key) {
        case down: row = row == last ? first : row + 1; break;
        case up: row = row == first ? last : row - 1; break;
        case home: row = first; break;
        case end: row = last; break;
        default: break;
        }
        s_.set_cursor(col, row);
    }
}

// Two white header rows, the rest light red, all on red, then the frame.
void Setup::draw_menu(const char* const* lines, int first_row, int frame_top)
{
    s_.set_background(red);
    s_.set_foreground(white);
    for (int i = 0; i < 10; ++i) {
        if (i == 2)
            s_.set_foreground(light_red);
        write_at(kBoxCol, first_row + i, lines[i]);
    }
    s_.set_foreground(white);
    // Ten lines fit between the edges only if first_row is frame_top + 1, as both menus pass it.
    draw_frame(kBoxCol - 1, frame_top, kBoxCol + kBoxWidth, frame_top + 11);
}

void Setup::title_box(const std::string& title)
{
    s_.set_background(black);
    whole_screen();
    s_.clear_window();
    s_.set_background(blue);
    s_.set_foreground(white);
    for (int row = 2; row <= 4; ++row)
        write_at(kBoxCol, row, kBlanks34);
    // Centres on the box: 22 characters start at column 30 and end at 51, with six blanks on
    // either side.
    write_at(41 - static_cast<int>(title.size() / 2), 3, title.c_str());
    s_.set_foreground(light_grey);
    write_at(kBoxCol, 5, kNotice);
    write_at(kBoxCol, 6, kBlanks34);
    s_.set_foreground(white);
    draw_frame(kBoxCol - 1, 1, kBoxCol + kBoxWidth, 7);
}

void Setup::show_settings()
{
    s_.set_foreground(white);
    s_.set_background(black);
    write_at(32, 22, "CURRENT  SETTINGS");
    s_.set_foreground(light_grey);
    // After a failed detection card_chosen_ is false, yet the settings just tried are still shown,
    // next to the message about them.
    if (!card_chosen_ && !detect_failed_) {
        write_at(38, 23, "None");
    } else {
        const SetupSettings& st = p_.settings();
        // The reading keeps the type in 1..3; clamp anyway rather than index out.
        const int type = st.card_type < 1 ? 1 : st.card_type > 3 ? 3 : st.card_type;
        write_at(32, 23, kCardNames[type - 1]);
        char port[8];
        std::snprintf(port, sizeof port, "%XH", unsigned(st.port));
        write_at(38, 24, port);
    }
    s_.set_foreground(white);
}

int Setup::card_menu()
{
    SetupSettings& st = p_.settings();
    const uint16_t old_port = st.port;
    draw_menu(kCardMenu, 10, 9);
    show_settings();
    // Starts on the current card: type 1 is item 2, on row 14. Without a card the selection starts
    // on None, row 13.
    const int row = card_chosen_ && st.card_type >= 1 && st.card_type <= 3 ? 13 + st.card_type : 13;
    const int choice = select(13, 18, 29, row);
    if (quitting_)
        return 0;
    clear_box(9, 24);
    if (choice >= 2 && choice <= 4) {
        const int port_choice = port_menu();
        if (quitting_)
            return 0;
        if (port_choice >= 1) {
            // The type is stored only once a port is picked, so Esc in the port menu keeps the
            // earlier card. Item 2 becomes type 1.
            card_chosen_ = true;
            st.card_type = static_cast<uint16_t>(choice - 1);
        } else {
            st.port = old_port;
        }
    } else if (choice == 1) {
        card_chosen_ = false;
    }
    // Removes the previous round's message; run() writes a new one only after this returns, so it
    // stays visible under the next card menu.
    clear_message_row();
    return choice;
}

int Setup::port_menu()
{
    SetupSettings& st = p_.settings();
    clear_message_row();
    draw_menu(kPortMenu, 12, 11);
    // The reading keeps the port in 210h..260h; clamp anyway to stay on the menu.
    int row = 15 + (st.port / 0x10 - 0x21);
    // Port 220h gives row 16, its own item. A port below 210h lands on row 15, one above 260h on
    // row 20.
    row = row < 15 ? 15 : row > 20 ? 20 : row;
    const int choice = select(15, 20, 36, row);
    clear_box(11, 22);
    // Item 2 gives (2 + 20h) * 10h = 220h. Esc returns 0 and leaves the port alone.
    if (choice >= 1)
        st.port = static_cast<uint16_t>((choice + 0x20) * 0x10);
    return choice;
}

int Setup::run(const std::vector<std::string>& args)
{
    const std::string title = setup_title(args);
    // Read before the shape is changed below, so that the caller's cursor can be put back at the
    // end.
    const uint8_t shape_start = s_.cursor_start();
    const uint8_t shape_end = s_.cursor_end();
    s_.set_cursor_shape(0x20, shape_end);
    card_chosen_ = p_.read_config();
    s_.set_text_mode();
    s_.set_foreground(white);
    title_box(title);

    int choice = 1;
    // Items 1 to 4 bring the card menu back; Esc, a quit request and both exits end the loop, and
    // only item 5 saves.
    while (choice >= 1 && choice <= 4) {
        choice = card_menu();
        if (choice == 1)
            card_chosen_ = false;
        // Cleared only after card_menu(), whose settings display still needs the last round's
        // result.
        detect_failed_ = false;
        if (choice >= 2 && choice <= 4 && !(p_.detect() & kSetupFmFound))
            detect_failed_ = true;
        if (detect_failed_) {
            s_.set_attribute(kBlinkYellow);
            write_at(kMsgCol, kMsgRow, kNotDetected);
            s_.set_attribute(0x0F);
            // A card that did not answer counts as none, so a save right after this is told that
            // no card is chosen.
            card_chosen_ = false;
        } else if (choice == 5) {
            s_.set_background(black);
            s_.set_foreground(light_grey);
            whole_screen();
            if (!p_.save_config(card_chosen_)) {
                s_.clear_window();
                for (const char* line : kFailureLines)
                    p_.print_line(line);
                // Holds the failure lines on the screen until a key comes, as the clearing below
                // wipes them.
                keys_.read_key();
            }
            s_.clear_window();
        }
    }

    whole_screen();
    s_.clear_window();
    s_.set_cursor(1, 1);
    s_.set_cursor_shape(shape_start, shape_end);
    return 0;
}

} // namespace

namespace {

// Arguments come as UTF-8; the screen holds code page 437, one byte a character.
std::string to_cp437(const std::string& utf8)
{
    std::string out;
    const char* p = utf8.c_str();
    // next_code_point() moves p along and yields 0 at the end of the text.
    for (char32_t cp = next_code_point(p); cp != 0; cp = next_code_point(p)) {
        uint8_t ch = '?';
        if (cp == '\n' || cp == '\r' || cp == '\t')
            ch = ' ';
        else if (!unicode_to_cp437(cp, ch))
            ch = '?';
        // One byte per character makes the title's size equal its width in columns, which the
        // centring and the length limit rely on.
        out += static_cast<char>(ch);
    }
    return out;
}

} // namespace

std::string setup_title(const std::vector<std::string>& args)
{
    if (args.empty())
        return "Lyrovane Setup Utility";
    // Cut after the conversion, so the limit counts screen characters and cannot split a UTF-8
    // sequence.
    std::string title = to_cp437(args[0]).substr(0, kTitleMax);
    for (size_t i = 1; i < args.size() && title.size() < kTitleMax; ++i)
        title += ' ' + to_cp437(args[i]).substr(0, kTitleMax);
    // The loop can overshoot: 30 characters plus a blank and "abc" make 34, of which the blank and
    // "a" remain.
    return title.substr(0, kTitleMax);
}

int run_setup(TextScreen& screen, KeySource& keys, SetupPlatform& platform, const std::vector<std::string>& args)
{
    return Setup(screen, keys, platform).run(args);
}

} // namespace lyrovane
