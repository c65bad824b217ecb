/*
 * Replays a list of timed register writes into one emulator core and folds its output into a
 * checksum. The rendering loop alternates between applying the writes that are due and generating
 * samples up to the next write or the end, whichever comes first. Writes timed at or past
 * total_samples are not applied.
 */
#include "host/bare_core.h"

#include <memory>

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

namespace lyrovane {

namespace {

constexpr size_t kChunk = 1024; // frames per update() call at most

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

uint64_t run_bare_core(OplCoreKind kind, uint32_t rate, const BareWrite* writes, size_t count,
                       uint64_t total_samples)
{
    std::unique_ptr<Copl> chip = make_bare(kind, static_cast<int>(rate));
    const size_t channels = kind == OplCoreKind::nuked ? 2 : 1;
    static short buffer[2 * kChunk];
    uint64_t sum = 0;
    uint64_t pos = 0;
    size_t next = 0;
    while (pos < total_samples) {
        while (next < count && writes[next].sample <= pos) {
            chip->write(writes[next].reg, writes[next].value);
            ++next;
        }
        uint64_t until = total_samples;
        if (next < count && writes[next].sample < until)
            until = writes[next].sample;
        while (pos < until) {
            // With writes at 0 and 1500 and a total of 3000, the chunks are 1024, 476, 1024 and
            // 476 frames.
            const size_t k = until - pos < kChunk ? static_cast<size_t>(until - pos) : kChunk;
            chip->update(buffer, static_cast<int>(k));
            uint64_t chunk_sum = 0;
            for (size_t i = 0; i < k * channels; ++i)
                chunk_sum += static_cast<uint16_t>(buffer[i]);
            // The multiplication makes the order of chunks count, so the result also depends on
            // where they are cut; unsigned overflow just wraps.
            sum = sum * 1000003u + chunk_sum;
            pos += k;
        }
    }
    return sum;
}

} // namespace lyrovane
