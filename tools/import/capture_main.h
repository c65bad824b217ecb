// lyrovane-import's path for register captures (VGM, DRO, IMF): when the
// input's content is one, the whole run happens here.
#pragma once

namespace lyrovane::capture {

// The exit code of the run, or -1 when the input is no capture (or cannot be
// looked at), for the MIDI path to take as before.
int import_capture_main(int argc, char** argv);

} // namespace lyrovane::capture
