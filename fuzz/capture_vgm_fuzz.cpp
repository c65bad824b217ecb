// libFuzzer target: any bytes as a VGM file (its first four bytes made "Vgm "), read and imported
// (fuzz/capture_fuzz.h says what must hold).
#include <cstring>
#include <vector>

#include "fuzz/capture_fuzz.h"

using namespace lyrovane::capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> d(data, data + size);
    if (d.size() >= 6)
        std::memcpy(d.data() + 2, "Vgm ", 4);
    return fuzz_capture(Format::vgm, d.data(), d.size());
}
