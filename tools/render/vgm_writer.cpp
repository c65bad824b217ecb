/*
 * Streams timed register writes into a VGM file as they come. begin() reserves a blank header,
 * each opl_write() first emits the wait that leads up to it, and finish() adds the last wait and
 * the end mark, then seeks back to fill in the header from the running byte and sample counts. The
 * stream must therefore be seekable and start at its beginning.
 */
#include "tools/render/vgm_writer.h"
#include "base/mul_div.h"

#include <cstring>

namespace lyrovane {

namespace {
constexpr uint32_t kHeaderSize = 0x80;

void put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}
} // namespace

// A short write sets failed_ for good, so callers need not test each put(); begin() and finish()
// report it.
void VgmWriter::put(const uint8_t* bytes, size_t n)
{
    if (std::fwrite(bytes, 1, n, out_) != n)
        failed_ = true;
    bytes_ += n;
}

bool VgmWriter::begin(std::FILE* out)
{
    out_ = out;
    uint8_t header[kHeaderSize] = {};
    put(header, sizeof header);
    return !failed_;
}

void VgmWriter::wait_until(uint64_t time_ns, bool final)
{
    const uint64_t target = mul_div_round(time_ns, kVgmRate, 1000000000u);
    // A gap under kMinWait is not lost: targets are absolute, so the next longer wait includes it.
    // The final call skips this test to make the total length exact.
    if (!final && target < written_samples_ + kMinWait)
        return;
    while (written_samples_ < target) {
        const uint64_t left = target - written_samples_;
        // One byte covers 1 to 16 samples, 0x70 to 0x7F. A wait of 65545 becomes a three-byte
        // 65535, then 0x79 for the remaining 10.
        if (left <= 16) {
            const uint8_t cmd = uint8_t(0x70 + left - 1);
            put(&cmd, 1);
            written_samples_ += left;
        } else {
            const uint16_t n = left > 0xFFFF ? 0xFFFF : uint16_t(left);
            const uint8_t cmd[3] = {0x61, uint8_t(n), uint8_t(n >> 8)};
            put(cmd, 3);
            written_samples_ += n;
        }
    }
}

void VgmWriter::opl_write(uint64_t time_ns, uint8_t reg, uint8_t value)
{
    if (!out_)
        return;
    wait_until(time_ns, false);
    const uint8_t cmd[3] = {0x5A, reg, value};
    put(cmd, 3);
}

bool VgmWriter::finish(uint64_t end_ns)
{
    if (!out_)
        return false;
    wait_until(end_ns, true);
    const uint8_t end = 0x66;
    put(&end, 1);

    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, "Vgm ", 4);
    // Counted from the field's own position, hence minus 4; bytes_ already includes the reserved
    // header.
    put32(header + 0x04, uint32_t(bytes_ - 4));           // end of file, relative
    put32(header + 0x08, 0x151);                          // version 1.51
    put32(header + 0x18, uint32_t(written_samples_));     // total samples
    put32(header + 0x24, 0);                              // rate: not a frame-timed log
    put32(header + 0x34, kHeaderSize - 0x34);             // data offset, relative
    put32(header + 0x50, kYm3812Clock);
    if (std::fseek(out_, 0, SEEK_SET) != 0)
        return false;
    if (std::fwrite(header, 1, sizeof header, out_) != sizeof header)
        failed_ = true;
    return !failed_;
}

} // namespace lyrovane
