/*
 * Draws an 80x25 text screen into a 640x400 ARGB frame in memory and shows that frame through an
 * SDL texture in a window. The constructor makes the window object the keyboard's pump, so key
 * calls go to the keyboard, while pump and wait_events feed it SDL events and then present.
 * Presenting has two gates: the cells are redrawn when the screen's version or the blink phase
 * changed, and the texture is copied to the window when it was redrawn or a window event asked for
 * it. open has to succeed before any of this shows; attach may come before or after it.
 */
#include "host/platform/text_window.h"

#include "base/clock.h"
#include "base/cp437.h"
#include "host/platform/private/sdl_keys.h"
#include "host/platform/private/sdl_video.h"
#include "host/process/quit_signal.h"

#include <SDL.h>

namespace lyrovane {

namespace {

#include "host/devices/font8x16.inc"

// Indexed by the colour numbers of a cell's attribute, with alpha always full. Attribute 0x1F
// takes background 1 (0xFF0000AA, blue) and foreground 15 (white).
constexpr uint32_t kPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Half a blink period: about 2 Hz, as the VGA blinks.
constexpr uint32_t kBlinkHalfPeriodMs = 250;

int window_scale()
{
    return SdlWindow::fitting_scale(TextWindow::kWidth, TextWindow::kHeight, 4);
}

} // namespace

TextWindow::TextWindow() : window_(std::make_unique<SdlWindow>()), frame_(new uint32_t[kWidth * kHeight]())
{
    keyboard_.set_pump(this);
}

TextWindow::~TextWindow()
{
    close();
}

bool TextWindow::open(std::string& why_not)
{
    if (window_->is_open())
        return true;
    // SDL reads this hint when a texture is created, so it has to be set before SDL_CreateTexture
    // below.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0"); // nearest neighbour: sharp cells
    if (!window_->open("Lyrovane Setup", kWidth, kHeight, &window_scale, why_not))
        return false;
    renderer_ = window_->renderer();
    SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (!texture_) {
        // The error text is copied before close(), whose own SDL calls could replace it.
        why_not = std::string("no renderer: ") + SDL_GetError();
        close();
        return false;
    }
    keyboard_.take_close_request();
    // A new texture holds nothing useful yet, so the next present must draw even if the attached
    // screen has not changed.
    drawn_any_ = false;
    needs_present_ = true;
    flush_keys();
    return true;
}

void TextWindow::close()
{
    if (!window_->is_open())
        return;
    // The texture belongs to the window's renderer, so it is destroyed while that renderer still
    // exists.
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_->close();
}

bool TextWindow::is_open() const
{
    return window_->is_open();
}

bool TextWindow::seen_by_user() const
{
    return window_->is_open() && sdl_video_seen_by_user();
}

bool TextWindow::fullscreen() const
{
    return window_->fullscreen();
}

void TextWindow::attach(const TextScreen* screen)
{
    // The pointer is kept, not owned: the screen must live until another one, or null, is
    // attached. Versions of two screens may be equal, hence the forced redraw.
    attached_ = screen;
    drawn_any_ = false;
}

void TextWindow::set_blink_phase(int phase)
{
    forced_blink_ = phase < 0 ? -1 : (phase ? 1 : 0);
}

bool TextWindow::blink_on() const
{
    if (forced_blink_ >= 0)
        return forced_blink_ == 1;
    // Even half periods show the characters, odd ones hide them: 1300 ms / 250 is 5, so hidden.
    return (monotonic_ms() / kBlinkHalfPeriodMs) % 2 == 0;
}

void TextWindow::toggle_fullscreen()
{
    if (!window_->is_open())
        return;
    window_->toggle_fullscreen();
    needs_present_ = true;
}

void TextWindow::draw(const TextScreen& screen, bool blink_shown)
{
    for (int row = 1; row <= TextScreen::kRows; ++row) {
        for (int col = 1; col <= TextScreen::kCols; ++col) {
            const TextCell& cell = screen.cell(col, row);
            const uint32_t bg = kPalette[(cell.attr >> 4) & 0x07];
            // Attribute bit 7 means blink, which leaves three bits for the background. A hidden
            // character is painted in its background colour, so the cell itself stays.
            const bool hidden = (cell.attr & 0x80) && !blink_shown;
            const uint32_t fg = hidden ? bg : kPalette[cell.attr & 0x0F];
            const uint8_t* glyph = kFont8x16[cell.ch];
            // Cells count from 1: column 2, row 2 starts at 1 * 16 * 640 + 8 = 10248.
            uint32_t* out = frame_.get() + (row - 1) * kCellHeight * kWidth + (col - 1) * kCellWidth;
            for (int y = 0; y < kCellHeight; ++y, out += kWidth) {
                const unsigned bits = glyph[y];
                for (int x = 0; x < kCellWidth; ++x)
                    out[x] = (bits & (0x80u >> x)) ? fg : bg;
            }
        }
    }
    if (screen.cursor_hidden())
        return;
    // The shape's scan lines count on an 8-line cell (6-7 is the underline);
    // larger values are taken as lines of our 16.
    int start = screen.cursor_start() & 0x1F;
    int end = screen.cursor_end() & 0x1F;
    if (start > end)
        return; // the VGA shows no cursor then
    if (end < 8) {
        start *= 2;
        end = end * 2 + 1;
    }
    if (start >= kCellHeight)
        return;
    if (end >= kCellHeight)
        end = kCellHeight - 1;
    const int col = screen.cursor_col();
    const int row = screen.cursor_row();
    if (col < 1 || col > TextScreen::kCols || row < 1 || row > TextScreen::kRows)
        return;
    const uint32_t colour = kPalette[screen.cell(col, row).attr & 0x0F];
    for (int y = start; y <= end; ++y) {
        uint32_t* out = frame_.get() + ((row - 1) * kCellHeight + y) * kWidth + (col - 1) * kCellWidth;
        for (int x = 0; x < kCellWidth; ++x)
            out[x] = colour;
    }
}

void TextWindow::present()
{
    if (!window_->is_open())
        return;
    if (attached_) {
        const bool blink = blink_on();
        if (!drawn_any_ || attached_->version() != drawn_version_ || blink != drawn_blink_) {
            draw(*attached_, blink);
            drawn_any_ = true;
            drawn_version_ = attached_->version();
            drawn_blink_ = blink;
            SDL_UpdateTexture(texture_, nullptr, frame_.get(), kWidth * static_cast<int>(sizeof(uint32_t)));
            needs_present_ = true;
        }
    }
    if (!needs_present_)
        return;
    needs_present_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void TextWindow::flush_keys()
{
    keyboard_.flush();
}

void TextWindow::handle(const SDL_Event& event)
{
    if (feed_keyboard(keyboard_, event) == KeyEvent::fullscreen)
        toggle_fullscreen();
    switch (event.type) {
    case SDL_QUIT:
        // Closing the window reads as Esc, so the program ends its own way.
        keyboard_.request_close();
        keyboard_.put_key(0x1B);
        break;
    // The cells are unchanged, but an uncovered or resized window needs the frame copied again.
    case SDL_WINDOWEVENT: needs_present_ = true; break;
    default: break;
    }
}

void TextWindow::pump()
{
    if (!window_->is_open())
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
    present();
}

bool TextWindow::wait_events(int ms)
{
    if (!window_->is_open() || quit_signal() != 0)
        return false;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms))
        handle(event);
    // Runs after a timeout too, so blinking goes on while nobody types.
    pump();
    return true;
}

bool TextWindow::key_waiting()
{
    return keyboard_.key_waiting();
}

uint8_t TextWindow::read_key()
{
    return keyboard_.read_key();
}

} // namespace lyrovane
