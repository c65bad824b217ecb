// Lines, filled triangles and trapezoids, discs, the horizon and 3-D objects,
// all drawn as vertical spans.
#include "gfx/gfx.h"
#include "base/bytes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace lyrovane::gfx {

namespace {

struct Point {
    int x, y;
};

// 16-bit words of a 3-D object record; out of the record reads 0 and writes
// go nowhere.
uint16_t rd16(std::span<uint8_t> rec, size_t at)
{
    return at + 1 < rec.size() ? le16(&rec[at]) : 0;
}
void wr16(std::span<uint8_t> rec, size_t at, int v)
{
    if (at + 1 >= rec.size())
        return;
    put_le16(&rec[at], static_cast<uint16_t>(v));
}

// (rho * table[angle]) >> 8, kept to 16 bits.
int16_t polar(int rho, const int16_t* table, int angle)
{
    return static_cast<int16_t>((rho * table[angle & 0xFF]) >> 8);
}

// Turns the pair (u, v) by angle p.
void turn(int16_t& u, int16_t& v, int p)
{
    const Tables& t = tables();
    const uint32_t sum = static_cast<uint32_t>(u * u) + static_cast<uint32_t>(v * v);
    const int rho = table_sqrt(static_cast<uint16_t>(sum));
    const int theta = (pair_angle(u, v, static_cast<uint16_t>(rho)) - p) & 0xFF;
    u = polar(rho, t.sine, theta);
    v = polar(rho, t.cosine, theta);
}

struct Turned {
    int16_t h, v, dep;
};

// The five turns of a vertex given by its polar angle and radius and its z.
Turned turn_vertex(int phi0, int rho0, int16_t z, int p1, int p2, int p3, int p4, int p5)
{
    const Tables& t = tables();
    Turned r;
    r.h = polar(rho0, t.sine, phi0 - p1);
    r.v = polar(rho0, t.cosine, phi0 - p1);
    r.dep = z;
    turn(r.v, r.dep, p2);
    turn(r.h, r.dep, p3);
    turn(r.v, r.dep, p4);
    turn(r.v, r.h, p5);
    return r;
}

// The 3-D object record: a header, then the vertex records; the face table
// and the eight order lists lie where the header says.
namespace object {
constexpr size_t kFaceCount = 0; // byte: faces, also the length of each order list
constexpr size_t kVertexCount = 1; // byte
constexpr size_t kLargestSize = 2; // signed word
constexpr size_t kFaceTable = 4; // word: offset of the face table
constexpr size_t kOrderLists = 6; // word: offset of the eight order lists
constexpr size_t kLastP3 = 8; // words written by each call: its three angles and size
constexpr size_t kLastP2 = 10;
constexpr size_t kLastP1 = 12;
constexpr size_t kLastSize = 14;
constexpr size_t kLastList = 16; // byte written: the order list used
constexpr size_t kVertexRecords = 17;
} // namespace object

// A 16-byte vertex record (x and y at 0 and 2 are for the object's author).
namespace vertex {
constexpr size_t kSize = 16;
constexpr size_t kZ = 4;
constexpr size_t kAngle = 6; // polar angle of (x, y), the low byte
constexpr size_t kRadius = 8; // polar radius of (x, y)
constexpr size_t kScreenX = 10; // written: the turned vertex's offsets from the origin and depth
constexpr size_t kScreenY = 12;
constexpr size_t kDepth = 14;
} // namespace vertex

// An 8-byte face record: a line, a triangle or a bitmap.
namespace face {
constexpr size_t kSize = 8;
constexpr size_t kType = 0;
constexpr size_t kColour = 1; // FEh: the colour argument
constexpr size_t kDither = 2;
constexpr size_t kShading = 3; // triangles: 0 shades by depth, else the last face colour
constexpr size_t kHidden = 4; // FFh hides the face
constexpr size_t kFirst = 5; // vertex numbers
constexpr size_t kSecond = 6;
constexpr size_t kThird = 7;
// A bitmap face: centred on the vertex in kColour.
constexpr size_t kBitmapOffset = 2; // word: the scaled bitmap's offset in the record
constexpr size_t kBitmapScale = 4; // signed word added to the size
constexpr size_t kBitmapWidth = 6; // word
constexpr uint8_t kLineFace = 0;
constexpr uint8_t kBitmapFace = 2; // any other type is a triangle
constexpr uint8_t kHiddenMark = 0xFF;
constexpr uint8_t kArgumentColour = 0xFE;
} // namespace face

constexpr uint8_t kListEnd = 0xFF; // in an order list

// OBJECT3D's five angles; p3 is a5 - a9.
struct Angles {
    int16_t p1, p2, p3, p4, p5;
};

Turned turn_vertex(int phi0, int rho0, int16_t z, const Angles& a)
{
    return turn_vertex(phi0, rho0, z, a.p1, a.p2, a.p3, a.p4, a.p5);
}

// The order list for this view: 7 minus the bounding-cube corner that lies
// deepest after turning (the first on ties).
int order_list(const Angles& a)
{
    int deepest = 0;
    int depth = INT_MIN;
    for (int c = 0; c < 8; ++c) {
        const CubeCorner& k = kBoundingCube[c];
        const Turned t = turn_vertex(k.angle, k.radius, k.z, a);
        if (t.dep > depth) {
            depth = t.dep;
            deepest = c;
        }
    }
    return 7 - deepest;
}

// The turned vertices: screen points and depths.
struct ScreenVertices {
    int16_t sx[256], sy[256], dep[256];
    int count = 0;
};

// Turns and scales every vertex the record holds whole (faces naming others
// are not drawn) and writes each result into its vertex record.
ScreenVertices turn_vertices(std::span<uint8_t> rec, int16_t x, int16_t y, int16_t size, const Angles& a)
{
    ScreenVertices v;
    v.count = std::min<int>(rec[object::kVertexCount],
                            static_cast<int>((rec.size() - object::kVertexRecords) / vertex::kSize));
    for (int i = 0; i < v.count; ++i) {
        const size_t at = object::kVertexRecords + vertex::kSize * static_cast<size_t>(i);
        const auto z = static_cast<int16_t>(rd16(rec, at + vertex::kZ));
        Turned t = turn_vertex(rd16(rec, at + vertex::kAngle) & 0xFF, rd16(rec, at + vertex::kRadius), z, a);
        t.h = static_cast<int16_t>((t.h * size) >> 8);
        t.v = static_cast<int16_t>((t.v * size) >> 8);
        wr16(rec, at + vertex::kScreenX, t.h);
        wr16(rec, at + vertex::kScreenY, t.v);
        wr16(rec, at + vertex::kDepth, t.dep);
        v.sx[i] = static_cast<int16_t>(x + t.h);
        v.sy[i] = static_cast<int16_t>(y + t.v);
        v.dep[i] = t.dep;
    }
    return v;
}

// 0..5 shades brighter by how far the triangle's corners lean towards the
// viewer: their mean depth against their mean distance.
int depth_shade(const ScreenVertices& v, int v1, int v2, int v3)
{
    const int sum = v.dep[v1] + v.dep[v2] + v.dep[v3];
    const int mag = std::abs(v.dep[v1]) + std::abs(v.dep[v2]) + std::abs(v.dep[v3]);
    const int avg = sum / 3;
    const int m = mag / 3;
    const int ratio = m == 0 ? 0 : avg * 256 / m;
    const int shade = (ratio >> 1) + 128;
    int steps = 0;
    for (int limit : {30, 70, 128, 186, 226})
        if (shade > limit)
            ++steps;
    return steps;
}

} // namespace

