#include "tools/render/writers/vgm_writer.h"
#include "base/mul_div.h"
#include "base/utf8.h"

#include <cstring>

namespace lyrovane {

namespace {
constexpr uint32_t kHeaderSize = 0x80;
constexpr uint32_t kGd3Version = 0x100;

void put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

// UTF-8 to null-terminated UTF-16LE; a byte that is no UTF-8 is U+FFFD.
void append_utf16(std::vector<uint8_t>& out, const std::string& s)
{
    auto unit = [&](uint32_t u) {
        out.push_back(uint8_t(u));
        out.push_back(uint8_t(u >> 8));
    };
    for (size_t i = 0; i < s.size();) {
        const Utf8Char u = utf8_decode(s, i);
        uint32_t cp = u.cp;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
        i += u.len;
    }
    unit(0);
}
} // namespace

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

void VgmWriter::set_loop(uint64_t time_ns)
{
    loop_wanted_ = true;
    loop_ns_ = time_ns;
}

void VgmWriter::put_wait(uint32_t n)
{
    if (n <= 16) {
        const uint8_t cmd = uint8_t(0x70 + n - 1);
        put(&cmd, 1);
    } else {
        const uint8_t cmd[3] = {0x61, uint8_t(n), uint8_t(n >> 8)};
        put(cmd, 3);
    }
    written_samples_ += n;
    last_wait_ = n;
}

// Never more than twice the wait before: a long wait after a short one grows
// to its length in doublings, the last two pieces shared evenly so that none
// falls short again.
void VgmWriter::wait_until_sample(uint64_t target)
{
    while (written_samples_ < target) {
        const uint64_t left = target - written_samples_;
        uint64_t cap = last_wait_ ? uint64_t(last_wait_) * 2 : left;
        if (cap > 0xFFFF)
            cap = 0xFFFF;
        uint64_t n = left;
        if (left > cap)
            n = left < 2 * cap ? (left + 1) / 2 : cap;
        put_wait(uint32_t(n));
    }
}

void VgmWriter::flush_cluster()
{
    if (cluster_.empty())
        return;
    const uint64_t first = cluster_.front().time_ns, last = cluster_.back().time_ns;
    const uint64_t at = first + (last - first) / 2;
    uint64_t target = mul_div_round(at, kVgmRate, 1000000000u);
    // Players drop waits under kShortestWait: such a cluster goes out with
    // the one before when all of it is that close, else a shortest wait on.
    if (target > written_samples_ && target - written_samples_ < kShortestWait) {
        const uint64_t now_ns = mul_div_round(written_samples_, 1000000000u, kVgmRate);
        target = last - now_ns < kClusterSpanNs / 2 ? written_samples_ : written_samples_ + kShortestWait;
    }
    wait_until_sample(target);
    if (loop_wanted_ && !loop_set_ && first >= loop_ns_) {
        loop_set_ = true;
        loop_offset_ = bytes_;
        loop_sample_ = written_samples_;
    }
    for (const Write& w : cluster_) {
        const uint8_t cmd[3] = {0x5A, w.reg, w.value};
        put(cmd, 3);
    }
    cluster_.clear();
}

void VgmWriter::opl_write(uint64_t time_ns, uint8_t reg, uint8_t value)
{
    if (!out_)
        return;
    // The song's first writes start a cluster of their own, so the loop
    // point stands right before them.
    const bool loop_starts =
        loop_wanted_ && !loop_set_ && !cluster_.empty() && time_ns >= loop_ns_ && cluster_.front().time_ns < loop_ns_;
    if (!cluster_.empty() && (time_ns - cluster_.front().time_ns >= kClusterSpanNs || loop_starts))
        flush_cluster();
    cluster_.push_back({time_ns, reg, value});
}

bool VgmWriter::finish(uint64_t end_ns, const Tag& tag)
{
    if (!out_)
        return false;
    flush_cluster();
    wait_until_sample(mul_div_round(end_ns, kVgmRate, 1000000000u));
    const uint8_t end = 0x66;
    put(&end, 1);

    const uint64_t gd3_at = bytes_;
    // English and Japanese names in turn; the Japanese ones stay empty.
    const std::string none;
    std::vector<uint8_t> gd3;
    for (const std::string* text : {&tag.title, &none, &tag.game, &none, &tag.system, &none, &tag.author, &none,
                                    &tag.date, &tag.creator, &tag.notes})
        append_utf16(gd3, *text);
    uint8_t gd3_head[12];
    std::memcpy(gd3_head, "Gd3 ", 4);
    put32(gd3_head + 4, kGd3Version);
    put32(gd3_head + 8, uint32_t(gd3.size()));
    put(gd3_head, sizeof gd3_head);
    put(gd3.data(), gd3.size());

    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, "Vgm ", 4);
    put32(header + 0x04, uint32_t(bytes_ - 4)); // end of file, relative
    put32(header + 0x08, 0x151); // version 1.51
    put32(header + 0x14, uint32_t(gd3_at - 0x14)); // GD3 tag, relative
    put32(header + 0x18, uint32_t(written_samples_)); // total samples
    if (loop_set_) {
        put32(header + 0x1C, uint32_t(loop_offset_ - 0x1C)); // loop point, relative
        put32(header + 0x20, uint32_t(written_samples_ - loop_sample_));
    }
    put32(header + 0x24, 0); // rate: not a frame-timed log
    put32(header + 0x34, kHeaderSize - 0x34); // data offset, relative
    put32(header + 0x50, kYm3812Clock);
    if (std::fseek(out_, 0, SEEK_SET) != 0)
        return false;
    if (std::fwrite(header, 1, sizeof header, out_) != sizeof header)
        failed_ = true;
    return !failed_;
}

} // namespace lyrovane
