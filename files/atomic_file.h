// The one atomic writer: a file is written beside its final name, synced,
// and renamed over it only when whole, so a failed or interrupted write
// leaves the old file as it was and no temporary file behind.
//
// A target that exists and is not a regular file (a device, a FIFO, a
// directory) is refused, and so is one its owner may not write ("read-only
// file"). A symbolic link is written through to the file it names, and the
// link stays, where the kernel's protected_symlinks rule would follow it: in
// a sticky world-writable directory, only a link of the user's or of the
// directory's owner. The new file keeps the old one's permission bits
// exactly (a new one gets what the umask gives) and its group where the user
// may give it. A save replaces the name; other hard links keep the old text.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace lyrovane {

class AtomicFile {
public:
    enum class Mode {
        replace, // the usual: a new file, or the old one replaced
        create_only, // only when no entry of that name exists; never replaces
    };

    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False, with why_not(), when the temporary file cannot be made or the
    // name is taken by something that must not be replaced.
    bool open(const std::string& path, Mode mode = Mode::replace);
    std::FILE* file() { return file_; }
    // Writes to the temporary file; false (and why_not) on a short write.
    bool write(const void* data, size_t n);
    // Flushes, syncs and closes the temporary file. False on any failure.
    // Files saved together are all finished before the first is renamed.
    bool finish();
    // Finishes if not yet done, renames over the final name and syncs the
    // directory. False on any failure; the temporary file is gone then. A
    // failed sync of the directory is reported with the new file in place.
    bool commit();

    const std::string& path() const { return path_; }
    // The cause of the last failure: "not a regular file", "read-only file",
    // "No space left on device", a planted link named with its owner, ...
    const char* why_not() const;

private:
    bool fail(int error);
    void drop_temp();

    std::FILE* file_ = nullptr;
    bool finished_ = false;
    Mode mode_ = Mode::replace;
    int error_ = 0; // errno, or one of the refusals below
    int slot_ = -1;
    std::string path_, target_, temp_, why_;
};

// The whole of data as the file path, through an AtomicFile. False with the
// cause in why_not (when given).
bool write_file_atomically(const std::string& path, const void* data, size_t n, std::string* why_not = nullptr,
                           AtomicFile::Mode mode = AtomicFile::Mode::replace);

} // namespace lyrovane