void Gfx::span(int x, int t, int b, uint8_t colour, bool dithered)
{
    if (x < 0 || x >= kVgaWidth)
        return;
    t = std::max(t, 0);
    b = std::min(b, kVgaHeight - 1);
    uint8_t* p = draw_page() + x;
    if (!dithered || dither_byte == 0) {
        for (int r = t; r <= b; ++r)
            p[r * kVgaWidth] = colour;
        return;
    }
    const auto odd = static_cast<uint8_t>(colour ^ dither_byte);
    for (int r = t; r <= b; ++r)
        p[r * kVgaWidth] = ((x + r) & 1) ? odd : colour;
}

void Gfx::plot_clipped(int x, int y, uint8_t colour, int bottom)
{
    if (x >= LEFTLINE && x < RIGHTLINE && y >= TOPLINE && y < bottom && x >= 0 && x < kVgaWidth && y >= 0
        && y < kVgaHeight)
        draw_page()[y * kVgaWidth + x] = colour;
}

void Gfx::line(int x1, int y1, int x2, int y2, uint8_t colour, int bottom)
{
    if (x1 >= x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int n = x2 - x1 + 1;
    const int dy = y2 - y1;
    if (n == 1 && std::abs(dy) <= 1) {
        // Both ends in one column: those one or two pixels, not a neighbour.
        plot_clipped(x1, y1, colour, bottom);
        if (dy != 0)
            plot_clipped(x1, y2, colour, bottom);
        return;
    }
    if (n >= std::abs(dy)) {
        const int step = dy * 256 / n + 1;
        int f = step >= 0 ? step : 0;
        int y = y1;
        for (int x = x1; x <= x2; ++x) {
            plot_clipped(x, y, colour, bottom);
            f += step;
            y += f >> 8;
            f -= 256 * (f >> 8);
        }
        return;
    }
    // Here |dy| > n > 0.
    const int step = n * 256 / dy; // NOLINT(clang-analyzer-core.DivideZero)
    int x, y, f;
    if (dy > 0) {
        x = x1;
        y = y1;
        f = step >> 1;
    } else {
        // From the upper end towards the lower left, mirroring the other
        // direction so that no line leans: a vertical one stays in its column.
        x = x2;
        y = y2;
        f = 255 - ((-step) >> 1);
    }
    for (int i = std::abs(dy); i > 0; --i, ++y) {
        plot_clipped(x, y, colour, bottom);
        f += step;
        x += f >> 8;
        f -= 256 * (f >> 8);
    }
}

void Gfx::LINE(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour)
{
    const int16_t saved = BOTTOMLINE;
    BOTTOMLINE = 200;
    line(x1, y1, x2, y2, static_cast<uint8_t>(colour), BOTTOMLINE);
    BOTTOMLINE = saved;
}

void Gfx::triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t colour, int bottom)
{
    Point p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    if (p[0].x > p[1].x)
        std::swap(p[0], p[1]);
    if (p[1].x > p[2].x)
        std::swap(p[1], p[2]);
    if (p[0].x > p[1].x)
        std::swap(p[0], p[1]);
    const Point P = p[0], Q = p[1], R = p[2];

    struct Edge {
        int16_t y;
        uint32_t frac;
        int dir;
        uint32_t slope;
    };
    auto slope = [](Point a, Point b) {
        return static_cast<uint32_t>(std::abs(b.y - a.y)) * 256u / static_cast<uint32_t>(b.x - a.x + 1);
    };
    Edge a{static_cast<int16_t>(P.y), 0, Q.y >= P.y ? 1 : -1, slope(P, Q)};
    Edge b{static_cast<int16_t>(P.y), 0, R.y >= P.y ? 1 : -1, slope(P, R)};
    auto advance = [](Edge& e) {
        const uint32_t s = e.frac + e.slope;
        e.y = static_cast<int16_t>(e.y + e.dir * static_cast<int>(s >> 8));
        e.frac = s & 0xFF;
    };
    for (int x = P.x;; ++x) {
        advance(a);
        advance(b);
        const int lo = std::min(a.y, b.y);
        const int hi = std::max(a.y, b.y);
        if (x >= LEFTLINE && x < RIGHTLINE && hi >= TOPLINE && lo < bottom)
            span(x, std::max<int>(lo, TOPLINE), std::min(hi, bottom - 1), colour, true);
        if (x == Q.x && Q.x < R.x) {
            a.dir = R.y >= Q.y ? 1 : -1;
            a.slope = slope(Q, R);
            a.frac = a.slope & 0xFFFF;
        }
        if (x >= R.x)
            return;
    }
}

