/*
 * Replays a list of timed register writes into one emulator core and folds the generated samples
 * into a checksum. The constructor creates the core and keeps only a pointer to the writes, so the
 * list must outlive the object. render_to advances a position and a write index that carry over
 * between calls, while run_bare_core covers the whole length in one call.
 */
#include "bench/floor/bare_core.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

namespace lyrovane {

namespace {

std::unique_ptr<Copl> make_bare(OplCoreKind kind, int rate)
{
    switch (kind) {
    case OplCoreKind::nuked: return std::make_unique<CNemuopl>(rate);
    case OplCoreKind::woody: return std::make_unique<CWemuopl>(rate, true, false);
    case OplCoreKind::satoh: {
        auto chip = std::make_unique<CEmuopl>(rate, true, false);
        chip->settype(Copl::TYPE_OPL2);
        return chip;
    }
    case OplCoreKind::ken: return std::make_unique<CKemuopl>(rate, true, false);
    }
    return nullptr;
}

} // namespace

BareCore::BareCore(OplCoreKind kind, uint32_t rate, const BareWrite* writes, size_t count)
    : chip_(make_bare(kind, static_cast<int>(rate))), channels_(kind == OplCoreKind::nuked ? 2 : 1), writes_(writes),
      count_(count)
{
}

// Defined here, where Copl is a complete type; the header only forward-declares it, and unique_ptr
// could not delete it there.
BareCore::~BareCore() = default;

void BareCore::render_to(uint64_t until)
{
    constexpr size_t kChunk = sizeof buffer_ / sizeof buffer_[0] / 2; // frames per update() at most
    while (pos_ < until) {
        while (next_ < count_ && writes_[next_].sample <= pos_) {
            chip_->write(writes_[next_].reg, writes_[next_].value);
            ++next_;
        }
        uint64_t stop = until;
        // A write at sample 1500 splits a render to 3000 into chunks of 1024, 476, 1024 and 476
        // frames.
        if (next_ < count_ && writes_[next_].sample < stop)
            stop = writes_[next_].sample;
        while (pos_ < stop) {
            const size_t k = stop - pos_ < kChunk ? static_cast<size_t>(stop - pos_) : kChunk;
            chip_->update(buffer_, static_cast<int>(k));
            uint64_t chunk_sum = 0;
            for (size_t i = 0; i < k * channels_; ++i)
                chunk_sum += static_cast<uint16_t>(buffer_[i]);
            // Folded once per chunk, modulo 2^64, so the result also depends on where chunks end.
            sum_ = sum_ * 1000003u + chunk_sum;
            pos_ += k;
        }
    }
}

uint64_t run_bare_core(OplCoreKind kind, uint32_t rate, const BareWrite* writes, size_t count, uint64_t total_samples)
{
    BareCore core(kind, rate, writes, count);
    core.render_to(total_samples);
    return core.checksum();
}

} // namespace lyrovane
