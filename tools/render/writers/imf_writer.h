// The OPL2 register stream as an id Software Music Format file of type 1: a
// length word, four-byte records (register, value, the wait after it in
// ticks of 560 or 700 Hz) and a tag of the title and the program.
//
// Each write's tick is rounded from its time since the start, so the waits
// carry no drift, though each is a whole tick; the writes of one timer
// tick go out together (write_clusters.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "host/card/opl_write_sink.h"
#include "tools/render/writers/write_clusters.h"

namespace lyrovane {

class ImfWriter : public OplWriteSink {
public:
    static constexpr uint32_t kRate = 560; // the usual rate (.imf)
    static constexpr uint32_t kWolfRate = 700; // the other one (.wlf)

    explicit ImfWriter(uint32_t rate = kRate);
    void opl_write(uint64_t time_ns, uint8_t reg, uint8_t value) override;
    // The whole file, waiting up to end_ns. Empty when the data outgrow the
    // length word (16383 records).
    std::vector<uint8_t> finish(uint64_t end_ns, const std::string& title, const std::string& program);

    uint64_t ticks() const { return last_tick_; }

private:
    uint64_t tick_at(uint64_t time_ns) const;
    void wait_until(uint64_t tick);
    void put_cluster(uint64_t at, const std::vector<WriteClusters::Write>& writes);

    WriteClusters clusters_;

    uint32_t rate_;
    std::vector<uint8_t> records_;
    uint64_t last_tick_ = 0; // of the last record
};

} // namespace lyrovane