void Gfx::TRIANGLE(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int colour, int dither)
{
    dither_byte = static_cast<uint8_t>(dither);
    const int16_t saved = BOTTOMLINE;
    BOTTOMLINE = 200;
    triangle(x1, y1, x2, y2, x3, y3, static_cast<uint8_t>(colour), BOTTOMLINE);
    BOTTOMLINE = saved;
}

void Gfx::TRAPEZOID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4, int16_t y4,
                    int colour, int dither)
{
    TRIANGLE(x1, y1, x2, y2, x3, y3, colour, dither);
    TRIANGLE(x4, y4, x2, y2, x3, y3, colour, dither);
}

void Gfx::CIRCLE(int16_t x, int16_t y, int16_t r, int colour)
{
    if (r < 0 || r > 255)
        return; // off the squares table
    const int r2 = tables().squares[r];
    int left = x - r;
    if (left >= RIGHTLINE)
        return;
    left = std::max<int>(left, LEFTLINE);
    int right = x + r;
    if (right < LEFTLINE)
        return;
    right = std::min<int>(right, RIGHTLINE - 1);
    const auto c = static_cast<uint8_t>(colour);
    for (int u = left; u <= right; ++u) {
        const int q = r2 - (x - u) * (x - u);
        if (q <= 0)
            continue;
        const int h = table_sqrt(static_cast<uint16_t>(q));
        if (y - h >= BOTTOMLINE || y + h < TOPLINE)
            continue;
        const int t = std::max<int>(y - h, TOPLINE);
        const int b = std::min<int>(y + h - 1, BOTTOMLINE - 1);
        if (t <= b)
            span(u, t, b, c, false);
    }
}

