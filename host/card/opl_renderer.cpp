#include "host/card/opl_renderer.h"

#include <algorithm>

namespace lyrovane {

OplRenderer::OplRenderer(std::unique_ptr<OplCore> core, uint32_t rate) : core_(std::move(core)), rate_(rate)
{
    const unsigned d = core_->delay_samples();
    pad_ = d < kLatencySamples ? kLatencySamples - d : 0;
}

uint32_t OplRenderer::rate() const
{
    return rate_;
}
uint64_t OplRenderer::position() const
{
    return position_;
}
OplCore& OplRenderer::core()
{
    return *core_;
}

// Both split at whole seconds, so that every product fits 64 bits and the
// divides are by a constant or by the rate, never a 128-bit one: the write
// path takes a sample for every register write. Exact: the whole seconds
// carry no remainder.
uint64_t OplRenderer::sample_time_ns(uint64_t s) const
{
    return s / rate_ * 1000000000u + s % rate_ * 1000000000u / rate_;
}

uint64_t OplRenderer::sample_at(uint64_t time_ns) const
{
    constexpr uint64_t kSecond = 1000000000u;
    return time_ns / kSecond * rate_ + (time_ns % kSecond * rate_ + (kSecond - 1)) / kSecond;
}

void OplRenderer::apply_oldest()
{
    const Write& w = queue_[head_];
    core_->write(w.reg, w.value);
    head_ = (head_ + 1) % kQueueSize;
    --count_;
}

void OplRenderer::apply_pending()
{
    while (count_ > 0)
        apply_oldest();
}

void OplRenderer::opl_write(uint64_t time_ns, uint8_t reg, uint8_t value)
{
    if (count_ == kQueueSize)
        apply_oldest(); // early rather than never
    // A write stamped before what has been made lands on the next sample to
    // be made (plus the latency), whichever core: cores that lag the output
    // are held back until they reach it.
    uint64_t s = sample_at(time_ns);
    if (s < generated_)
        s = generated_;
    queue_[(head_ + count_) % kQueueSize] = Write{s, reg, value};
    ++count_;
}

void OplRenderer::note_level(const int16_t* out, size_t n)
{
    size_t i = n;
    while (i > 0 && out[i - 1] > -kQuietLevel && out[i - 1] < kQuietLevel)
        --i;
    quiet_run_ = i == 0 ? quiet_run_ + n : n - i;
}

size_t OplRenderer::generate(int16_t* out, size_t max, uint64_t horizon)
{
    uint64_t end = horizon;
    if (generated_ < pad_) {
        // The core is silent from reset until it starts.
        end = std::min(end, pad_);
    } else {
        // The core's own clock: a write for sample s reaches it at core sample s.
        const uint64_t now = generated_ - pad_;
        while (count_ > 0 && queue_[head_].sample <= now)
            apply_oldest();
        uint64_t cut = (now / kBlock + 1) * kBlock;
        if (count_ > 0 && queue_[head_].sample < cut)
            cut = queue_[head_].sample;
        end = std::min(end, cut + pad_);
    }
    const size_t k = static_cast<size_t>(end - generated_);
    if (k > max)
        return 0;
    if (generated_ < pad_)
        std::fill(out, out + k, int16_t(0));
    else
        core_->generate_raw(out, k);
    generated_ += k;
    return k;
}

void OplRenderer::render(int16_t* out, size_t n)
{
    render(out, n, position_ + n);
}

void OplRenderer::render(int16_t* out, size_t n, uint64_t horizon)
{
    if (horizon < position_ + n)
        horizon = position_ + n;
    int16_t* const first = out;
    const size_t asked = n;
    while (n > 0) {
        if (position_ == generated_) {
            // Straight into the caller's buffer when the whole call fits;
            // else ahead, and the rest waits for the next call.
            size_t k = generate(out, n, horizon);
            if (k > 0) {
                out += k;
                n -= k;
                position_ += k;
                continue;
            }
            const size_t made = generate(ahead_, kBlock, horizon);
            ahead_at_ = 0;
            (void)made;
        }
        const size_t k = std::min<uint64_t>(n, generated_ - position_);
        std::copy(ahead_ + ahead_at_, ahead_ + ahead_at_ + k, out);
        ahead_at_ += k;
        out += k;
        n -= k;
        position_ += k;
    }
    // Once over the call, not at every cut: what came from ahead_ is raw too.
    core_->level(first, asked);
    note_level(first, asked);
}

} // namespace lyrovane
