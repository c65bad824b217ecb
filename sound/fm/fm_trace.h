// LYROVANE_TRACE: one line per driver call, "T OP ARGS", appended to a file
// (the running programs' log), or written to a file the caller holds.
#pragma once
#include <cstdint>

namespace lyrovane {

class FmTrace {
public:
    FmTrace() = default;
    ~FmTrace();
    FmTrace(const FmTrace&) = delete;
    FmTrace& operator=(const FmTrace&) = delete;

    // Opens the file in append mode; false (and a message on stderr) if it cannot.
    bool open(const char* path);
    // Writes to a file the caller has open and closes (not this trace).
    void use_fd(int fd);
    void close();
    // 0, or the errno of the first line that could not be written.
    int error() const { return error_; }
    bool is_open() const;

    // T in every line is read from here (the sequencer's tick count); 0 if unset.
    void set_tick_counter(const uint32_t* ticks);

    // One line: "T op a b c" with as many numbers as given (-1 ends the list).
    void line(const char* op, int a = -1, int b = -1, int c = -1);
    // "T init 220": the port in hex.
    void line_init(uint16_t port);
    // "T busy op"
    void line_busy(const char* op);

private:
    void write_line(char* buf, char* end);
    uint32_t tick() const;

    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    const uint32_t* ticks_ = nullptr;
};

// Opens the file named by LYROVANE_TRACE, if set. False when unset or unopenable.
bool fm_trace_open_from_env(FmTrace& trace);

} // namespace lyrovane
