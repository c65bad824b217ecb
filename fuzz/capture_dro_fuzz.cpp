// libFuzzer target: any bytes as a DRO capture, version 1 or 2 as its version word says, read and imported
// (fuzz/capture_fuzz.h says what must hold).
#include <cstring>
#include <vector>

#include "fuzz/capture_fuzz.h"

using namespace lyrovane::capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> d(data, data + size);
    if (d.size() >= 10)
        std::memcpy(d.data() + 2, "DBRAWOPL", 8);
    return fuzz_capture(size > 12 && data[10] == 2 ? Format::dro2 : Format::dro1, d.data(), d.size());
}
