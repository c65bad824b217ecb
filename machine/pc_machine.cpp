/*
 * Passes a graphics program's requests on to the display, keyboard and pointer that it wires
 * together once. Questions about the close request and the shift flags pump the window's events
 * first, so that the answer takes in what has arrived up to the call.
 */
#include "machine/pc_machine.h"

#include "host/process/quit_signal.h"

namespace lyrovane {

PcMachine::PcMachine(const PcMachineOptions& options)
    : quit_signals_(options.catch_quit_signals), display_(options.paced), pointer_(&display_),
      gfx_(display_, &keyboard_, &pointer_)
{
    // Before SDL starts: it leaves handlers that are already there alone.
    if (quit_signals_) {
        catch_quit_signals();
        pass_quit_signal_to_children();
    }
    display_.attach(&keyboard_, &pointer_);
}

bool PcMachine::display_available(std::string& why_not)
{
    return VgaDisplay::display_available(why_not);
}

bool PcMachine::open_window(const std::string& title, std::string& why_not)
{
    return display_.open(title, why_not);
}

bool PcMachine::close_requested()
{
    display_.pump();
    return keyboard_.close_requested();
}

bool PcMachine::take_close_request()
{
    display_.pump();
    return keyboard_.take_close_request();
}

uint8_t PcMachine::held_flags()
{
    display_.pump();
    return keyboard_.held_flags();
}

void PcMachine::discard_keys()
{
    while (keyboard_.key_waiting())
        keyboard_.read_key();
}

int PcMachine::quit_signal() const
{
    // The qualified name reaches the namespace's function; the bare name would call this method
    // again without end.
    return quit_signals_ ? lyrovane::quit_signal() : 0;
}

} // namespace lyrovane
