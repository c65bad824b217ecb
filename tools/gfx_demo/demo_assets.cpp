#include "tools/gfx_demo/demo_assets.h"

#include "gfx/gfx.h"
#include "gfx/text_font.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/bytes.h"

namespace lyrovane::demo {

namespace {
constexpr uint8_t kClear = 0xFE;
} // namespace

std::vector<uint8_t> make_font()
{
    return gfx::make_text_font(0x21, 0x7E);
}

std::vector<uint8_t> make_sprite()
{
    // A ball in the red ramp with a white rim on a transparent square; long
    // stretches of one code are stored as runs, as the pictures are.
    std::vector<uint8_t> out;
    for (int x = 0; x < kSpriteWidth; ++x) {
        std::vector<uint8_t> col;
        for (int y = 0; y < 16; ++y) {
            const double dx = x - 7.5, dy = y - 7.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            uint8_t c = kClear;
            if (d < 6.5)
                c = static_cast<uint8_t>(36 + std::clamp(int(14 - 2 * std::hypot(dx + 2, dy + 2)), 0, 17));
            else if (d < 7.9)
                c = 255;
            col.push_back(c);
        }
        while (!col.empty() && col.back() == kClear)
            col.pop_back(); // columns end at their last pixel
        std::vector<uint8_t> rec(1, 0);
        for (size_t i = 0; i < col.size();) {
            size_t j = i;
            while (j < col.size() && col[j] == col[i])
                ++j;
            if (j - i >= 4 || col[i] == 255) {
                rec.insert(rec.end(), {0xFF, col[i], static_cast<uint8_t>(j - i)});
            } else {
                rec.insert(rec.end(), col.begin() + static_cast<long>(i), col.begin() + static_cast<long>(j));
            }
            i = j;
        }
        rec[0] = static_cast<uint8_t>(rec.size());
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

std::vector<uint8_t> make_cube()
{
    // Corners at (+-30, +-30, +-30) as screen x, screen y and depth.
    std::array<std::array<int, 3>, 8> v;
    for (int i = 0; i < 8; ++i)
        v[i] = {i & 1 ? 30 : -30, i & 2 ? 30 : -30, i & 4 ? 30 : -30};
    // Six sides of two triangles each, a colour ramp per side.
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const uint8_t colours[6] = {36, 54, 72, 90, 108, 18};
    const int faces = 12;
    const size_t face_at = 17 + 16 * 8, order_at = face_at + 8 * faces;
    std::vector<uint8_t> rec(order_at + 8 * faces, 0);
    auto w16 = [&](size_t at, int x) { lyrovane::put_le16(&rec[at], static_cast<uint16_t>(x)); };
    rec[0] = faces;
    rec[1] = 8;
    w16(2, 512);
    w16(4, static_cast<int>(face_at));
    w16(6, static_cast<int>(order_at));
    const double turn = 256 / (2 * 3.14159265358979);
    for (int i = 0; i < 8; ++i) {
        const size_t at = 17 + 16 * static_cast<size_t>(i);
        w16(at, v[i][0]);
        w16(at + 2, v[i][1]);
        w16(at + 4, v[i][2]);
        // The turns read sin for the screen x offset and cos for y.
        w16(at + 6, static_cast<int>(std::lround(std::atan2(v[i][0], v[i][1]) * turn + 256)) & 0xFF);
        w16(at + 8, static_cast<int>(std::lround(std::hypot(v[i][0], v[i][1]))));
    }
    for (int s = 0; s < 6; ++s)
        for (int t = 0; t < 2; ++t) {
            uint8_t* f = &rec[face_at + 8 * (2 * s + t)];
            f[0] = 1;
            f[1] = colours[s];
            f[2] = 0;
            f[3] = 0;
            f[5] = static_cast<uint8_t>(sides[s][0]);
            f[6] = static_cast<uint8_t>(sides[s][1 + t]);
            f[7] = static_cast<uint8_t>(sides[s][2 + t]);
        }
    // List j is drawn when bounding corner 7 - j is the deepest: the sides
    // farthest from that corner first, so the near ones cover them.
    for (int j = 0; j < 8; ++j) {
        const gfx::CubeCorner& c = gfx::kBoundingCube[7 - j];
        const double a = c.angle / turn;
        const double cx = c.radius * std::sin(a), cy = c.radius * std::cos(a), cz = c.z;
        std::array<int, faces> order;
        std::array<double, faces> dist;
        for (int f = 0; f < faces; ++f) {
            const int* s = sides[f / 2];
            double mx = 0, my = 0, mz = 0;
            for (int k = 0; k < 4; ++k) {
                mx += v[s[k]][0] / 4.0;
                my += v[s[k]][1] / 4.0;
                mz += v[s[k]][2] / 4.0;
            }
            dist[f] = std::hypot(mx - cx, my - cy, mz - cz);
            order[f] = f;
        }
        std::stable_sort(order.begin(), order.end(), [&](int a1, int b1) { return dist[a1] > dist[b1]; });
        for (int k = 0; k < faces; ++k)
            rec[order_at + faces * j + k] = static_cast<uint8_t>(order[k]);
    }
    return rec;
}

} // namespace lyrovane::demo
