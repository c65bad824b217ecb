#pragma once
#include <cstdint>

namespace lyrovane {

// Receives every OPL register write with the card's emulated time of the write.
class OplWriteSink {
public:
    virtual ~OplWriteSink() = default;
    virtual void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) = 0;
};

} // namespace lyrovane
