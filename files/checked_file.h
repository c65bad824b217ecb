// The one checked reader every program loads outside input through. A name
// is looked at before it is opened and opened without blocking, so a FIFO, a
// socket, a device or a directory is refused at once, never waited on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lyrovane {

enum class ReadStatus {
    ok,
    not_found,
    is_directory,
    not_regular, // a FIFO, a socket or a device
    unreadable, // errno says why (no permission, an I/O error)
    too_large,
};

// What the name is, without opening it: ok for a regular file. For
// questions such as "is this name taken by a file" that must never block.
ReadStatus probe_file(const std::string& path);

// Reads the whole file into buf (capacity cap). got is the number of bytes
// read; a file longer than cap gives too_large with got = its full length.
ReadStatus read_whole_file(const std::string& path, uint8_t* buf, size_t cap, size_t& got);

// The same into a vector that grows to the file's length, up to cap bytes.
ReadStatus read_whole_file(const std::string& path, std::vector<uint8_t>& out, size_t cap);

// Reads the first cap bytes of a file (all of it when shorter): for formats
// whose readers take a fixed-size start and ignore the rest. got is the number
// of bytes read; more tells whether the file went on past cap.
ReadStatus read_file_start(const std::string& path, uint8_t* buf, size_t cap, size_t& got, bool& more);

// The cause for a message ("cannot read x.syp: not a regular file"). For
// unreadable, pass the errno the read left to name the system's reason.
const char* read_status_text(ReadStatus status, int error = 0);

} // namespace lyrovane
