// libFuzzer target: any bytes as a IMF capture, type 0 or 1 from the first byte, read and imported
// (fuzz/capture_fuzz.h says what must hold).
#include <cstring>
#include <vector>

#include "fuzz/capture_fuzz.h"

using namespace lyrovane::capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_capture(size && (data[0] & 0x40) ? Format::imf1 : Format::imf0, data, size);
}
