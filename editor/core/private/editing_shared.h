// What the editing operations of several files share: the element starts
// found in one walk, and the editable pitch range.
#pragma once
#include <algorithm>
#include <cstdint>

#include "editor/core/editor.h"

namespace lyrovane::editing {

// The element starts of the stream, end marker included, found in one walk.
// A backward step is then a search instead of a walk from the start, which
// keeps the operations that step back over many elements linear. Each use
// builds it afresh and changes no byte while it holds it.
class ElementStarts {
public:
    explicit ElementStarts(Editor& ed) : list_(ed.starts)
    {
        uint32_t p = kStreamStart;
        while (count_ < kMusicSize) {
            list_[count_++] = uint16_t(p);
            if (ed.at(p) == STREAM_END)
                break;
            p = ed.next_element(p);
            if (p >= kMusicSize)
                break;
        }
    }
    // What a backward step from pos gives.
    uint16_t back(uint16_t pos) const { return at(index_before(pos)); }
    // Index of the last start before pos; -1 stands for the start position.
    int32_t index_before(uint16_t pos) const
    {
        return int32_t(std::lower_bound(list_, list_ + count_, pos) - list_) - 1;
    }
    // Index of the start at pos (or the last before it); -1 for 35.
    int32_t index_of(uint16_t pos) const { return int32_t(std::upper_bound(list_, list_ + count_, pos) - list_) - 1; }
    uint16_t at(int32_t i) const { return i < 0 ? kStartPos : list_[i]; }
    // Index of the last element (the one before the end marker); -1 when
    // the stream is empty.
    int32_t last() const { return int32_t(count_) - 2; }

private:
    uint16_t* list_;
    uint32_t count_ = 0;
};

inline bool in_range(int p)
{
    return p >= kLowPitch && p <= kHighPitch;
}

} // namespace lyrovane::editing
