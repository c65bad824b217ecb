// Pixels, lines and the two bitmap formats.
#include "gfx/gfx.h"
#include "base/bytes.h"

#include <algorithm>

namespace lyrovane::gfx {

namespace {

// Both bitmap formats share these codes: this one leaves the pixel beneath as it is but still
// moves the position on, while kRun is followed by a colour and a count.
constexpr uint8_t kTransparent = 0xFE;
constexpr uint8_t kRun = 0xFF;

// Tests against the whole page, not the LEFTLINE to BOTTOMLINE limits, so single pixels may land
// outside those.
bool on_page(int x, int y)
{
    return x >= 0 && x < kVgaWidth && y >= 0 && y < kVgaHeight;
}

} // namespace

void Gfx::PUTPIXXY(int16_t x, int16_t y, int colour)
{
    if (on_page(x, y))
        draw_page()[y * kVgaWidth + x] = static_cast<uint8_t>(colour);
}

void Gfx::PUTPIXXYV(int16_t x, int16_t y, int colour)
{
    // PUTPIXXY writes to draw_page(), so the swaps must stay paired or later drawing would go to
    // the other page.
    swap_pages();
    PUTPIXXY(x, y, colour);
    swap_pages();
}

// Off the page the result is 0, the same as for a pixel of colour 0.
uint16_t Gfx::GETPIXXY(int16_t x, int16_t y)
{
    return on_page(x, y) ? draw_page()[y * kVgaWidth + x] : 0;
}

void Gfx::VLINE(int16_t x, int16_t y, int16_t length, int colour)
{
    if (x < 0 || x >= kVgaWidth)
        return;
    const int top = std::max<int>(y, 0);
    const int end = std::min<int>(y + length, kVgaHeight);
    uint8_t* p = draw_page() + x;
    for (int r = top; r < end; ++r)
        p[r * kVgaWidth] = static_cast<uint8_t>(colour);
}

void Gfx::HLINE(int16_t x, int16_t y, int16_t length, int colour)
{
    if (y < 0 || y >= kVgaHeight)
        return;
    // The four plane passes together cover x .. x + length - 1, cut at RIGHTLINE.
    const int left = std::max<int>(x, 0);
    const int end = std::min({x + static_cast<int>(length), static_cast<int>(RIGHTLINE), kVgaWidth});
    // Also catches a zero or negative length; std::fill must not get an end before its start.
    if (end <= left)
        return;
    std::fill(draw_page() + y * kVgaWidth + left, draw_page() + y * kVgaWidth + end, static_cast<uint8_t>(colour));
}

// Each record in columns holds one source column, top to bottom, and starts with its own length,
// that byte included. Scale is in 256ths, and x, y is the centre: width 33 at scale 512 gives
// spread 16384 and half 32. The same half places the top, so height is taken to equal width.
void Gfx::BITMAP(Bytes columns, int16_t x, int16_t y, uint16_t scale, int16_t width)
{
    if (width < 1)
        return;
    const uint32_t spread = static_cast<uint32_t>(width - 1) * scale;
    const int half = static_cast<uint16_t>(spread >> 8) >> 1;
    const int top = y - half;
    if (top >= BOTTOMLINE)
        return;
    const int row_end = std::min<int>(BOTTOMLINE, kVgaHeight);
    const int row_begin = std::max<int>(TOPLINE, 0);
    uint8_t* page = draw_page();
    const size_t size = columns.size();

    // Draws the record at pos in output column xc; false when xc has reached
    // RIGHTLINE, which ends the bitmap.
    auto draw_column = [&](size_t pos, int xc) {
        if (xc >= RIGHTLINE)
            return false;
        // A column left of the limits is skipped but returns true, since later ones may still be
        // visible.
        if (xc < LEFTLINE || xc < 0 || xc >= kVgaWidth || pos >= size)
            return true;
        const size_t end = std::min<size_t>(pos + columns[pos], size);
        uint8_t* col = page + xc;
        int r = top;
        uint32_t v = 0;
        // Carries the fraction in v from pixel to pixel: at scale 384 successive pixels cover 1,
        // 2, 1, 2 rows, at 128 they cover 0, 1, 0, 1.
        auto step = [&](uint8_t c) {
            v += scale;
            int cover = static_cast<int>(v >> 8);
            v &= 0xFF;
            if (c == kTransparent) {
                r += cover;
                return;
            }
            for (; cover > 0; --cover, ++r)
                if (r >= row_begin && r < row_end)
                    col[r * kVgaWidth] = c;
        };
        for (size_t i = pos + 1; i < end && r < row_end;) {
            const uint8_t c = columns[i];
            if (c != kRun) {
                step(c);
                ++i;
                continue;
            }
            if (i + 2 >= end)
                break; // a run cut off by the record's end
            const uint8_t k = columns[i + 1];
            // Runs go through step one pixel at a time so that rounding matches unpacked pixels.
            for (int n = columns[i + 2]; n > 0 && r < row_end; --n)
                step(k);
            i += 3;
        }
        return true;
    };

    size_t pos = 0;
    int source = 0;
    int xc = top - y + x; // x - half
    // The same stepping across: at 512 each record is drawn twice, at 128 records 0, 2, 4 are
    // drawn and those between are passed over.
    uint32_t acc = scale;
    if (!draw_column(pos, xc))
        return;
    for (;;) {
        const uint32_t n = acc >> 8;
        if (n >= 2) {
            acc -= 256;
            if (!draw_column(pos, ++xc))
                return;
            continue;
        }
        if (source == width - 1)
            return;
        // The next record; the data ends the bitmap if it holds no more.
        if (pos >= size)
            return;
        // A zero length could never lead to another record, so it counts as the end of the data.
        pos += columns[pos] ? columns[pos] : size;
        if (pos >= size)
            return;
        ++source;
        if (n == 1) {
            acc = acc - 256 + scale;
            if (!draw_column(pos, ++xc))
                return;
        } else {
            acc += scale;
        }
    }
}

// Four little-endian lengths, then four streams back to back, one per plane. Plane p holds every
// fourth pixel, 80 to a row: position 81 in plane 2 is row 1, x 6.
void Gfx::BITMAPFS(Bytes bitmap, int16_t y)
{
    if (bitmap.size() < 8)
        return;
    constexpr int kPlaneBytes = kVgaPageBytes / 4;
    uint8_t* page = draw_page();
    size_t stream = 8;
    for (int p = 0; p < 4; ++p) {
        const size_t length = le16(&bitmap[2 * p]);
        const size_t end = std::min(stream + length, bitmap.size());
        // A negative y starts before the page; put drops those pixels but keeps counting.
        long pos = 80L * y;
        auto put = [&](uint8_t c) {
            if (pos >= 0 && pos < kPlaneBytes)
                page[(pos / 80) * kVgaWidth + (pos % 80) * 4 + p] = c;
            ++pos;
        };
        for (size_t i = stream; i < end;) {
            const uint8_t c = bitmap[i];
            if (c == kRun) {
                if (i + 2 >= end)
                    break; // a stream does not end inside a run
                const uint8_t k = bitmap[i + 1];
                const int n = bitmap[i + 2];
                if (k == kTransparent)
                    pos += n;
                else
                    for (int j = 0; j < n; ++j)
                        put(k);
                i += 3;
            } else {
                if (c == kTransparent)
                    ++pos;
                else
                    put(c);
                ++i;
            }
        }
        // Advances by the stated length, even if decoding stopped early at a cut-off run, so the
        // next plane starts in the right place.
        stream += length;
        if (stream >= bitmap.size())
            return;
    }
}

} // namespace lyrovane::gfx
