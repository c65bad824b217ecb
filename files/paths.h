// What a name stands for once its symbolic links are followed: the file a
// writer must replace, and whether two names are one file.
#pragma once
#include <string>
#include <sys/types.h>

namespace lyrovane {

// The name every symbolic link in the last component leads to (relative
// links are taken from the link's own directory); the name itself when it
// is no link. A dangling link gives the name it points at. False with errno
// on a loop or a link that cannot be read. Every link is followed: this is
// where a reader's open may lead, which is what a same-file check needs.
bool follow_links(const std::string& path, std::string& out);

// A link not followed for writing: one in a sticky world-writable directory
// (/tmp, a shared folder) whose owner is neither the user (euid) nor the
// directory's owner, which another user may have planted there.
struct PlantedLink {
    std::string name;
    uid_t owner = 0;
};

// follow_links as a writer may: every link of the chain is followed only
// where the kernel's fs.protected_symlinks rule would follow it. False with
// errno EACCES and *planted set at a link that is not; a writer that
// resolves its links itself would otherwise bypass that rule.
bool follow_links_to_write(const std::string& path, std::string& out, PlantedLink& planted);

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
