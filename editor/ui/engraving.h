// E's engraving away from the key loop: LilyPond takes seconds, and the
// window goes on drawing and taking keys meanwhile. One runs at a time, on a
// thread of its own; its MusicXML is made when E is pressed, so later edits
// do not reach it. The two files are committed together by the atomic
// writer, or neither. Stopping (the user leaves) ends LilyPond's processes
// and writes nothing.
#pragma once
#include <atomic>
#include <string>
#include <thread>
#include "music/engrave.h"

namespace lyrovane::ui {

struct EngravingResult {
    enum class Outcome { written, missing, failed };
    Outcome outcome = Outcome::failed;
    std::string failed; // the file not written (failed)
    std::string error; // the cause (missing, failed)
};

class Engraving {
public:
    Engraving() = default;
    ~Engraving();
    Engraving(const Engraving&) = delete;
    Engraving& operator=(const Engraving&) = delete;

    // Starts engraving musicxml into xml_name and pdf_name; false when one
    // is still running (nothing started). engraved, when given, is what
    // LilyPond reads instead (the score with its bars exact, which LilyPond
    // would otherwise pad to the meter).
    bool start(std::string musicxml, std::string xml_name, std::string pdf_name,
               int step_seconds = music::kEngraveStepSeconds, std::string engraved = {});
    // True from start until its result is taken.
    bool running() const { return started_; }
    // True once the running one has ended (its result waits to be taken).
    bool ended() const { return started_ && done_.load(std::memory_order_acquire); }
    // The outcome of the one that ended, once; false while it runs or when
    // none was started.
    bool take_result(EngravingResult& r);
    // Ends a running engraving: LilyPond's processes killed, nothing
    // written, the thread joined. Returns at once when none runs.
    void stop();

private:
    void run(std::string musicxml, std::string engraved, std::string xml_name, std::string pdf_name, int step_seconds);
    // Kills the process groups the engraving thread started.
    void end_steps();

    std::thread worker_;
    bool started_ = false;
    std::atomic<bool> done_{false}, stopping_{false};
    std::atomic<int> tid_{0};
    EngravingResult result_; // written by the thread before done_
};

} // namespace lyrovane::ui
