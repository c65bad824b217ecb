/*
 * Scales a 320x200 picture to an output of another size in two passes, first across and then down.
 * Both passes read tables that give, for each output column or row, two source neighbours and a
 * blend weight. The tables are rebuilt only when the size or mode changes, and picture_rect
 * decides the area they cover. Pixels outside that area become opaque black.
 */
#include "host/platform/frame_scaler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lyrovane {

namespace {

constexpr int kW = 320, kH = 200, kAspectH = 240;

// Blends a and b with wb/256 of b, rounded to nearest. Red and blue share one multiplication: a
// channel reaches at most 255 * 256 + 128 = 65408, which fits its 16 bits, so nothing carries into
// the neighbour.
uint32_t mix(uint32_t a, uint32_t b, uint32_t wb)
{
    if (wb == 0 || a == b)
        return a;
    const uint32_t wa = 256 - wb;
    const uint32_t rb = ((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8 & 0xFF00FFu;
    const uint32_t g = ((a & 0x00FF00u) * wa + (b & 0x00FF00u) * wb + 0x008000u) >> 8 & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

} // namespace

ScaleMode scale_mode_from_env()
{
    const char* s = std::getenv("LYROVANE_SCALE_MODE");
    // An empty value counts as unset, so it brings no warning.
    if (!s || !*s || !std::strcmp(s, "sharp"))
        return ScaleMode::sharp;
    if (!std::strcmp(s, "nearest"))
        return ScaleMode::nearest;
    if (!std::strcmp(s, "integer"))
        return ScaleMode::integer;
    static bool warned = false;
    if (!warned)
        std::fprintf(stderr, "LYROVANE_SCALE_MODE=%s: not sharp, nearest or integer; using sharp\n", s);
    warned = true;
    return ScaleMode::sharp;
}

PictureRect picture_rect(int w, int h, ScaleMode mode)
{
    PictureRect r;
    if (w <= 0 || h <= 0)
        return r;
    // For 1280x720, integer takes k = min(4, 3) = 3, so 960x600 at (160, 60). The other modes
    // compare 1280 * 240 with 720 * 320, find the output too wide, and get 960x720 at (160, 0).
    if (mode == ScaleMode::integer) {
        const int k = std::max(1, std::min(w / kW, h / kH));
        r.w = kW * k;
        r.h = kH * k;
    } else if (w * kAspectH > h * kW) {
        r.h = h;
        r.w = std::max(1, h * kW / kAspectH);
    } else {
        r.w = w;
        r.h = std::max(1, w * kAspectH / kW);
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

void FrameScaler::prepare(int w, int h, ScaleMode mode)
{
    if (w == w_ && h == h_ && mode == mode_)
        return;
    w_ = w;
    h_ = h;
    mode_ = mode;
    rect_ = picture_rect(w, h, mode);
    // The whole multiple of the sharp scale: the largest that fits both ways.
    const int k = std::max(1, std::min(rect_.w / kW, rect_.h / kH));
    auto taps = [&](std::vector<Tap>& out, int n, int size) {
        out.resize(size_t(size));
        for (int i = 0; i < size; ++i) {
            Tap t{};
            if (mode == ScaleMode::sharp) {
                // Centre of output pixel i in the k-times picture, in 1/256.
                const int64_t big = int64_t(n) * k;
                // With 720 rows, k is 3 and big is 600. Row 3 gives u = 746 - 128 = 618, so lo = 2
                // and hi = 3, which are source rows 0 and 1, and b weighs 618 & 255 = 106.
                const int64_t u = ((2 * int64_t(i) + 1) * big * 256) / (2 * int64_t(size)) - 128;
                const int64_t lo = std::clamp<int64_t>(u >> 8, 0, big - 1);
                const int64_t hi = std::min<int64_t>(lo + 1, big - 1);
                t.a = uint16_t(lo / k);
                t.b = uint16_t(hi / k);
                // Ahead of the first centre there is nothing to blend with; the low bits of a
                // negative u would wrongly pull in b.
                t.wb = u < 0 ? 0 : uint16_t(u & 255);
                if (t.a == t.b)
                    t.wb = 0;
            } else {
                t.a = t.b = uint16_t(std::min<int64_t>(int64_t(i) * n / size, n - 1));
            }
            out[size_t(i)] = t;
        }
    };
    taps(xs_, kW, rect_.w);
    taps(ys_, kH, rect_.h);
    rows_.resize(size_t(kH) * size_t(rect_.w));
}

void FrameScaler::scale(const uint32_t* src, uint32_t* dst, int w, int h, int pitch, ScaleMode mode)
{
    if (w <= 0 || h <= 0)
        return;
    prepare(w, h, mode);
    const PictureRect r = rect_;
    // Across first: every source row once.
    for (int y = 0; y < kH; ++y) {
        const uint32_t* s = src + size_t(y) * kW;
        uint32_t* o = rows_.data() + size_t(y) * size_t(r.w);
        for (int x = 0; x < r.w; ++x) {
            const Tap& t = xs_[size_t(x)];
            o[x] = mix(s[t.a], s[t.b], t.wb);
        }
    }
    for (int y = 0; y < h; ++y) {
        uint32_t* o = dst + size_t(y) * size_t(pitch);
        const int py = y - r.y;
        if (py < 0 || py >= r.h) {
            std::fill(o, o + w, 0xFF000000u);
            continue;
        }
        std::fill(o, o + r.x, 0xFF000000u);
        std::fill(o + r.x + r.w, o + w, 0xFF000000u);
        const Tap& t = ys_[size_t(py)];
        const uint32_t* a = rows_.data() + size_t(t.a) * size_t(r.w);
        const uint32_t* b = rows_.data() + size_t(t.b) * size_t(r.w);
        uint32_t* p = o + r.x;
        // Weight 0, as wherever both taps name the same source row, needs only a copy.
        if (t.wb == 0)
            std::memcpy(p, a, size_t(r.w) * sizeof(uint32_t));
        else
            for (int x = 0; x < r.w; ++x)
                p[x] = mix(a[x], b[x], t.wb);
    }
}

} // namespace lyrovane
