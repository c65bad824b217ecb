// Writes less than kSpanNs apart, taken together at the middle of their
// span. Players that time each wait by its own refresh rate (adplay) carry
// the rounding of a short wait into the next one at that one's rate: a
// millisecond between two writes of one tick, before a long wait, made the
// long wait hundreds of samples short. A tick's writes take a few ms (more
// where the voice choice reloads instruments: up to 9 voices of 13 writes
// at about 27 us each), and the next tick is 55 ms on, so a span of 20 ms
// takes a tick's writes whole and never joins two ticks.
#pragma once
#include <cstdint>
#include <vector>

namespace lyrovane {

class WriteClusters {
public:
    static constexpr uint64_t kSpanNs = 20000000;
    struct Write {
        uint64_t time_ns;
        uint8_t reg, value;
    };
    // Adds a write; when it starts a new cluster, the one before goes to
    // out(time_ns, writes) first.
    template <class Out>
    void add(uint64_t time_ns, uint8_t reg, uint8_t value, Out&& out)
    {
        if (!writes_.empty() && time_ns - writes_.front().time_ns >= kSpanNs)
            flush(out);
        writes_.push_back({time_ns, reg, value});
    }
    template <class Out>
    void flush(Out&& out)
    {
        if (writes_.empty())
            return;
        const uint64_t first = writes_.front().time_ns, last = writes_.back().time_ns;
        out(first + (last - first) / 2, writes_);
        writes_.clear();
    }

private:
    std::vector<Write> writes_;
};

} // namespace lyrovane
