// A tool's outputs are all new or all old: every one is written and synced
// beside its name first, and only then are they renamed into place, with
// the ending signals held back meanwhile, so that a failure or Ctrl+C never
// leaves a new file beside an old one.
#pragma once
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "base/shown_name.h"
#include "files/atomic_file.h"
#include "files/paths.h"

namespace lyrovane::cli {

// Finishes every file, then commits them all. Null entries (outputs not
// asked for) are skipped. Null when all were committed, else the first
// that failed, with the cause in why; a failure before the renames leaves
// every old file as it was and no temporary file.
inline AtomicFile* commit_together(const std::vector<AtomicFile*>& files, std::string& why)
{
    for (AtomicFile* f : files)
        if (f && !f->finish()) {
            why = f->why_not();
            return f;
        }
    // A directory removed or closed to us while the files were made would
    // fail its rename after others took their names: asked first.
    for (AtomicFile* f : files) {
        std::string target;
        if (!f || !follow_links(f->path(), target))
            continue;
        const size_t slash = target.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
        if (::access(dir.c_str(), W_OK | X_OK) != 0) {
            why = std::strerror(errno);
            return f;
        }
    }
    // A signal among the renames would leave some names new and some old:
    // it is taken when the last is in place (the program then ends by it).
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    AtomicFile* failed = nullptr;
    for (AtomicFile* f : files)
        if (f && !failed && !f->commit()) {
            failed = f;
            why = f->why_not();
        }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return failed;
}

// Bytes made in memory for one output.
struct OutputBytes {
    std::string name;
    const void* data;
    size_t n;
};

// Every output written, then all committed together. False with
// "NAME: cannot write: WHY" in error; nothing is replaced then.
inline bool write_together(const std::vector<OutputBytes>& outputs, std::string& error)
{
    std::vector<std::unique_ptr<AtomicFile>> files;
    std::vector<AtomicFile*> all;
    for (const OutputBytes& o : outputs) {
        files.push_back(std::make_unique<AtomicFile>());
        AtomicFile& f = *files.back();
        all.push_back(&f);
        if (!f.open(o.name) || !f.write(o.data, o.n)) {
            error = shown_name(o.name) + ": cannot write: " + f.why_not();
            return false;
        }
    }
    std::string why;
    if (AtomicFile* failed = commit_together(all, why)) {
        error = shown_name(failed->path()) + ": cannot write: " + why;
        return false;
    }
    return true;
}

} // namespace lyrovane::cli
