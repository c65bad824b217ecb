/*
 * An 80x25-style text screen is painted as pixels into a frame buffer, copied to an SDL texture
 * and shown in a scalable window, while SDL key events become PC key codes in a ring buffer.
 * Events flow from pump through handle to key_down and text_input, which share text_slot_ and
 * swallow_text_ so that a press and the text SDL sends after it yield one character, not two.
 * key_waiting and read_key drive both halves: they pump events and present the attached screen, so
 * a program that polls or waits for keys keeps its window alive. open must succeed before anything
 * is shown, and close undoes it.
 */
#include "host/text_window.h"

#include "host/cp437.h"
#include "host/private/sdl_video.h"
#include "host/quit_signal.h"

#include <SDL.h>

#include <cstring>

namespace lyrovane {

namespace {

#include "host/font8x16.inc"

// Indexed by the 4-bit colour of a cell attribute, as opaque ARGB to match the texture's pixel
// format. Entries 8 to 15 are the bright colours, which only a foreground can reach because draw
// masks the background to three bits.
constexpr uint32_t kPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Half a blink period: about 2 Hz, as the VGA blinks.
constexpr uint32_t kBlinkHalfPeriodMs = 250;
// The longest read_key sleeps without an event. It must stay well below the blink half period, or
// blinking would stutter while the program waits for a key; it also bounds how late a quit signal
// is noticed.
constexpr uint32_t kWaitMs = 50;

// The US layout's shifted characters, for key presses that bring no text.
char shifted(char c) {
    // The two strings pair up by position, so an edit to one needs the same edit in the other: ';'
    // is found at index 16 and gives ':'. A character not listed comes back unchanged.
    static constexpr char kFrom[] = "`1234567890-=[]\\;',./";
    static constexpr char kTo[] = "~!@#$%^&*()_+{}|:\"<>?";
    const char* p = std::strchr(kFrom, c);
    return p ? kTo[p - kFrom] : c;
}

// PC scan codes of the letters, for Alt+letter.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// What a key press gives as a PC keyboard would: nothing, a character (which
// the press's text may replace), or a key of its own.
struct KeyCode {
    // The kind decides what happens to the text event that follows: kChar lets it replace the
    // queued byte, kKey and kFullscreen discard its first character, and kNone queues nothing now
    // and lets the text enter as characters of its own.
    enum Kind { kNone, kChar, kKey, kFullscreen } kind = kNone;
    uint8_t codes[2] = {};
    int n = 0;
};

KeyCode character(uint8_t ch) {
    KeyCode k;
    k.kind = KeyCode::kChar;
    k.codes[0] = ch;
    k.n = 1;
    return k;
}

// Same single byte as character(), but as kKey, so text arriving with the press cannot overwrite
// or double it.
KeyCode plain(uint8_t ch) {
    KeyCode k = character(ch);
    k.kind = KeyCode::kKey;
    return k;
}

// Two bytes, as the PC delivers keys without a character: codes[0] stays 0 and the scan code
// follows. Up is read as 0 and then 0x48.
KeyCode extended(uint8_t scan) {
    KeyCode k;
    k.kind = KeyCode::kKey;
    k.codes[1] = scan;
    k.n = 2;
    return k;
}

// The order of the tests matters. The keypad goes first, by scancode, so its keys aren't taken for
// the main block's; named keys come before the printable range, and whatever is left returns kNone
// so that its text alone decides.
KeyCode map_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;

    // Keypad keys are the same scancodes whatever Num Lock says; Shift
    // inverts Num Lock, as on a PC.
    struct Pad {
        SDL_Scancode sc;
        char digit;
        uint8_t scan; // 0: none without Num Lock (keypad 5)
    };
    static constexpr Pad kPad[] = {
        {SDL_SCANCODE_KP_0, '0', 0x52}, {SDL_SCANCODE_KP_1, '1', 0x4F}, {SDL_SCANCODE_KP_2, '2', 0x50},
        {SDL_SCANCODE_KP_3, '3', 0x51}, {SDL_SCANCODE_KP_4, '4', 0x4B}, {SDL_SCANCODE_KP_5, '5', 0x00},
        {SDL_SCANCODE_KP_6, '6', 0x4D}, {SDL_SCANCODE_KP_7, '7', 0x47}, {SDL_SCANCODE_KP_8, '8', 0x48},
        {SDL_SCANCODE_KP_9, '9', 0x49}, {SDL_SCANCODE_KP_PERIOD, '.', 0x53},
    };
    for (const Pad& p : kPad) {
        if (p.sc != scancode) continue;
        // Num Lock and Shift cancel each other. With Num Lock on, keypad 7 gives '7', and with
        // Shift as well it gives 0, 0x47, which is Home.
        const bool digits = ((mod & KMOD_NUM) != 0) != shift;
        if (digits) return character(static_cast<uint8_t>(p.digit));
        if (p.scan == 0) {
            KeyCode none;
            none.kind = KeyCode::kKey; // a key, though without a code: no text either
            return none;
        }
        return extended(p.scan);
    }
    switch (scancode) {
    case SDL_SCANCODE_KP_ENTER:
        if (alt) {
            KeyCode k;
            k.kind = KeyCode::kFullscreen;
            return k;
        }
        return plain(0x0D);
    case SDL_SCANCODE_KP_PLUS: return character('+');
    case SDL_SCANCODE_KP_MINUS: return character('-');
    case SDL_SCANCODE_KP_MULTIPLY: return character('*');
    case SDL_SCANCODE_KP_DIVIDE: return character('/');
    default: break;
    }

