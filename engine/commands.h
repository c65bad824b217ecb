// The command bytes of the resident player's control block (cb_command), as
// the tick reads them and the control library writes them.
#pragma once
#include <cstdint>

namespace lyrovane {

enum : uint8_t {
    CB_FINISH = 'Z',
    CB_STOP = 'W',
    CB_REPEAT = 'R',
    CB_VOLUME = 'V',
    CB_LOADING = 'X', // the song buffer is being overwritten
    CB_LOADED = 'x', // a new body is in the buffer
};

} // namespace lyrovane
