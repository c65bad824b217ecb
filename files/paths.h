// What a name stands for once its symbolic links are followed: the file a
// writer must replace, and whether two names are one file.
#pragma once
#include <string>
#include <sys/types.h>

namespace lyrovane {

// The name every symbolic link in the last component leads to (relative
// links are taken from the link's own directory); the name itself when it
// is no link. A dangling link gives the name it points at. False with errno
// on a loop or a link that cannot be read.
bool follow_links(const std::string& path, std::string& out);

// A file as the system knows it: device and inode when it exists, else the
// absolute name it would get (its directory resolved), so that two names of
// a file yet to be written compare equal as well.
struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;
};

FileIdentity file_identity(const std::string& path);

// True when both names are one file, whatever their spelling.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// The directory of the running program's own executable; empty when it
// cannot be read. A program run on another's behalf (the player's installing
// half) takes that program's directory instead, so that it finds the data
// and the suite's programs where that one would.
std::string program_directory();
void set_program_directory(const std::string& dir);

} // namespace lyrovane
