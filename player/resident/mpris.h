// The playing copy as an MPRIS 2 player on the session bus, so that the
// desktop's media keys and sound menus see and steer it. Through sd-bus: a
// small C library with no main loop of its own, driven from the copy's main
// loop (which sleeps on the bus's socket too), and only in the copy: the front loads no bus
// library. Without a session bus (headless, ssh, CI) it does nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include "control/copy_status.h"

namespace lyrovane {

struct MprisActions {
    std::function<void(uint8_t pause_request)> pause; // PAUSE_ON, PAUSE_OFF, PAUSE_TOGGLE
    std::function<void()> stop;
    std::function<void(int16_t volume)> volume; // 0-255
};

class Mpris {
public:
    explicit Mpris(MprisActions actions);
    ~Mpris();
    Mpris(const Mpris&) = delete;
    Mpris& operator=(const Mpris&) = delete;

    // Connects and takes the name; false (silently) without a session bus
    // or when built without sd-bus.
    bool start();
    // Answers what the bus has for us, then tells it what changed since
    // the last look (PropertiesChanged). track: the loads taken, so that a
    // new song gets a new track id. True when the bus had something: what
    // that changed is told at the next look, which is then due at once.
    bool look(const CopyState& state, uint32_t track);
    // What the main loop waits on for the bus: its socket (-1 without a
    // bus) and the poll events it wants.
    int poll_fd() const;
    short poll_events() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace lyrovane
