// The atomic writer's temporary files that are alive right now, so that a
// signal which ends the program does not leave them behind.
//
// While a temporary file lives, SIGINT, SIGTERM, SIGHUP (and SIGXFSZ, a
// write past the file-size limit) that would end the program (their disposition is the default) first remove it, then end
// the program as the signal would have. A program with handlers of its own
// keeps them: if its handler ends the program at once (_exit), it calls
// remove_temp_files() first; if it only sets a flag, the writer's own
// clean-up runs as the program unwinds.
#pragma once

namespace lyrovane {

// Registers a temporary file (the name is copied); -1 when every slot is
// taken or the name is too long, and the file is then not cleaned up on a
// signal. Installs the signal clean-up for signals still at their default.
int temp_file_register(const char* path);
// The file is gone or has become the real one.
void temp_file_forget(int slot);

// Unlinks every registered temporary file. Async-signal-safe.
void remove_temp_files();

} // namespace lyrovane
