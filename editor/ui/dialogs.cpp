#include "editor/ui/dialogs.h"
#include "base/bytes.h"
#include "base/utf8.h"
#include "files/dos_names.h"
#include "base/cp437.h"
#include "base/pc_keys.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace lyrovane::ui {

namespace {

constexpr size_t kFigureHeader = 55 * 2; // five words, then 50 frame offsets
constexpr uint16_t kMaxFrames = 50;

uint16_t word_at(const uint8_t* p)
{
    return le16(p);
}
void set_word(uint8_t* p, uint16_t v)
{
    put_le16(p, v);
}

// One frame of the figure. Offsets and column records that leave the record
// draw nothing (or only the columns that are whole), never read past it.
void draw_frame(gfx::Gfx& g, const uint8_t* figure, size_t size, uint16_t offset, int16_t x, int16_t y, uint16_t scale)
{
    if (offset < kFigureHeader || offset > size || size - offset < 4)
        return;
    const uint16_t w = word_at(figure + offset);
    const uint16_t h = word_at(figure + offset + 2);
    const size_t start = offset + 4;
    size_t pos = start;
    int columns = 0;
    while (columns < w && columns < 32767 && pos < size && figure[pos] != 0 && figure[pos] <= size - pos) {
        pos += figure[pos];
        ++columns;
    }
    if (columns == 0)
        return;
    // BITMAP centres by the width; this puts the frame's own height about y,
    // so a turning figure keeps its top row.
    // In 64 bits: a garbage width and scale overflow 32 (65535 * 65535).
    const int64_t correction = (int64_t(w) - int64_t(h)) * int64_t(scale) / 512;
    const int64_t at = std::clamp<int64_t>(y + correction, INT16_MIN, INT16_MAX);
    g.BITMAP(gfx::Bytes(figure + start, pos - start), x, int16_t(at), scale, int16_t(columns));
}

// Glob match ('*' and '?') without regard to (ASCII) case.
bool matches(const char* pattern, const char* name)
{
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == '?' || low(*pattern) == low(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Links entry i into the list, before the first entry that does not sort
// below it.
void link_sorted(FileList& list, int16_t i)
{
    FileList::Entry& e = list.entries[i];
    int16_t at = list.head;
    while (at != -1 && std::strcmp(e.name, list.entries[at].name) > 0)
        at = list.entries[at].next;
    e.next = at;
    e.prev = at == -1 ? list.tail : list.entries[at].prev;
    if (e.prev == -1)
        list.head = i;
    else
        list.entries[e.prev].next = i;
    if (at == -1)
        list.tail = i;
    else
        list.entries[at].prev = i;
}

// The dialogs' keys: a character code, or the second code of an extended key.
// The help's line naming the recovery directory.
constexpr int kHelpLineWidth = 300;
constexpr int16_t kHelpLineRow = 166;

// Names on one page of the file picker, and their column.
constexpr int kPickerRows = 9;
constexpr int16_t kPickerX = 180;
constexpr int kPickerColumn = 319 - kPickerX;

// One key's move of the picker's page (its first entry top, its last shown
// entry last) and of the selected entry; other keys move nothing.
void move_in_list(FileList& list, uint8_t code, int16_t& top, int16_t last)
{
    auto next = [&](int16_t i) { return list.entries[i].next; };
    auto prev = [&](int16_t i) { return list.entries[i].prev; };
    int16_t& sel = list.selected;
    switch (code) {
    case kKeyHome: top = sel = list.head; break;
    case kKeyEnd:
        sel = last;
        while (next(sel) != -1) {
            top = next(top);
            sel = next(sel);
        }
        break;
    case kKeyDown:
        if (next(sel) != -1) {
            if (sel == last)
                top = next(top);
            sel = next(sel);
        }
        break;
    case kKeyUp:
        if (prev(sel) != -1) {
            if (sel == top)
                top = prev(top);
            sel = prev(sel);
        }
        break;
    case kKeyPgDn:
        if (sel == last) {
            while (next(sel) != -1 && top != last) {
                top = next(top);
                sel = next(sel);
            }
        } else {
            sel = last;
        }
        break;
    case kKeyPgUp:
        if (sel == top) {
            for (int i = 0; i < kPickerRows - 1 && prev(sel) != -1; ++i) {
                top = prev(top);
                sel = prev(sel);
            }
        } else {
            sel = top;
        }
        break;
    default: break;
    }
}

} // namespace

uint16_t draw_figure(gfx::Gfx& g, uint8_t* figure, size_t figure_size, int16_t x, int16_t y, int16_t scale)
{
    if (!figure || figure_size < kFigureHeader)
        return 0;
    const uint16_t frames = word_at(figure);
    if (frames < 1 || frames > kMaxFrames)
        return 0;
    uint16_t current = word_at(figure + 2);
    if (current >= frames)
        current = 0;
    bool backward = word_at(figure + 4) != 0;
    const bool bounce = word_at(figure + 8) != 0;
    const uint16_t s = scale == -1 ? word_at(figure + 6) : uint16_t(scale);

    draw_frame(g, figure, figure_size, word_at(figure + 10 + 2 * current), x, y, s);

    uint16_t done = 0;
    if (backward) {
        if (current == 0) {
            // Going back from frame 0 (a two-frame figure bounces onto it):
            // turn forward onto frame 1 rather than below 0.
            backward = false;
            done = 1;
            current = frames > 1 ? 1 : 0;
        } else if (--current == 0) {
            backward = false;
            done = 1;
        }
    } else if (++current >= frames) {
        if (bounce && frames >= 2) {
            backward = true;
            current = uint16_t(frames - 2);
        } else {
            // A one-frame figure cannot turn back: it loops.
            current = 0;
            done = 1;
        }
    }
    set_word(figure + 2, current);
    set_word(figure + 4, backward ? 1 : 0);
    return done;
}

bool scan_files(const char* pattern, FileList& list)
{
    list.count = 0;
    list.head = list.tail = list.selected = -1;
    if (!pattern)
        return false;
    // "*.key": the load opens NAME.key, so a listed name must find its own file.
    const char* ext = pattern[0] == '*' && pattern[1] == '.' ? pattern + 1 : nullptr;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(".", ec);
    for (const fs::directory_iterator end; !ec && it != end && list.count < FileList::kMaxEntries; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        const std::string file = it->path().filename().string();
        // Dot files are the hidden files here; the search lists none.
        if (file.empty() || file[0] == '.' || !matches(pattern, file.c_str()))
            continue;
        const size_t dot = file.rfind('.');
        const std::string stem = file.substr(0, dot == std::string::npos ? file.size() : dot);
        if (stem.size() >= sizeof(FileList::Entry::name) || ::access(file.c_str(), R_OK) != 0)
            continue;
        // Another file of the name in another case is the one the load finds.
        if (ext && resolve_dos_path(stem + ext) != file)
            continue;
        const int16_t i = list.count++;
        FileList::Entry& e = list.entries[i];
        std::memcpy(e.name, stem.data(), stem.size());
        e.name[stem.size()] = 0;
        link_sorted(list, i);
    }
    list.selected = list.head;
    return list.count > 0;
}

std::string shown_name(gfx::Gfx& g, const char* utf8, int width)
{
    std::string out;
    for (const char* s = utf8; *s;) {
        const char32_t cp = next_code_point(s);
        uint8_t ch = '?';
        // Codes from F8h are the input cursor's frames in the fonts.
        if (!unicode_to_cp437(cp, ch) || !is_name_character(ch))
            ch = '?';
        out.push_back(char(ch));
    }
    if (g.FONTLENGTH(out.c_str()) <= width)
        return out;
    while (!out.empty() && g.FONTLENGTH((out + '~').c_str()) > width)
        out.pop_back();
    return out + '~';
}

std::string cp437_to_utf8(const uint8_t* text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        put_utf8(out, text[i] < 0x80 ? char32_t(text[i]) : cp437_to_unicode(text[i]));
    }
    return out;
}

bool is_name_character(int code)
{
    return code >= 0x20 && code != 0x7F && code < 0xF8;
}

ScreenDialogs::ScreenDialogs(Editor& ed, gfx::Gfx& g, PcKeySource& keys, uint8_t* figure, size_t figure_size,
                             const DialogArt& art, CloseRequest* close)
    : ed_(ed), g_(g), keys_(keys), figure_(figure), figure_size_(figure_size), art_(art), close_(close),
      files_(std::make_unique<FileList>())
{
}

bool ScreenDialogs::closing()
{
    return close_ && (close_->pending() || close_->ending());
}

void ScreenDialogs::begin_frame()
{
    g_.BACKGROUND(0);
    title::MOVESTARFIELD(stars_, g_, 10, 0, 0, 0);
}

void ScreenDialogs::centred(const char* text, int16_t y, int16_t centre, int colour)
{
    if (!text)
        text = "";
    g_.CFONTPRINT(text, int16_t(centre - g_.FONTLENGTH(text) / 2), y, colour);
}

ScreenDialogs::Key ScreenDialogs::poll_key()
{
    if (!keys_.key_waiting())
        return {};
    const uint8_t c = keys_.read_key();
    if (c != 0)
        return {true, false, c};
    return {true, true, keys_.read_key()};
}

uint16_t ScreenDialogs::yes_no(const Line* lines, int count, bool fresh_stars, bool keep_on_close)
{
    if (fresh_stars)
        title::INITSTARFIELD(stars_, g_);
    for (;;) {
        if (closing()) {
            if (!keep_on_close || close_->ending())
                return 0;
            close_->take(); // already asking: the question stays
        }
        begin_frame();
        draw_figure(g_, figure_, figure_size_, 30, 40, -1);
        for (int i = 0; i < count; ++i)
            centred(lines[i].text, lines[i].y);
        const Key k = poll_key();
        g_.SHOWPAGE();
        if (!k.any || k.extended)
            continue;
        if (k.code == 'Y' || k.code == 'y')
            return 1;
        if (k.code == 'N' || k.code == 'n' || k.code == kKeyEsc)
            return 0;
    }
}

uint16_t ScreenDialogs::ask_unsaved(const char* message)
{
    if (ed_.modified == 0)
        return 1;
    const Line lines[] = {{"WARNING:Music not saved.", 80}, {message, 100}, {"Y or N", 120}};
    return yes_no(lines, 3, true, false);
}

uint16_t ScreenDialogs::ask_exit()
{
    if (ed_.modified != 0) {
        const Line lines[] = {{"WARNING:Music not saved.", 80}, {"Exit to DOS Anyway", 100}, {"Y or N", 120}};
        return yes_no(lines, 3, true, true);
    }
    const Line lines[] = {{"Exit to DOS", 90}, {"Y or N", 110}};
    return yes_no(lines, 2, true, true);
}

uint16_t ScreenDialogs::ask_recover()
{
    const Line lines[] = {{"Recover unsaved music?", 90}, {"Y or N", 110}};
    const uint16_t answer = yes_no(lines, 2, true, false);
    return answer == 0 && closing() ? 2 : answer;
}

uint16_t ScreenDialogs::ask_overwrite()
{
    const Line lines[] = {{"Warning: Filename Used", 80}, {"Do you wish to Overwrite", 100}, {"Y or N", 120}};
    return yes_no(lines, 3, false, false);
}

gfx::Bytes ScreenDialogs::use_text_font()
{
    const gfx::Bytes before = g_.font;
    if (!art_.text_font.empty())
        g_.INITFONT(art_.text_font);
    return before;
}

bool ScreenDialogs::ask_name(const char* title, const char* prompt, char (&name)[kPromptNameSize])
{
    title::INITSTARFIELD(stars_, g_);
    auto start_input = [&] {
        const gfx::Bytes font = use_text_font();
        g_.INITFONTINPUT(std::span<uint8_t>(name_input_), int16_t(160 - g_.FONTLENGTH("12345678") / 2), 120, 8, 0);
        g_.INITFONT(font);
    };
    start_input();
    bool confirmed = false;
    for (;;) {
        if (closing())
            break;
        begin_frame();
        draw_figure(g_, figure_, figure_size_, 30, 40, -1);
        centred(title, 55);
        centred(prompt, 80);
        centred("8 char. No extension.", 100);
        const uint16_t before = g_.input.length;
        const gfx::Bytes font = use_text_font();
        const int16_t k = g_.FONTINPUT();
        g_.INITFONT(font);
        // Tab, the Ctrl letters and the like are keys, not characters of a
        // name: what the input took of them is taken back.
        if (g_.input.length == before + 1 && !is_name_character(k)) {
            uint16_t& len = g_.input.length;
            name_input_[len - 1] = name_input_[len];
            name_input_[len] = 0;
            --len;
        }
        g_.SHOWPAGE();
        // An ignored extended key can also return 13 or 27; only a finished
        // input ends the dialog.
        if (g_.input.length == gfx::Gfx::kInputFinished) {
            confirmed = k == kKeyEnter;
            // A name that leaves no file name (nothing, or only dots and
            // spaces) would save hidden files: the dialog stays.
            if (confirmed
                && !usable_file_name(
                    cp437_to_utf8(name_input_, std::strlen(reinterpret_cast<const char*>(name_input_))).c_str())) {
                start_input();
                continue;
            }
            break;
        }
    }
    // The buffer is ours: leave no live input pointing at it.
    g_.input.length = gfx::Gfx::kInputFinished;
    g_.input.buffer = {};
    if (!confirmed)
        return false;
    // File names on disk are UTF-8; the keyboard types code page 437.
    size_t n = 0;
    while (n < 8 && name_input_[n] != 0)
        ++n;
    const std::string utf8 = cp437_to_utf8(name_input_, n);
    std::memcpy(name, utf8.c_str(), std::min(utf8.size() + 1, kPromptNameSize));
    name[kPromptNameSize - 1] = 0;
    return true;
}

void ScreenDialogs::show_no_files()
{
    for (;;) {
        if (closing())
            return;
        begin_frame();
        draw_figure(g_, figure_, figure_size_, 30, 40, -1);
        centred("No Files Found", 90);
        centred("Press any key to continue", 110);
        const Key k = poll_key();
        g_.SHOWPAGE();
        if (k.any)
            return;
    }
}

void ScreenDialogs::tell_failure(const char* what, const char* why)
{
    title::INITSTARFIELD(stars_, g_);
    for (;;) {
        if (closing())
            return;
        begin_frame();
        draw_figure(g_, figure_, figure_size_, 30, 40, -1);
        // The name and the cause may hold any character: the names' font.
        const gfx::Bytes font = use_text_font();
        const std::string line1 = shown_name(g_, (std::string("cannot write ") + what + ":").c_str(), 300);
        const std::string line2 = shown_name(g_, why, 300);
        g_.CFONTPRINT(line1.c_str(), int16_t(160 - g_.FONTLENGTH(line1.c_str()) / 2), 80, 0);
        g_.CFONTPRINT(line2.c_str(), int16_t(160 - g_.FONTLENGTH(line2.c_str()) / 2), 100, 0);
        g_.INITFONT(font);
        centred("Press any key to continue", 130);
        const Key k = poll_key();
        g_.SHOWPAGE();
        if (k.any)
            return;
    }
}

int16_t ScreenDialogs::draw_file_page(const FileList& list, int16_t top, const char* title)
{
    begin_frame();
    int16_t last = top;
    int16_t e = top;
    const gfx::Bytes font = use_text_font();
    for (int k = 0; k < kPickerRows && e != -1; ++k, e = list.entries[e].next) {
        const std::string shown = shown_name(g_, list.entries[e].name, kPickerColumn);
        g_.CFONTPRINT(shown.c_str(), kPickerX, int16_t(15 + 20 * k), e == list.selected ? 36 : 0);
        last = e;
    }
    g_.INITFONT(font);
    draw_figure(g_, figure_, figure_size_, 90, 150, -1);
    centred(title, 25, 80);
    centred("Select File", 55, 80);
    centred("to Load", 75, 80);
    return last;
}

bool ScreenDialogs::pick_file(const char* pattern, const char* title, char (&name)[kPromptNameSize])
{
    title::INITSTARFIELD(stars_, g_);
    FileList& list = *files_;
    if (!scan_files(pattern, list)) {
        show_no_files();
        return false;
    }
    int16_t top = list.head;
    list.selected = list.head;
    for (;;) {
        if (closing())
            return false;
        const int16_t last = draw_file_page(list, top, title);
        const Key k = poll_key();
        // The code alone decides: G, H, I, O, P, Q act as the keys of the
        // same code (Home, Up, PgUp, End, Down, PgDn).
        const uint8_t code = k.any ? k.code : 0;
        move_in_list(list, code, top, last);
        g_.SHOWPAGE();
        if (code == kKeyEsc)
            return false;
        if (code == kKeyEnter) {
            // The whole name, however it was shown.
            std::memcpy(name, list.entries[list.selected].name, kPromptNameSize);
            name[kPromptNameSize - 1] = 0;
            return true;
        }
    }
}

void ScreenDialogs::set_recovery_dir(const std::string& dir, const std::string& home)
{
    if (dir.empty()) {
        recovery_line_ = "No copy of unsaved music is kept";
        return;
    }
    std::string shown = dir;
    if (!home.empty() && home != "/" && dir.compare(0, home.size(), home) == 0
        && (dir.size() == home.size() || dir[home.size()] == '/'))
        shown = std::string("~").append(dir, home.size());
    // Appends, not "literal" + string: GCC 12 at -O3 warns of a false overlap.
    recovery_line_ = std::string("Unsaved music: ").append(shown);
}

void ScreenDialogs::show_help()
{
    title::INITSTARFIELD(stars_, g_);
    bool second = false;
    for (;;) {
        if (closing())
            return;
        begin_frame();
        g_.BITMAPFS(second ? art_.help2 : art_.help1, 0);
        if (!second) {
            // Under the keys, where the picture leaves room: the directory in
            // use, which the environment decides.
            const gfx::Bytes font = use_text_font();
            const std::string shown = shown_name(g_, recovery_line_.c_str(), kHelpLineWidth);
            g_.CFONTPRINT(shown.c_str(), int16_t(160 - g_.FONTLENGTH(shown.c_str()) / 2), kHelpLineRow, 0);
            g_.INITFONT(font);
        }
        g_.PULSECOLOR();
        const Key k = poll_key();
        g_.SHOWPAGE();
        if (!k.any)
            continue;
        if (k.code == kKeyEsc)
            return;
        second = !second;
    }
}

} // namespace lyrovane::ui