void Gfx::HORIZONLINE(int16_t pitch, int16_t roll, int solid, int graded)
{
    const Tables& t = tables();
    const int rl = roll & 0xFF;
    const int rp = rl == 64 ? 63 : rl == 192 ? 191 : rl;
    const int slope = -t.tangent[rp];
    const int band = -t.secant[rp];
    const auto o = static_cast<int16_t>(4 * pitch);
    const int dx = static_cast<int16_t>((o * t.sine[rl]) >> 8);
    const int dy = static_cast<int16_t>((o * t.cosine[rl]) >> 8);
    const int cx = LEFTLINE + (RIGHTLINE - LEFTLINE) / 2 + dx;
    const int cy = TOPLINE + (BOTTOMLINE - TOPLINE) / 2 + dy;
    const int k0 = cy - ((cx * slope) >> 8);
    const int bottom = BOTTOMLINE - 1;
    const auto g = static_cast<uint8_t>(graded);
    const auto s = static_cast<uint8_t>(solid);
    for (int u = std::max<int>(LEFTLINE, 0); u < std::min<int>(RIGHTLINE, kVgaWidth); ++u) {
        const int y0 = ((u * slope) >> 8) + k0;
        int ends[8];
        uint8_t colours[8];
        if (band > 0) {
            colours[0] = s;
            ends[0] = y0;
            for (int k = 1; k <= 6; ++k) {
                colours[k] = static_cast<uint8_t>(g - (k - 1));
                ends[k] = y0 + k * band;
            }
            colours[7] = static_cast<uint8_t>(g - 6);
        } else {
            for (int k = 6; k >= 1; --k) {
                colours[6 - k] = static_cast<uint8_t>(g - k);
                ends[6 - k] = y0 + k * band;
            }
            colours[6] = g;
            ends[6] = y0;
            colours[7] = s;
        }
        ends[7] = bottom;
        int row = TOPLINE;
        for (int k = 0; k < 8 && row <= bottom; ++k) {
            const int end = std::min(ends[k], bottom);
            if (end < row)
                continue;
            span(u, row, end, colours[k], false);
            row = end + 1;
        }
    }
}

