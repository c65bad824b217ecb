// A tool's outputs are all new or all old: every one is written and synced
// beside its name first, and only then are they renamed into place, with
// the ending signals held back meanwhile, so that a failure or Ctrl+C never
// leaves a new file beside an old one.
#pragma once
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "base/shown_name.h"
#include "files/atomic_file.h"

namespace lyrovane::cli {

// Finishes every file, then commits them all. Null entries (outputs not
// asked for) are skipped. Null when all were committed, else the first
// that failed (its why_not() says why); a failure before the renames leaves
// every old file as it was and no temporary file.
inline AtomicFile* commit_together(const std::vector<AtomicFile*>& files)
{
    for (AtomicFile* f : files)
        if (f && !f->finish())
            return f;
    // A signal among the renames would leave some names new and some old:
    // it is taken when the last is in place (the program then ends by it).
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, s);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    AtomicFile* failed = nullptr;
    for (AtomicFile* f : files)
        if (f && !failed && !f->commit())
            failed = f;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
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
    if (AtomicFile* failed = commit_together(all)) {
        error = shown_name(failed->path()) + ": cannot write: " + failed->why_not();
        return false;
    }
    return true;
}

} // namespace lyrovane::cli
