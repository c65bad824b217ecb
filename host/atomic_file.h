// A file written beside its final name and renamed over it only when whole,
// so a failed or interrupted write leaves the old file as it was.
#pragma once
#include <cstdio>
#include <string>

namespace lyrovane {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False when the temporary file cannot be made, or when the name is
    // taken by something that is not a regular file (a directory, a device).
    bool open(const std::string& path);
    std::FILE* file() { return file_; }
    // Flushes, syncs and closes the temporary file. False on any failure.
    // Files saved together are all finished before the first is renamed.
    bool finish();
    // Finishes if not yet done, renames over the final name. False on any
    // failure; the temporary file is gone then.
    bool commit();
    const std::string& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    bool finished_ = false;
    std::string path_, temp_;
};

} // namespace lyrovane
