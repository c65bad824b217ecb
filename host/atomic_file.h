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

    bool open(const std::string& path);
    std::FILE* file() { return file_; }
    // Flushes, syncs, renames over the final name. False on any failure.
    bool commit();
    const std::string& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_, temp_;
};

} // namespace lyrovane
