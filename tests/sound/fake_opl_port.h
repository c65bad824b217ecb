// A port device that decodes OPL2 register writes at one address pair into a
// register image and a log, and counts the status reads after each access.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>
#include "host/card/opl_registers.h"
#include "host/card/port_bus.h"

namespace lyrovane::test {

struct RegWrite {
    uint8_t reg;
    uint8_t value;
    bool operator==(const RegWrite&) const = default;
};

class FakeOplPort : public PortDevice {
public:
    explicit FakeOplPort(uint16_t reg_port = 0x228) : reg_port_(reg_port) { port_bus_attach(this); }
    ~FakeOplPort() override { port_bus_attach(nullptr); }

    uint8_t port_read(uint16_t port) override
    {
        if (port == reg_port_)
            ++reads_since_write;
        else
            ++stray_accesses;
        return opl::kStatusLowBits; // an OPL2's idle status
    }

    void port_write(uint16_t port, uint8_t value) override
    {
        if (port == reg_port_) {
            reads_before_write.push_back(reads_since_write);
            reads_since_write = 0;
            latch_ = value;
            latched_ = true;
        } else if (port == reg_port_ + 1 && latched_) {
            reads_before_write.push_back(reads_since_write);
            reads_since_write = 0;
            regs[latch_] = value;
            log.push_back({latch_, value});
            if (on_value)
                on_value(latch_, value);
        } else {
            ++stray_accesses;
        }
    }

    void bus_wait(uint32_t) override { ++waits; }

    // Writes since the last clear().
    void clear() { log.clear(); }

    bool wrote(uint8_t reg) const
    {
        for (const RegWrite& w : log)
            if (w.reg == reg)
                return true;
        return false;
    }

    uint8_t regs[256] = {};
    std::vector<RegWrite> log;
    std::vector<int> reads_before_write; // status reads before each port write
    int reads_since_write = 0;
    int stray_accesses = 0;
    int waits = 0;
    std::function<void(uint8_t reg, uint8_t value)> on_value;

private:
    uint16_t reg_port_;
    uint8_t latch_ = 0;
    bool latched_ = false;
};

} // namespace lyrovane::test
