#include "host/opl_renderer.h"
#include "base/mul_div.h"

namespace lyrovane {

OplRenderer::OplRenderer(std::unique_ptr<OplCore> core, uint32_t rate) : core_(std::move(core)), rate_(rate)
{
    const unsigned d = core_->delay_samples();
    pad_ = d < kLatencySamples ? kLatencySamples - d : 0;
}

uint32_t OplRenderer::rate() const { return rate_; }
uint64_t OplRenderer::position() const { return position_; }
OplCore& OplRenderer::core() { return *core_; }

uint64_t OplRenderer::sample_time_ns(uint64_t s) const
{
    return mul_div_floor(s, 1000000000u, rate_);
}

uint64_t OplRenderer::sample_at(uint64_t time_ns) const
{
    return mul_div_ceil(time_ns, rate_, 1000000000u);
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
    // A write stamped before the current position lands on the next output
    // sample (plus the latency), whichever core: cores that lag the output are
    // held back until they reach it.
    uint64_t s = sample_at(time_ns);
    if (s < position_)
        s = position_;
    queue_[(head_ + count_) % kQueueSize] = Write{s, reg, value};
    ++count_;
}

void OplRenderer::render(int16_t* out, size_t n)
{
    while (n > 0 && position_ < pad_) {
        *out++ = 0; // the core is silent from reset until it starts
        --n;
        ++position_;
    }
    while (n > 0) {
        // The core's own clock: a write for sample s reaches it at core sample s.
        const uint64_t now = position_ - pad_;
        while (count_ > 0 && queue_[head_].sample <= now)
            apply_oldest();
        size_t k = n;
        if (count_ > 0 && queue_[head_].sample - now < k)
            k = static_cast<size_t>(queue_[head_].sample - now);
        core_->generate(out, k);
        out += k;
        n -= k;
        position_ += k;
    }
}

} // namespace lyrovane
