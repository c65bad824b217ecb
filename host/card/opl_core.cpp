#include "host/card/opl_core.h"
#include "host/card/level_stage.h"
#include "host/card/opl_registers.h"

#include <strings.h>

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

namespace lyrovane {

namespace {

// Gains in Q12. First matched by RMS on a sustained tone and chord (within
// 0.5 dB, tests/host/opl_core_test.cpp), then set by loudness as heard: EBU
// R128 integrated loudness of the shipped songs, all together, within 0.2 LU
// of nuked and each song within 1 LU across the cores
// (tests/e2e/sound_core_levels.sh). satoh's timbres are a little brighter
// than the others' on some instruments, which loudness weighs; its gain is
// the lowest that keeps the tone within 0.5 dB. The common level puts one
// full-level sine voice at a peak of about 3640, so nine such voices in phase
// stay below full scale.
static_assert(kLevelShift == 12, "the gains below are in Q12");
// Raw single-voice peaks: nuked 4086, woody 4096, satoh 8192, ken 4094 (after
// halving its own amplitude scale, which would otherwise clip past four voices).
constexpr int32_t kGainNuked = 3650;
constexpr int32_t kGainWoody = 3599;
constexpr int32_t kGainSatoh = 1718; // satoh's own mix clips past four full voices
constexpr int32_t kGainKen = 3772;

// Frames per call into a core: bounds the scratch buffer, keeps satoh's own
// mix buffers at the size they were given at construction.
constexpr size_t kChunk = 1024;

// Cores whose wrapper gives mono 16-bit directly: generate into out, scale in place.
template <class Chip>
class MonoCore final : public OplCore {
public:
    MonoCore(Chip* chip, int32_t gain, OplCoreKind kind) : chip_(chip), gain_(gain), kind_(kind) {}

    void write(uint8_t reg, uint8_t value) override
    {
        // Ken's core drops a two-operator voice without feedback (FM, FB 0)
        // to near silence (40 dB down) once its carrier decays towards a low
        // sustain level; the smallest feedback, about as clean, plays right.
        if (kind_ == OplCoreKind::ken && reg >= opl::kFeedback && reg < opl::kFeedback + opl::kChannels
            && (value & 0x0F) == 0)
            value |= 0x02;
        chip_->write(reg, value);
    }

    void generate(int16_t* out, size_t n) override
    {
        generate_raw(out, n);
        level(out, n);
    }

    void generate_raw(int16_t* out, size_t n) override
    {
        while (n > 0) {
            const size_t k = n < kChunk ? n : kChunk;
            chip_->update(out, static_cast<int>(k));
            out += k;
            n -= k;
        }
    }

    void level(int16_t* samples, size_t n) override { level_samples(samples, 1, samples, n, gain_); }

    unsigned delay_samples() const override { return 0; }
    OplCoreKind kind() const override { return kind_; }

private:
    std::unique_ptr<Chip> chip_;
    int32_t gain_;
    OplCoreKind kind_;
};

// Nuked always renders stereo and applies writes two samples late. In OPL2
// mode both channels carry the same mix, so the left one is the mono output.
class NukedCore final : public OplCore {
public:
    explicit NukedCore(uint32_t rate) : chip_(static_cast<int>(rate)) {}

    void write(uint8_t reg, uint8_t value) override { chip_.write(reg, value); }

    void generate(int16_t* out, size_t n) override
    {
        while (n > 0) {
            const size_t k = n < kChunk ? n : kChunk;
            chip_.update(scratch_, static_cast<int>(k));
            level_samples(scratch_, 2, out, k, kGainNuked);
            out += k;
            n -= k;
        }
    }

    unsigned delay_samples() const override { return 2; }
    OplCoreKind kind() const override { return OplCoreKind::nuked; }

private:
    CNemuopl chip_;
    int16_t scratch_[2 * kChunk];
};

std::unique_ptr<OplCore> make_satoh(uint32_t rate)
{
    auto* chip = new CEmuopl(static_cast<int>(rate), true, false);
    // The wrapper sizes its mix buffers on first use: do that here, once,
    // with the largest chunk, so generate() never allocates. Then reset.
    int16_t prime[kChunk];
    chip->update(prime, static_cast<int>(kChunk));
    chip->init();
    chip->settype(Copl::TYPE_OPL2); // one chip, not the dual pair
    return std::make_unique<MonoCore<CEmuopl>>(chip, kGainSatoh, OplCoreKind::satoh);
}

} // namespace

bool parse_opl_core(const char* name, OplCoreKind& out)
{
    if (!name)
        return false;
    static constexpr OplCoreKind kinds[] = {OplCoreKind::nuked, OplCoreKind::woody, OplCoreKind::satoh,
                                            OplCoreKind::ken};
    for (OplCoreKind k : kinds) {
        if (strcasecmp(name, opl_core_name(k)) == 0) {
            out = k;
            return true;
        }
    }
    return false;
}

const char* opl_core_name(OplCoreKind kind)
{
    switch (kind) {
    case OplCoreKind::nuked: return "nuked";
    case OplCoreKind::woody: return "woody";
    case OplCoreKind::satoh: return "satoh";
    case OplCoreKind::ken: return "ken";
    }
    return "nuked";
}

std::unique_ptr<OplCore> make_opl_core(OplCoreKind kind, uint32_t rate)
{
    switch (kind) {
    case OplCoreKind::nuked: return std::make_unique<NukedCore>(rate);
    case OplCoreKind::woody:
        return std::make_unique<MonoCore<CWemuopl>>(new CWemuopl(static_cast<int>(rate), true, false), kGainWoody,
                                                    OplCoreKind::woody);
    case OplCoreKind::satoh: return make_satoh(rate);
    case OplCoreKind::ken: {
        // Ken's emulator keeps its state in globals: one ken core at a time.
        auto* chip = new CKemuopl(static_cast<int>(rate), true, false);
        adlibsetvolume(4096); // default 8192 clips inside the core past four full voices
        return std::make_unique<MonoCore<CKemuopl>>(chip, kGainKen, OplCoreKind::ken);
    }
    }
    return nullptr;
}

} // namespace lyrovane
