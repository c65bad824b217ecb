// The 320x200 picture scaled to a window or a screenshot. The 200 rows are
// shown 4:3 (as 240); three ways:
//  - sharp (default): nearest neighbour to the largest whole multiple that
//    fits, then linear to the 4:3 area, so one-pixel lines come out even and
//    pixels stay square-edged;
//  - nearest: nearest neighbour straight to the 4:3 area (lines 3 or 4 pixels
//    thick at 720 rows);
//  - integer: whole multiples only, no 4:3 stretch, black borders.
// LYROVANE_SCALE_MODE=sharp|nearest|integer chooses. No SDL: pure pixels.
#pragma once
#include <cstdint>
#include <vector>

namespace lyrovane {

enum class ScaleMode { sharp, nearest, integer };

// From LYROVANE_SCALE_MODE; sharp when unset, with one warning for a value
// it does not know.
ScaleMode scale_mode_from_env();

// Where the picture lies in an output of w x h pixels (the rest is black).
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};
PictureRect picture_rect(int w, int h, ScaleMode mode);

// Scales and places the picture. Keeps its tables between calls of the same
// size and mode; allocates only when those change.
class FrameScaler {
public:
    // src: 320 x 200 pixels 0xAARRGGBB; dst: w x h of them, rows pitch
    // pixels apart.
    void scale(const uint32_t* src, uint32_t* dst, int w, int h, int pitch, ScaleMode mode);

private:
    struct Tap {
        uint16_t a, b; // source index of the two neighbours
        uint16_t wb; // weight of b, 0..256
    };
    void prepare(int w, int h, ScaleMode mode);

    int w_ = -1, h_ = -1;
    ScaleMode mode_ = ScaleMode::sharp;
    PictureRect rect_;
    std::vector<Tap> xs_, ys_;
    std::vector<uint32_t> rows_; // the 200 rows scaled across
};

} // namespace lyrovane
