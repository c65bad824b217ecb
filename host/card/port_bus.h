// The ISA port bus: the sound layer reaches the card only through these calls.
#pragma once
#include <cstdint>

namespace lyrovane {

// Something that answers I/O ports: the emulated card, or a fake in tests.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t port_read(uint16_t port) = 0;
    virtual void port_write(uint16_t port, uint8_t value) = 0;
    // A busy-wait loop of the sound layer ran this many empty iterations; the
    // device lets that much emulated time pass.
    virtual void bus_wait(uint32_t iterations) = 0;
    // count reads of one port whose values nobody looks at (the FM driver's
    // write delays): the device must end up as after that many port_read
    // calls. A device whose reads have no side effects can just let the time
    // pass.
    virtual void port_read_discard(uint16_t port, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            (void)port_read(port);
    }
};

// The device on the bus (nullptr: nothing answers, reads give FFh as an empty
// ISA bus does). The emulated card is called directly, without the virtual
// dispatch, since every register write of a tick passes here. Attach before the first access; not thread-safe by itself,
// callers serialise through the audio lock (see host/README.md).
void port_bus_attach(PortDevice* device);
PortDevice* port_bus_device();

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_wait(uint32_t iterations);
// count reads of port, the values thrown away: as count port_in calls.
void port_in_discard(uint16_t port, uint32_t count);

} // namespace lyrovane
