// What both halves of the player do alike: the messages, the help, the
// remote control of a playing copy and the main flow up to the point where a
// song must be installed. The front (`lyrovane`) runs this and starts the
// installing half (`lyrovane-resident`) only for an install, so that a
// remote command maps neither SDL nor libadplug.
#pragma once
#include <string>
#include "control/remote.h"
#include "player/front/player_args.h"

namespace lyrovane {

// Messages to standard output, none under /M (set_quiet).
void set_quiet(bool quiet);
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A diagnostic on stderr, also under /M.
void complain(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void print_help();
// Why no copy could be steered; the exit code (1).
int cannot_reach(const RemoteCopy& copy, Attach why);
// The first row that applies, as the remote control of a playing copy.
// False, with nothing said, when the copy left meanwhile (its song ended):
// the run goes on as one that found no copy.
bool remote_control(RemoteCopy& copy, const PlayerArgs& a, const std::string& file);

// `lyrovane --status [--json]`: what the playing copy plays, as text or one
// JSON object; 0 when a copy plays, 1 with "Not playing" when none does, 1
// with a word on stderr when its segment or status cannot be used.
int show_status(bool json);

// `lyrovane --pause`, `--resume`, `--toggle` (PAUSE_ON, PAUSE_OFF,
// PAUSE_TOGGLE): "Music Paused" or "Music Resumed", as the copy is now; 1
// with "Not playing" when no copy plays.
int pause_copy(uint8_t request);

// The first argument by which the front tells the installing half that the
// help is on the screen already.
inline constexpr const char* kFrontMark = "--from-front";

struct FrontStep {
    bool install = false; // go on and install the song
    int exit_code = 0; // otherwise end with this
    PlayerArgs args; // with /A applied
    std::string file; // the song file name
};

// Steps up to the install: help, a playing copy steered, /F, /Q, no name.
FrontStep run_front(const PlayerArgs& a, bool help_shown);

} // namespace lyrovane
