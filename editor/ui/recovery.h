// The recovery copy: while the score is modified, a score file of it under
// the user's state directory ($XDG_STATE_HOME/lyrovane, by default
// ~/.local/state/lyrovane, made 0700), named after the score (NAME.lvx, or
// .unnamed.lvx without a name), written through the atomic writer at most
// every 30 s and only when it changed, and removed once the score is saved,
// cleared or left with Y. A copy found at the start is one that a run left
// behind when it ended without leaving normally (killed, crashed, power lost).
//
// The write runs on a thread of its own, so that it never delays a key: the
// main loop only copies the score's bytes between passes. One composer at a
// time keeps copies (a lock file in the directory); a second runs without.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "editor/core/editor.h"

namespace lyrovane::ui {

// $XDG_STATE_HOME/lyrovane when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/lyrovane; empty when neither can be had.
std::string recovery_dir_from_env();

class Recovery {
public:
    // Milliseconds from any fixed point; null: the monotonic clock.
    using Clock = uint64_t (*)();
    static constexpr uint64_t kIntervalMs = 30000;

    explicit Recovery(std::string dir, Clock clock = nullptr);
    ~Recovery();
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    // Makes the directory (and the missing ones above it) 0700 and takes the
    // lock; false, with the reason on stderr, when copies cannot be kept
    // (no directory, one that is not this user's, another composer running).
    bool open();
    bool enabled() const { return enabled_; }

    // The newest copy in the directory, or "" (none, or not open).
    std::string find_copy() const;
    // The score's name a copy stands for ("" for .unnamed.lvx).
    static std::string name_of(const std::string& path);
    // Y: the copy becomes the score (modified, named as before); false when
    // it cannot be read, and nothing changed. It stays on disk as the
    // current copy.
    bool load_copy(Editor& ed, const std::string& path);
    // N: the copy goes.
    void remove_copy(const std::string& path);
    // A copy the user has not answered for: never written over this run.
    void keep(const std::string& path) { kept_ = path; }

    // Between passes: the copy written, replaced or removed as the score
    // stands. Copies the bytes; the file work is left to the writer thread.
    // at_once: without waiting out the interval (the window is being closed,
    // or the session is ending and a kill may follow the question).
    void after_pass(const Editor& ed, bool at_once = false);
    // The user left with Y: the copy goes; then the writer ends. Returns when
    // the disk is as it should be.
    void discard();
    // Waits for the writer and ends it (before the program is replaced).
    void shutdown();
    // Returns when the writer has done everything asked of it so far.
    void wait_idle();

    // The file a score would be kept in.
    std::string copy_path(const char* score_name) const;

private:
    struct Job {
        std::string path; // the copy to write, or "" for none
        std::vector<uint8_t> bytes; // what to write
        std::string remove; // a copy to remove after, or ""
    };
    void push(Job job);
    void run();
    uint64_t now() const;
    void snapshot(const Editor& ed, std::vector<uint8_t>& out) const;

    std::string dir_;
    Clock clock_;
    bool enabled_ = false;
    int lock_fd_ = -1;
    // The main loop's view of the disk.
    std::string on_disk_;
    std::vector<uint8_t> written_, scratch_;
    uint64_t last_write_ = 0, next_look_ = 0;
    bool ever_written_ = false;
    std::string kept_;

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool busy_ = false, stop_ = false, warned_ = false;
    std::thread worker_;
};

} // namespace lyrovane::ui
