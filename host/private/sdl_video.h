// Starting SDL's video for a window that someone can see.
#pragma once
#include <string>

namespace lyrovane {

// SDL video and events started, on a driver that shows its windows. Without
// a desktop (no DISPLAY or WAYLAND_DISPLAY), or when SDL falls back to a
// driver that shows nothing, false with the reason: a window nobody sees
// would wait for keys forever. Only an explicit SDL_VIDEODRIVER (tests,
// screenshots) may choose such a driver. Each true wants one
// SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS).
bool sdl_video_start(std::string& why_not);

} // namespace lyrovane
