/*
 * Forwards port reads, writes and waits to one attached device held in a global pointer; with none
 * attached, reads give 0xFF and the rest do nothing.
 */
#include "host/port_bus.h"

namespace lyrovane {

namespace {
PortDevice* g_device = nullptr;
}

void port_bus_attach(PortDevice* device) { g_device = device; }
PortDevice* port_bus_device() { return g_device; }

uint8_t port_in(uint16_t port) { return g_device ? g_device->port_read(port) : 0xFF; }

void port_out(uint16_t port, uint8_t value)
{
    if (g_device)
        g_device->port_write(port, value);
}

void port_wait(uint32_t iterations)
{
    if (g_device)
        g_device->bus_wait(iterations);
}

} // namespace lyrovane
