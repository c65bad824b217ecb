/*
 * Hands each port call to the one attached device through two globals that port_bus_attach sets
 * together, the card's typed pointer being tried first. With no device attached, writes, waits and
 * discarded reads do nothing.
 */
#include "host/card/port_bus.h"

#include "host/card/emulated_card.h"

namespace lyrovane {

namespace {
PortDevice* g_device = nullptr;
EmulatedCard* g_card = nullptr; // g_device when it is the card (a final class)
} // namespace

void port_bus_attach(PortDevice* device)
{
    g_device = device;
    // The cast gives null for a null device or a fake, so attaching one also drops an earlier
    // card, which would otherwise keep answering.
    g_card = dynamic_cast<EmulatedCard*>(device);
}

PortDevice* port_bus_device()
{
    return g_device;
}

uint8_t port_in(uint16_t port)
{
    if (g_card)
        return g_card->EmulatedCard::port_read(port);
    return g_device ? g_device->port_read(port) : 0xFF;
}

void port_out(uint16_t port, uint8_t value)
{
    if (g_card)
        g_card->EmulatedCard::port_write(port, value);
    else if (g_device)
        g_device->port_write(port, value);
}

void port_wait(uint32_t iterations)
{
    if (g_card)
        g_card->EmulatedCard::bus_wait(iterations);
    else if (g_device)
        g_device->bus_wait(iterations);
}

void port_in_discard(uint16_t port, uint32_t count)
{
    if (g_card)
        g_card->EmulatedCard::port_read_discard(port, count);
    else if (g_device)
        g_device->port_read_discard(port, count);
}

} // namespace lyrovane
