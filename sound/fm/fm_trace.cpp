#include "sound/fm/fm_trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lyrovane {

namespace {

char* put_str(char* p, char* end, const char* s)
{
    while (*s && p < end)
        *p++ = *s++;
    return p;
}

char* put_uint(char* p, char* end, uint32_t v, unsigned base = 10)
{
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v);
    while (n && p < end)
        *p++ = tmp[--n];
    return p;
}

void put_stderr(const char* name, const char* a, const char* b, const char* c, const char* d)
{
    char buf[512];
    char* end = buf + sizeof buf - 1;
    char* p = put_str(buf, end, name);
    p = put_str(p, end, a);
    p = put_str(p, end, b);
    p = put_str(p, end, c);
    p = put_str(p, end, d);
    *p++ = '\n';
    ssize_t r = ::write(2, buf, static_cast<size_t>(p - buf));
    (void)r;
}

} // namespace

FmTrace::~FmTrace()
{
    close();
}

bool FmTrace::open(const char* path)
{
    close();
    // An appending log, so not the atomic writer's; O_NONBLOCK keeps a FIFO
    // nobody reads from hanging the program (it fails with ENXIO), and is
    // cleared once open so that the lines are written whole.
    fd_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd_ < 0) {
        put_stderr(program_invocation_short_name, ": cannot open trace file ", path, ": ", std::strerror(errno));
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    owned_ = true;
    return true;
}

void FmTrace::use_fd(int fd)
{
    close();
    fd_ = fd;
    owned_ = false;
}

void FmTrace::close()
{
    if (fd_ >= 0 && owned_)
        ::close(fd_);
    fd_ = -1;
    owned_ = false;
    error_ = 0;
}

bool FmTrace::is_open() const
{
    return fd_ >= 0;
}

void FmTrace::set_tick_counter(const uint32_t* ticks)
{
    ticks_ = ticks;
}

uint32_t FmTrace::tick() const
{
    // The tick may advance on another thread; a torn read is not acceptable.
    return ticks_ ? __atomic_load_n(ticks_, __ATOMIC_RELAXED) : 0;
}

// One write(2) per line: with O_APPEND each line lands whole, and nothing is
// held back in a buffer that a crash would lose.
void FmTrace::write_line(char* buf, char* p)
{
    *p++ = '\n';
    const char* q = buf;
    size_t left = static_cast<size_t>(p - buf);
    while (left) {
        ssize_t r = ::write(fd_, q, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (!error_)
                error_ = r < 0 ? errno : EIO;
            return;
        }
        q += r;
        left -= static_cast<size_t>(r);
    }
}

void FmTrace::line(const char* op, int a, int b, int c)
{
    if (fd_ < 0)
        return;
    char buf[96];
    char* end = buf + sizeof buf - 1; // room for the newline
    char* p = put_uint(buf, end, tick());
    p = put_str(p, end, " ");
    p = put_str(p, end, op);
    const int args[3] = {a, b, c};
    for (int v : args) {
        if (v < 0)
            break;
        p = put_str(p, end, " ");
        p = put_uint(p, end, static_cast<uint32_t>(v));
    }
    write_line(buf, p);
}

void FmTrace::line_init(uint16_t port)
{
    if (fd_ < 0)
        return;
    char buf[48];
    char* end = buf + sizeof buf - 1;
    char* p = put_uint(buf, end, tick());
    p = put_str(p, end, " init ");
    p = put_uint(p, end, port, 16);
    write_line(buf, p);
}

void FmTrace::line_busy(const char* op)
{
    if (fd_ < 0)
        return;
    char buf[48];
    char* end = buf + sizeof buf - 1;
    char* p = put_uint(buf, end, tick());
    p = put_str(p, end, " busy ");
    p = put_str(p, end, op);
    write_line(buf, p);
}

bool fm_trace_open_from_env(FmTrace& trace)
{
    const char* path = std::getenv("LYROVANE_TRACE");
    if (!path || !*path)
        return false;
    return trace.open(path);
}

} // namespace lyrovane
