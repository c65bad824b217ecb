// The editor's dialogs over the starfield: the turning figure, the yes/no
// questions, the name dialog, the file picker with its "No Files Found"
// notice, and the help pages. Each is a loop of one frame per pass (draw,
// at most one key, SHOWPAGE) that returns its answer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "editor/core/editor.h"
#include "editor/core/prompts.h"
#include "gfx/gfx.h"
#include "host/devices/pc_devices.h"
#include "gfx/effects/starfield.h"

namespace lyrovane::ui {

// The pictures the dialogs show: the figure record (frame count, current
// frame, direction, default scale, mode, 50 frame offsets, then the frames)
// and the two full-screen help pages.
struct DialogArt {
    gfx::Bytes help1, help2;
    // The font names are drawn with (the name field, the picker's list): a
    // text font of code page 437, so that a typed > is no bass clef. Empty:
    // the font the Gfx has.
    gfx::Bytes text_font = {};
};

// The window's close button, as the dialogs see it: while it is pending, a
// dialog gives its Esc answer (and leaves the request for the main loop,
// which then asks whether to leave). May be null.
class CloseRequest {
public:
    virtual ~CloseRequest() = default;
    virtual bool pending() = 0;
    virtual void take() = 0;
    // The program must end now, without asking (a quit signal): every
    // dialog gives up as if left with Esc, a question as if answered N.
    virtual bool ending() { return false; }
};

// The figure: a mutable record (it keeps its current frame and direction
// from one dialog to the next). Returns 1 when a cycle is complete.
uint16_t draw_figure(gfx::Gfx& g, uint8_t* figure, size_t figure_size, int16_t x, int16_t y, int16_t scale);

// The directory scan of the file picker.
struct FileList {
    static constexpr int kMaxEntries = 1000;
    struct Entry {
        char name[kPromptNameSize]; // the file name without its extension, whole
        int16_t next, prev;
    };
    Entry entries[kMaxEntries];
    int16_t count = 0;
    int16_t head = -1, tail = -1, selected = -1;
};
// Ordinary files of the current directory matching pattern ("*.key") without
// regard to case that the load can open as themselves (readable, and the one
// that NAME.key finds), named without the extension, sorted; false when none.
bool scan_files(const char* pattern, FileList& list);

// A name from the disk (UTF-8) as the screen shows it: code page 437, with ?
// for what it lacks, cut with a ~ to fit `width` pixels in g's font.
std::string shown_name(gfx::Gfx& g, const char* utf8, int width);
// Code page 437 text (as typed) in UTF-8.
std::string cp437_to_utf8(const uint8_t* text, size_t n);
// A code a name may hold: no control code (Tab, the Ctrl letters), no DEL,
// none of the input cursor's codes.
bool is_name_character(int code);

class ScreenDialogs : public EditorPrompts {
public:
    // keys: the keyboard g reads too (the name dialog's input goes through g).
    ScreenDialogs(Editor& ed, gfx::Gfx& g, PcKeySource& keys, uint8_t* figure, size_t figure_size, const DialogArt& art,
                  CloseRequest* close = nullptr);

    uint16_t ask_unsaved(const char* message) override;
    bool ask_name(const char* title, const char* prompt, char (&name)[kPromptNameSize]) override;
    uint16_t ask_overwrite() override;
    bool pick_file(const char* pattern, const char* title, char (&name)[kPromptNameSize]) override;
    // "cannot write NAME:" and the cause, over the stars, until a key.
    void tell_failure(const char* what, const char* why) override;
    uint16_t ask_exit();
    // At the start, for a recovery copy: "Recover unsaved music?", "Y or N".
    // 1 yes, 0 no (N, n, Esc); 2 when the window's close came first, which is
    // no answer.
    uint16_t ask_recover();
    void show_help();
    // The directory the help names for unsaved music ("" when no copies
    // are kept); home is given to shorten it to ~.
    void set_recovery_dir(const std::string& dir, const std::string& home);

    title::Starfield& stars() { return stars_; }
    FileList& files() { return *files_; }

private:
    Editor& ed_;
    gfx::Gfx& g_;
    PcKeySource& keys_;
    uint8_t* figure_;
    size_t figure_size_;
    DialogArt art_;
    CloseRequest* close_;
    title::Starfield stars_;
    std::unique_ptr<FileList> files_; // 14 KB: kept off the stack
    uint8_t name_input_[20] = {}; // the name dialog's text input
    std::string recovery_line_ = "No copy of unsaved music is kept";

    struct Line {
        const char* text;
        int16_t y;
    };
    // One key if one is waiting; an extended key as its second code.
    struct Key {
        bool any = false, extended = false;
        uint8_t code = 0;
    };
    bool closing();
    void begin_frame();
    void centred(const char* text, int16_t y, int16_t centre = 160, int colour = 0);
    Key poll_key();
    uint16_t yes_no(const Line* lines, int count, bool fresh_stars, bool keep_on_close);
    // The picker's pieces: the notice when nothing matches (until a key or a
    // close), and one frame of the page of names from top, giving its last.
    void show_no_files();
    int16_t draw_file_page(const FileList& list, int16_t top, const char* title);
    // Draws with the names' font in place of the current one.
    gfx::Bytes use_text_font();
};

} // namespace lyrovane::ui