    // Function keys: plain, Shift, Ctrl and Alt each have their own codes.
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        const auto i = static_cast<uint8_t>(sym - SDLK_F1);
        // Alt wins over Ctrl, and Ctrl over Shift, when several are held. Shift+F3 gives 0x54 + 2
        // = 0x56.
        return extended(static_cast<uint8_t>((alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B) + i));
    }
    if (sym == SDLK_F11 || sym == SDLK_F12) {
        const auto i = static_cast<uint8_t>(sym == SDLK_F12 ? 1 : 0);
        // F11 and F12 have their own bases because their codes don't continue the F1 to F10 runs:
        // Ctrl+F12 gives 0x89 + 1 = 0x8A.
        return extended(static_cast<uint8_t>((alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85) + i));
    }
    switch (sym) {
    case SDLK_RETURN:
        if (alt) {
            KeyCode k;
            k.kind = KeyCode::kFullscreen;
            return k;
        }
        return plain(0x0D);
    case SDLK_ESCAPE: return plain(0x1B);
    case SDLK_BACKSPACE: return plain(0x08);
    case SDLK_TAB: return shift ? extended(0x0F) : plain(0x09);
    case SDLK_UP: return extended(0x48);
    case SDLK_DOWN: return extended(0x50);
    case SDLK_LEFT: return extended(ctrl ? 0x73 : 0x4B);
    case SDLK_RIGHT: return extended(ctrl ? 0x74 : 0x4D);
    case SDLK_HOME: return extended(ctrl ? 0x77 : 0x47);
    case SDLK_END: return extended(ctrl ? 0x75 : 0x4F);
    case SDLK_PAGEUP: return extended(ctrl ? 0x84 : 0x49);
    case SDLK_PAGEDOWN: return extended(ctrl ? 0x76 : 0x51);
    case SDLK_INSERT: return extended(0x52);
    case SDLK_DELETE: return extended(0x53);
    default: break;
    }

    if (sym >= SDLK_a && sym <= SDLK_z) {
        const int i = sym - SDLK_a;
        // Alt is tested before Ctrl, so Ctrl+Alt+letter reads as Alt+letter. Ctrl alone gives the
        // control codes 1 to 26, for example 3 for Ctrl+C.
        if (alt) return extended(kLetterScan[i]);
        if (ctrl) return plain(static_cast<uint8_t>(i + 1));
        // Shift undoes Caps Lock for letters, so both together give lower case.
        const bool upper = shift != ((mod & KMOD_CAPS) != 0);
        return character(static_cast<uint8_t>((upper ? 'A' : 'a') + i));
    }
    if (sym >= 0x20 && sym < 0x7F) {
        // No code is queued for these combinations, but kKey still drops any text they bring, so
        // Ctrl+1 doesn't type a '1'.
        if (ctrl || alt) {
            KeyCode none;
            none.kind = KeyCode::kKey;
            return none;
        }
        const char c = static_cast<char>(sym);
        return character(static_cast<uint8_t>(shift ? shifted(c) : c));
    }
    // Keys outside ASCII land here, such as an accented letter with its own key. Their character
    // comes from the text event, which text_input then appends as a new key.
    return {};
}

// The largest whole scale up to 4 at which the window fits the desktop.
int window_scale() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 2;
    // For a 640x400 picture on a 1920x1080 desktop, scale 2 needs 800 of the 1016 usable lines and
    // fits, while scale 3 needs 1200, so the result is 2. A desktop too small even for scale 1
    // still gets 1.
    int scale = 1;
    // Leave room for the title bar and panels.
    while (scale < 4 && TextWindow::kWidth * (scale + 1) <= mode.w &&
           TextWindow::kHeight * (scale + 1) <= mode.h - 64)
        ++scale;
    return scale;
}

} // namespace

TextWindow::TextWindow() : frame_(new uint32_t[kWidth * kHeight]()) {}

TextWindow::~TextWindow() { close(); }