void Gfx::OBJECT3D(std::span<uint8_t> rec, int16_t x, int16_t y, int16_t size, int16_t a5, int16_t p2, int16_t p1,
                   int colour, int16_t a9, int16_t p4, int16_t p5)
{
    if (size == 0) {
        plot_clipped(x, y, 0, BOTTOMLINE);
        return;
    }
    if (rec.size() < object::kVertexRecords)
        return;
    const int faces = rec[object::kFaceCount];
    const auto largest = static_cast<int16_t>(rd16(rec, object::kLargestSize));
    if (largest < size)
        size = largest;
    const Angles a{p1, p2, static_cast<int16_t>(a5 - a9), p4, p5};
    wr16(rec, object::kLastP3, a.p3);
    wr16(rec, object::kLastP2, p2);
    wr16(rec, object::kLastP1, p1);
    wr16(rec, object::kLastSize, size);
    const int list = order_list(a);
    rec[object::kLastList] = static_cast<uint8_t>(list);
    const ScreenVertices v = turn_vertices(rec, x, y, size, a);

    const size_t face_table = rd16(rec, object::kFaceTable);
    const size_t order = rd16(rec, object::kOrderLists) + static_cast<size_t>(faces) * list;
    for (int i = 0; i < faces; ++i) {
        if (order + i >= rec.size())
            return;
        const int index = rec[order + i];
        if (index == kListEnd)
            return;
        const size_t f = face_table + face::kSize * index;
        if (f + face::kSize > rec.size() || rec[f + face::kHidden] == face::kHiddenMark)
            continue;
        const uint8_t type = rec[f + face::kType];
        const uint8_t own = rec[f + face::kColour];
        if (type == face::kBitmapFace) {
            // Centred on the vertex in the colour byte.
            if (own >= v.count)
                continue;
            const size_t bitmap = rd16(rec, f + face::kBitmapOffset);
            if (bitmap >= rec.size())
                continue;
            const int scale = std::max(0, size + static_cast<int16_t>(rd16(rec, f + face::kBitmapScale)));
            BITMAP(rec.subspan(bitmap), v.sx[own], v.sy[own], static_cast<uint16_t>(scale),
                   static_cast<int16_t>(rd16(rec, f + face::kBitmapWidth)));
            continue;
        }
        const uint8_t base = own == face::kArgumentColour ? static_cast<uint8_t>(colour) : own;
        dither_byte = rec[f + face::kDither];
        const int v1 = rec[f + face::kFirst], v2 = rec[f + face::kSecond];
        if (type == face::kLineFace) {
            if (v1 >= v.count || v2 >= v.count)
                continue;
            line(v.sx[v1], v.sy[v1], v.sx[v2], v.sy[v2], static_cast<uint8_t>(base + brightness), BOTTOMLINE);
            continue;
        }
        const int v3 = rec[f + face::kThird];
        if (v1 >= v.count || v2 >= v.count || v3 >= v.count)
            continue;
        uint8_t c = last_face_colour;
        if (rec[f + face::kShading] == 0) {
            c = base;
            if (own < 234 || own == face::kArgumentColour)
                c = static_cast<uint8_t>(c + depth_shade(v, v1, v2, v3));
            if (c < 234)
                c = static_cast<uint8_t>(c + brightness);
        }
        last_face_colour = c;
        triangle(v.sx[v1], v.sy[v1], v.sx[v2], v.sy[v2], v.sx[v3], v.sy[v3], c, BOTTOMLINE);
    }
}

} // namespace lyrovane::gfx
