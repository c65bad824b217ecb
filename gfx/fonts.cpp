// Proportional fonts and the one-line text input.
#include "gfx/gfx.h"
#include "base/bytes.h"

#include <algorithm>

namespace lyrovane::gfx {

namespace {

// Compared with the glyph's own code, before the text colour is added.
constexpr uint8_t kTransparent = 0xFE;
// The cursor is animated by counting its character code down from 0xFF to 0xF8; reaching 0xF7
// starts it again at 0xFF.
constexpr uint8_t kCursorFirst = 0xFF;
constexpr uint8_t kCursorPast = 0xF7;

} // namespace

// The font begins with a two-byte offset for each character code. The offset leads to a width
// byte, a height byte and then width * height pixel codes, stored column by column. Offset 0 marks
// a missing glyph.
Bytes Gfx::glyph(uint8_t c) const
{
    const size_t at = 2u * c;
    if (at + 1 >= font.size())
        return {};
    const size_t off = le16(&font[at]);
    if (off == 0 || off + 2 > font.size())
        return {};
    const size_t bytes = 2u + static_cast<size_t>(font[off]) * font[off + 1];
    if (off + bytes > font.size())
        return {};
    return font.subspan(off, bytes);
}

void Gfx::INITFONT(Bytes f)
{
    // Only the span is kept, so the font data must outlive its use here.
    font = f;
    // The width byte of the "a" glyph, read where its offset points.
    const size_t off = f.size() > 0xC3 ? (f[0xC2] | (f[0xC3] << 8)) : 0;
    // This width is the advance for characters that have no glyph, in print and FONTLENGTH alike.
    space_width = off < f.size() ? f[off] : 0;
}

// Draws on the draw page, column by column. LEFTLINE and RIGHTLINE cut the text, but at top and
// bottom only the page edges do; TOPLINE and BOTTOMLINE are not consulted.
void Gfx::print(const char* text, int x, int y, uint8_t colour)
{
    uint8_t* page = draw_page();
    for (; *text; ++text) {
        const Bytes g = glyph(static_cast<uint8_t>(*text));
        if (g.empty()) {
            x += space_width;
            continue;
        }
        const int w = g[0];
        const int h = g[1];
        const uint8_t* codes = g.data() + 2;
        // The step to the next column sits in the loop header, so columns skipped on the left
        // still move codes on.
        for (int col = 0; col < w; ++col, ++x, codes += h) {
            if (x >= RIGHTLINE)
                return;
            if (x < LEFTLINE || x < 0 || x >= kVgaWidth)
                continue;
            for (int row = 0; row < h; ++row) {
                const uint8_t c = codes[row];
                const int yy = y + row;
                // The sum wraps at 256: code 1 with colour 18 draws 19.
                if (c != kTransparent && yy >= 0 && yy < kVgaHeight)
                    page[yy * kVgaWidth + x] = static_cast<uint8_t>(c + colour);
            }
        }
        // One blank column after each glyph; FONTLENGTH counts it too.
        ++x;
    }
}

void Gfx::FONTPRINT(const char* text, int16_t x, int16_t y)
{
    print(text, x, y, 0);
}

void Gfx::CFONTPRINT(const char* text, int16_t x, int16_t y, int colour)
{
    print(text, x, y, static_cast<uint8_t>(colour));
}

int16_t Gfx::FONTLENGTH(const char* text) const
{
    int length = 0;
    for (; *text; ++text) {
        const Bytes g = glyph(static_cast<uint8_t>(*text));
        length += g.empty() ? space_width : g[0] + 1;
    }
    // Drops the gap after the last glyph: widths 5 and 6 give 6 + 7 - 1 = 12. Empty text gives -1.
    return static_cast<int16_t>(length - 1);
}

void Gfx::INITFONTINPUT(std::span<uint8_t> buffer, int16_t x, int16_t y, uint16_t maxlen, int colour)
{
    input.buffer = buffer;
    input.x = x;
    input.y = y;
    input.colour = static_cast<uint8_t>(colour);
    if (buffer.size() < 2) {
        // No room even for the cursor: nothing to edit.
        input.maxlen = 0;
        input.length = kInputFinished;
        return;
    }
    // Two bytes are held back for the cursor code and the closing zero.
    input.maxlen = static_cast<uint16_t>(std::min<size_t>(maxlen, buffer.size() - 2));
    input.length = 0;
    buffer[0] = kCursorFirst;
    buffer[1] = 0;
}

// One step of the input, to be called once per frame. It draws the text as the last call left it,
// then handles at most one key, so a typed character appears on the next call. Returns the key, 0
// for none, or -1 once the input has finished.
int16_t Gfx::FONTINPUT()
{
    if (input.length == kInputFinished)
        return -1;
    uint8_t* buf = input.buffer.data();
    print(reinterpret_cast<const char*>(buf), input.x, input.y, input.colour);

    int key = 0;
    bool ignored = false;
    if (keys_ && keys_->key_waiting()) {
        key = keys_->read_key();
        // A zero announces an extended key whose scan code follows. Left arrow (0x4B) acts as
        // backspace; other extended keys leave the text alone.
        if (key == 0) {
            key = keys_->read_key();
            if (key == 0x4B)
                key = 8;
            else
                ignored = true;
        }
    }
    uint16_t& len = input.length;
    if (!ignored) {
        if (key == 8) {
            if (len > 0) {
                // The cursor code always sits at buf[len], just after the text. Backspace moves it
                // over the last character.
                buf[len - 1] = buf[len];
                buf[len] = 0;
                --len;
            }
        } else if (key != 0 && key != 13 && key != 27 && len < input.maxlen) {
            // Move the cursor code up before the key overwrites it. As len is below maxlen, len +
            // 2 is still inside the buffer.
            buf[len + 1] = buf[len];
            buf[len] = static_cast<uint8_t>(key);
            buf[len + 2] = 0;
            ++len;
        }
    }
    uint8_t cursor = static_cast<uint8_t>(buf[len] - 1);
    if (cursor == kCursorPast)
        cursor = kCursorFirst;
    buf[len] = cursor;
    // Enter and Escape both put the closing zero over the cursor, leaving plain text in the
    // buffer; the returned key tells them apart. The ignored test keeps a scan code of 13 or 27
    // from ending the input.
    if (!ignored && (key == 13 || key == 27)) {
        buf[len] = 0;
        len = kInputFinished;
    }
    return static_cast<int16_t>(key);
}

} // namespace lyrovane::gfx