bool TextWindow::open(std::string& why_not) {
    if (window_) return true;
    if (!sdl_video_start(why_not)) return false;
    const int scale = window_scale();
    window_ = SDL_CreateWindow("Lyrovane Setup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) {
        why_not = std::string("no window: ") + SDL_GetError();
        // close() does nothing without a window, so the video start has to be undone here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    // SDL reads this hint when a texture is created, so it must be set before SDL_CreateTexture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0"); // nearest neighbour: sharp cells
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
        SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     kWidth, kHeight);
    }
    // Also catches a missing renderer, since the texture is only created when there is one. The
    // error text is taken before close(), whose SDL calls could replace it.
    if (!texture_) {
        why_not = std::string("no renderer: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_StartTextInput();
    fullscreen_ = false;
    close_requested_ = false;
    // The new texture has no picture yet, so the first present must draw even if the attached
    // screen hasn't changed since an earlier window.
    drawn_any_ = false;
    needs_present_ = true;
    flush_keys();
    return true;
}

void TextWindow::close() {
    if (!window_) return;
    // Children go before their owners: texture, renderer, window. Clearing window_ makes a second
    // call harmless; keys already queued stay readable.
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool TextWindow::seen_by_user() const {
    if (!window_) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // These two SDL drivers create windows that appear on no display.
    return driver != nullptr && SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "offscreen") != 0;
}

void TextWindow::attach(const TextScreen* screen) {
    attached_ = screen;
    // Version numbers of different screens can coincide, so a change of screen forces a redraw.
    // Only the pointer is kept, so the screen must outlive its attachment.
    drawn_any_ = false;
}

void TextWindow::set_blink_phase(int phase) { forced_blink_ = phase < 0 ? -1 : (phase ? 1 : 0); }

bool TextWindow::blink_on() const {
    if (forced_blink_ >= 0) return forced_blink_ == 1;
    // Even half periods show the blinking characters: at 600 ms, 600 / 250 = 2, so they are
    // visible.
    return (SDL_GetTicks() / kBlinkHalfPeriodMs) % 2 == 0;
}

void TextWindow::toggle_fullscreen() {
    if (!window_) return;
    const bool want = !fullscreen_;
    // The flag follows only a successful switch, so after a failure the next toggle tries the same
    // change again.
    if (SDL_SetWindowFullscreen(window_, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = want;
    needs_present_ = true;
}

void TextWindow::draw(const TextScreen& screen, bool blink_shown) {
    for (int row = 1; row <= TextScreen::kRows; ++row) {
        for (int col = 1; col <= TextScreen::kCols; ++col) {
            const TextCell& cell = screen.cell(col, row);
            // Bits 4 to 6 are the background and bit 7 is blink. Attribute 0x9E is yellow on blue,
            // blinking; in the off phase its foreground becomes the background colour, which hides
            // the glyph but keeps the cell filled.
            const uint32_t bg = kPalette[(cell.attr >> 4) & 0x07];
            const bool hidden = (cell.attr & 0x80) && !blink_shown;
            const uint32_t fg = hidden ? bg : kPalette[cell.attr & 0x0F];
            const uint8_t* glyph = kFont8x16[cell.ch];
            uint32_t* out = frame_.get() + (row - 1) * kCellHeight * kWidth + (col - 1) * kCellWidth;
            for (int y = 0; y < kCellHeight; ++y, out += kWidth) {
                const unsigned bits = glyph[y];
                // Bit 7 of a glyph row is its leftmost pixel.
                for (int x = 0; x < kCellWidth; ++x) out[x] = (bits & (0x80u >> x)) ? fg : bg;
            }
        }
    }
    if (screen.cursor_hidden()) return;
    // The shape's scan lines count on an 8-line cell (6-7 is the underline);
    // larger values are taken as lines of our 16.
    int start = screen.cursor_start() & 0x1F;
    int end = screen.cursor_end() & 0x1F;
    if (start > end) return; // the VGA shows no cursor then
    // Each line of the 8-line shape covers two of ours, so 6-7 becomes 12-15. Only the end value
    // picks the scale.
    if (end < 8) {
        start *= 2;
        end = end * 2 + 1;
    }
    if (start >= kCellHeight) return;
    if (end >= kCellHeight) end = kCellHeight - 1;
    const int col = screen.cursor_col();
    const int row = screen.cursor_row();
    // The cursor may stand outside the grid, where the pixel offsets below would leave the cell
    // area.
    if (col < 1 || col > TextScreen::kCols || row < 1 || row > TextScreen::kRows) return;
    const uint32_t colour = kPalette[screen.cell(col, row).attr & 0x0F];
    for (int y = start; y <= end; ++y) {
        uint32_t* out = frame_.get() + ((row - 1) * kCellHeight + y) * kWidth + (col - 1) * kCellWidth;
        for (int x = 0; x < kCellWidth; ++x) out[x] = colour;
    }
}

void TextWindow::present() {
    if (!window_) return;
    if (attached_) {
        const bool blink = blink_on();
        // The blink phase counts as a change too, so an untouched screen is still redrawn twice
        // per blink period.
        if (!drawn_any_ || attached_->version() != drawn_version_ || blink != drawn_blink_) {
            draw(*attached_, blink);
            drawn_any_ = true;
            drawn_version_ = attached_->version();
            drawn_blink_ = blink;
            SDL_UpdateTexture(texture_, nullptr, frame_.get(), kWidth * static_cast<int>(sizeof(uint32_t)));
            needs_present_ = true;
        }
    }
    // Window events set this flag without a redraw, so an exposed or resized window gets the
    // existing texture again.
    if (!needs_present_) return;
    needs_present_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool TextWindow::push(const uint8_t* codes, int n) {
    // All or nothing: a two-byte key is never split, since a lone 0 would make the reader take the
    // next key for a scan code.
    if (key_count_ + n > kKeyBuffer) return false;
    for (int i = 0; i < n; ++i) keys_[(key_head_ + key_count_++) % kKeyBuffer] = codes[i];
    return true;
}

uint8_t TextWindow::pop() {
    // Once the character has been read, late text must not overwrite a slot that may hold another
    // key. The caller makes sure that the buffer isn't empty.
    if (text_slot_ == key_head_) text_slot_ = -1;
    const uint8_t code = keys_[key_head_];
    key_head_ = (key_head_ + 1) % kKeyBuffer;
    --key_count_;
    return code;
}

void TextWindow::flush_keys() {
    key_head_ = 0;
    key_count_ = 0;
    text_slot_ = -1;
    swallow_text_ = false;
}

void TextWindow::key_down(const SDL_Event& event) {
    const SDL_Keysym& ks = event.key.keysym;
    const KeyCode k = map_key(ks.scancode, ks.sym, ks.mod);
    text_slot_ = -1;
    swallow_text_ = false;
    switch (k.kind) {
    case KeyCode::kNone: return;
    case KeyCode::kFullscreen:
        swallow_text_ = true;
        toggle_fullscreen();
        return;
    case KeyCode::kKey:
        swallow_text_ = true;
        if (k.n > 0) push(k.codes, k.n);
        return;
    case KeyCode::kChar:
        // The slot of the byte just queued is remembered so that text_input can correct it in
        // place, even when it wraps round the ring's end.
        if (push(k.codes, k.n))
            text_slot_ = (key_head_ + key_count_ - 1) % kKeyBuffer;
        else
            swallow_text_ = true; // buffer full: its text is lost with it
        return;
    }
}

void TextWindow::text_input(const char* utf8) {
    // The link to the key press is used up by one text event; a second one is queued as characters
    // of its own.
    const int slot = text_slot_;
    const bool swallow = swallow_text_;
    text_slot_ = -1;
    swallow_text_ = false;
    bool first = true;
    for (char32_t cp = next_code_point(utf8); cp != 0; cp = next_code_point(utf8)) {
        uint8_t ch = 0;
        const bool known = unicode_to_cp437(cp, ch);
        // On a German layout, Shift+2 is first queued as the US guess '@' and then replaced here
        // by '"'. Further characters of the same text are appended, and those code page 437 lacks
        // are dropped.
        if (first && slot >= 0) {
            // The press's own text; a character 437 lacks keeps the key's.
            if (known) keys_[slot] = ch;
        } else if (!(first && swallow) && known) {
            push(&ch, 1);
        }
        first = false;
    }
}

void TextWindow::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: {
        // Closing the window reads as Esc, so the program ends its own way.
        const uint8_t esc = 0x1B;
        close_requested_ = true;
        text_slot_ = -1;
        push(&esc, 1);
        return;
    }
    case SDL_KEYDOWN: key_down(event); return;
    case SDL_TEXTINPUT: text_input(event.text.text); return;
    // Returns without clearing the text state, so composition in progress doesn't break the link
    // to the key press.
    case SDL_TEXTEDITING: return;
    case SDL_WINDOWEVENT:
        needs_present_ = true;
        break;
    default: break;
    }
    // Text belongs to the key press just before it.
    text_slot_ = -1;
    swallow_text_ = false;
}

void TextWindow::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

bool TextWindow::key_waiting() {
    // Keys queued before the window closed can still be read.
    if (!window_) return key_count_ > 0;
    pump();
    present();
    return key_count_ > 0;
}

uint8_t TextWindow::read_key() {
    if (window_) pump();
    while (key_count_ == 0) {
        // Checked only when the queue is empty, so keys already typed are delivered before the
        // Esc.
        if (!window_ || quit_signal() != 0) return 0x1B;
        present();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kWaitMs)) {
            handle(event);
            // Takes in the text event that may be queued behind a key press, so the character is
            // corrected before pop() hands it out.
            pump();
        }
    }
    return pop();
}

} // namespace lyrovane
