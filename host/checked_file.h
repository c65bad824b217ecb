// The one checked reader every program loads files through, and the DOS-like
// name lookup: the exact name first, then each path component matched without
// regard to case (SOUND.CFG and sound.cfg are one file).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace lyrovane {

enum class ReadStatus { ok, not_found, is_directory, unreadable, too_large };

// The existing file `path` names, case-insensitively per component; the name
// unchanged when nothing matches.
std::string resolve_dos_path(const std::string& path);

// A data file named without a directory: the current directory first, then
// datadir (the installed share/lyrovane). A name with a directory is only
// resolved. The name unchanged when nothing matches.
std::string find_data_file(const std::string& name, const std::string& datadir);

// share/lyrovane beside the running program's bin/ (an installed tree stays
// relocatable); empty when the program's own path cannot be read.
std::string installed_data_dir();

// Reads the whole file into buf (capacity cap). got is the number of bytes
// read; a file longer than cap gives too_large with got = its full length.
ReadStatus read_whole_file(const std::string& path, uint8_t* buf, size_t cap, size_t& got);

// Reads the first cap bytes of a file (all of it when shorter): for formats
// whose readers take a fixed-size start and ignore the rest. got is the number
// of bytes read; more tells whether the file went on past cap.
ReadStatus read_file_start(const std::string& path, uint8_t* buf, size_t cap, size_t& got, bool& more);

const char* read_status_text(ReadStatus status);

} // namespace lyrovane
