// One of libadplug's OPL emulator cores behind a small interface. Every core
// gives the same layout (mono, 16-bit) and the same level for the same writes:
// one full-level sine voice peaks near 3640, so nine stay below full scale
// (satoh's own mix clips past four full voices). generate() never allocates.
// ken keeps its state in globals: have at most one ken core at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lyrovane {

enum class OplCoreKind { nuked, woody, satoh, ken };

class OplCore {
public:
    virtual ~OplCore() = default;
    virtual void write(uint8_t reg, uint8_t value) = 0;
    // Next n mono samples, level-matched across cores.
    virtual void generate(int16_t* out, size_t n) = 0;
    // generate() in two steps, for a caller that cuts the core's calls
    // finely (at every write's sample): the core's own samples, then the
    // level stage over a whole run of them at once, in place. Together the
    // same samples as generate().
    virtual void generate_raw(int16_t* out, size_t n) { generate(out, n); }
    virtual void level(int16_t* /*samples*/, size_t /*n*/) {}
    // Samples between a write and its first effect on the output (nuked: 2).
    virtual unsigned delay_samples() const = 0;
    virtual OplCoreKind kind() const = 0;
};

// False for an unknown name. Names: nuked, woody, satoh, ken.
bool parse_opl_core(const char* name, OplCoreKind& out);
const char* opl_core_name(OplCoreKind kind);
std::unique_ptr<OplCore> make_opl_core(OplCoreKind kind, uint32_t rate);

} // namespace lyrovane
