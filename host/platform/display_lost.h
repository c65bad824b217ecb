// A window program whose X server goes away (killed, a logout): Xlib ends
// the program from inside whatever call met the closed connection, and a
// handler of its own must not return. The hook keeps what must be kept
// (the main thread, inside an event pump or a frame); then the program ends
// with status 1 at once, without running destructors that might wait.
#pragma once

namespace lyrovane {

using DisplayLostHook = void (*)(void* arg);
// The hook to run first; null for none.
void set_display_lost_hook(DisplayLostHook hook, void* arg);
// Watches the connection of SDL's X11 driver; nothing under another one.
void watch_display_loss();

} // namespace lyrovane
