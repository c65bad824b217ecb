// The OPL2 register stream as a DOSBox Raw OPL file, version 2.0: register
// and value pairs through a code map, with delays in milliseconds.
//
// Times are rounded to whole milliseconds from the start, so no drift builds
// up; the writes of one timer tick go out together (write_clusters.h). The code map holds the
// registers in the order of their first write, so it is known only at the
// end: the file is made whole in finish().
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "host/card/opl_write_sink.h"
#include "tools/render/writers/write_clusters.h"

namespace lyrovane {

class DroWriter : public OplWriteSink {
public:
    // An OPL2 has 120 registers that do something; the map takes 126 codes,
    // leaving two for the delays.
    static constexpr size_t kMaxCodes = 126;

    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override;
    // The whole file, with delays up to end_ns and a tag of the title and
    // the program. Empty when more registers were written than the map holds.
    std::vector<uint8_t> finish(uint64_t end_ns, const std::string& title, const std::string& program);

    uint64_t milliseconds() const { return written_ms_; }

private:
    void delay_until(uint64_t ms);
    void put(uint8_t reg, uint8_t value);

    WriteClusters clusters_;

    std::vector<uint8_t> pairs_; // codes and values; delays use 0xFE and 0xFF until finish()
    std::vector<uint8_t> codes_; // code -> register
    int16_t code_of_[256] = {};
    uint64_t written_ms_ = 0;
    bool too_many_ = false;
};

} // namespace lyrovane
