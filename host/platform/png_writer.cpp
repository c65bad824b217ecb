/*
 * Builds a complete PNG in memory from tightly packed 8-bit RGB rows and hands it to
 * write_file_atomically in one piece. The pixels are compressed as a single zlib stream into one
 * IDAT chunk between IHDR and IEND. why_not is set only when the result is false.
 */
#include "host/platform/png_writer.h"

#include "files/atomic_file.h"

#include <zlib.h>

#include <vector>

namespace lyrovane {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and data but not the length, so start is taken after the length is
    // written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

} // namespace

bool write_png(const std::string& path, const uint8_t* rgb, int width, int height, std::string& why_not)
{
    if (width <= 0 || height <= 0) {
        why_not = "empty picture";
        return false;
    }
    // Each row starts with filter type 0 (none).
    const size_t row = static_cast<size_t>(width) * 3;
    // At width 320 a row is 960 bytes and takes 961 here; row y is copied to y * 961 + 1, which
    // leaves the zero filter byte in front of it.
    std::vector<uint8_t> raw((row + 1) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        std::copy(rgb + y * row, rgb + (y + 1) * row, raw.begin() + static_cast<long>(y * (row + 1) + 1));
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
        why_not = "compression failed";
        return false;
    }
    // compress2 has replaced the upper bound with the real size; without this cut the chunk would
    // carry unused bytes after the stream.
    packed.resize(packed_size);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, no interlace
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", {});

    std::string why;
    if (!write_file_atomically(path, file.data(), file.size(), &why)) {
        why_not = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

} // namespace lyrovane
