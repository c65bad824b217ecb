// Writes 8-bit RGB pictures as PNG files (zlib for the compression), for
// screenshots in tests and documentation.
#pragma once
#include <cstdint>
#include <string>

namespace lyrovane {

// rgb: width * height * 3 bytes, row after row. Written through the atomic
// writer, so a failed write leaves an old file whole and a device of that
// name is never replaced. False, with the reason, when the file cannot be
// written.
bool write_png(const std::string& path, const uint8_t* rgb, int width, int height, std::string& why_not);

} // namespace lyrovane
