#include "editor/ui/engraving.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "files/atomic_file.h"
#include "host/process/proc_stat.h"

namespace lyrovane::ui {

namespace {

// The pids in a /proc children list ("12 34 ").
std::vector<long> read_pids(const std::string& path, bool& opened)
{
    std::vector<long> pids;
    // The kernel's list of a thread's children: no file anyone names to us.
    std::FILE* f = std::fopen(path.c_str(), "r");
    opened = f != nullptr;
    if (!f)
        return pids;
    long pid = 0;
    while (std::fscanf(f, "%ld", &pid) == 1)
        pids.push_back(pid);
    std::fclose(f);
    return pids;
}

} // namespace

Engraving::~Engraving()
{
    stop();
}

bool Engraving::start(std::string musicxml, std::string xml_name, std::string pdf_name, int step_seconds,
                      std::string engraved)
{
    if (started_)
        return false;
    done_ = false;
    stopping_ = false;
    tid_ = 0;
    result_ = EngravingResult();
    started_ = true;
    worker_ = std::thread(
        [this, x = std::move(musicxml), e = std::move(engraved), xn = std::move(xml_name), pn = std::move(pdf_name),
         step_seconds]() mutable { run(std::move(x), std::move(e), std::move(xn), std::move(pn), step_seconds); });
    return true;
}

void Engraving::run(std::string musicxml, std::string engraved, std::string xml_name, std::string pdf_name,
                    int step_seconds)
{
    tid_ = int(::syscall(SYS_gettid));
    std::vector<uint8_t> pdf;
    EngravingResult r;
    const music::EngraveStatus es =
        music::engrave_pdf(engraved.empty() ? musicxml : engraved, pdf, r.error, step_seconds);
    r.failed = pdf_name;
    if (es == music::EngraveStatus::missing) {
        r.outcome = EngravingResult::Outcome::missing;
    } else if (es == music::EngraveStatus::ok && !stopping_) {
        // Both finished before either is renamed into place; a stop before
        // the renames leaves the old files and no temporary one.
        AtomicFile x, f;
        AtomicFile* bad = !x.open(xml_name) || !x.write(musicxml.data(), musicxml.size()) ? &x
            : !f.open(pdf_name) || !f.write(pdf.data(), pdf.size())                       ? &f
            : !x.finish()                                                                 ? &x
            : !f.finish()                                                                 ? &f
            : stopping_                                                                   ? nullptr
            : !x.commit()                                                                 ? &x
            : !f.commit()                                                                 ? &f
                                                                                          : nullptr;
        if (!bad) {
            r.outcome = EngravingResult::Outcome::written;
        } else {
            r.failed = bad->path();
            r.error = bad->why_not();
        }
    }
    result_ = std::move(r);
    done_.store(true, std::memory_order_release);
}

bool Engraving::take_result(EngravingResult& r)
{
    if (!started_ || !done_.load(std::memory_order_acquire))
        return false;
    worker_.join();
    started_ = false;
    r = std::move(result_);
    return true;
}

void Engraving::end_steps()
{
    const long self = long(::getpid());
    std::vector<long> pids;
    bool listed = false;
    if (const int tid = tid_)
        pids = read_pids("/proc/self/task/" + std::to_string(tid) + "/children", listed);
    if (!listed) {
        // A kernel without children lists: every child of the process.
        if (DIR* d = ::opendir("/proc")) {
            while (const dirent* e = ::readdir(d)) {
                char* end = nullptr;
                const long pid = std::strtol(e->d_name, &end, 10);
                if (pid > 0 && *end == 0)
                    pids.push_back(pid);
            }
            ::closedir(d);
        }
    }
    // Each step runs as the leader of a group of its own, with whatever it
    // starts (lilypond's ghostscript): the whole group goes. The leader is
    // reaped by the engraving thread only after this kill, so its group id
    // is not yet free for another.
    for (const long pid : pids) {
        if (ProcStat st; read_proc_stat(pid, st) && st.ppid == self && st.pgrp == pid)
            ::kill(pid_t(-pid), SIGKILL);
    }
}

void Engraving::stop()
{
    if (!started_)
        return;
    stopping_ = true;
    // A step may start between two looks: look again until the thread ends
    // (a killed step ends it within its 20 ms poll), bounded.
    for (int i = 0; i < 3000 && !done_.load(std::memory_order_acquire); ++i) {
        end_steps();
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    worker_.join();
    started_ = false;
}

} // namespace lyrovane::ui
