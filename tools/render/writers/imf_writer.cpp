#include "tools/render/writers/imf_writer.h"
#include "base/mul_div.h"

namespace lyrovane {

namespace {
constexpr size_t kMaxDataBytes = 0xFFFF / 4 * 4; // the length word counts bytes
}

ImfWriter::ImfWriter(uint32_t rate) : rate_(rate)
{
    // Register 0 does nothing: a first record whose wait leads to the
    // song's first write, as players expect the data to begin.
    records_ = {0, 0, 0, 0};
}

uint64_t ImfWriter::tick_at(uint64_t time_ns) const
{
    return mul_div_round(time_ns, rate_, 1000000000u);
}

// The last record's wait reaches tick; a wait longer than the field holds
// goes on in records that write register 0.
void ImfWriter::wait_until(uint64_t tick)
{
    while (tick > last_tick_) {
        const uint64_t n = std::min<uint64_t>(tick - last_tick_, 0xFFFF);
        const size_t at = records_.size() - 2;
        const uint32_t wait = uint32_t(records_[at] | records_[at + 1] << 8) + uint32_t(n);
        if (wait > 0xFFFF) {
            records_.insert(records_.end(), {0, 0, 0, 0});
            continue;
        }
        records_[at] = uint8_t(wait);
        records_[at + 1] = uint8_t(wait >> 8);
        last_tick_ += n;
    }
}

void ImfWriter::put_cluster(uint64_t at, const std::vector<WriteClusters::Write>& writes)
{
    wait_until(tick_at(at));
    for (const WriteClusters::Write& w : writes)
        records_.insert(records_.end(), {w.reg, w.value, 0, 0});
}

void ImfWriter::opl_write(uint64_t time_ns, uint8_t reg, uint8_t value)
{
    clusters_.add(time_ns, reg, value, [this](uint64_t at, const auto& writes) { put_cluster(at, writes); });
}

std::vector<uint8_t> ImfWriter::finish(uint64_t end_ns, const std::string& title, const std::string& program)
{
    clusters_.flush([this](uint64_t at, const auto& writes) { put_cluster(at, writes); });
    wait_until(tick_at(end_ns));
    // Players end on the last record, not after its wait: a last record
    // that does nothing makes the wait before it count.
    records_.insert(records_.end(), {0, 0, 0, 0});
    if (records_.size() > kMaxDataBytes)
        return {};
    std::vector<uint8_t> out{uint8_t(records_.size()), uint8_t(records_.size() >> 8)};
    out.insert(out.end(), records_.begin(), records_.end());
    // The tag: a mark, title, composer and remarks, then the program's name
    // in nine bytes.
    out.push_back(0x1A);
    out.insert(out.end(), title.begin(), title.begin() + std::min<size_t>(title.size(), 255));
    out.push_back(0);
    out.push_back(0); // composer: not known
    out.push_back(0); // remarks
    for (size_t i = 0; i < 9; ++i)
        out.push_back(i < 8 && i < program.size() ? uint8_t(program[i]) : 0);
    return out;
}

} // namespace lyrovane
