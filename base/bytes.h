// Little-endian words in byte buffers: the order of every file format and
// memory layout the suite reads (song tables, score and key files,
// SOUND.CFG, bitmaps, fonts, 3-D records, WAV).
#pragma once
#include <cstdint>

namespace lyrovane {

inline uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16;
}

inline void put_le16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void put_le32(uint8_t* p, uint32_t v)
{
    put_le16(p, uint16_t(v));
    put_le16(p + 2, uint16_t(v >> 16));
}

} // namespace lyrovane
