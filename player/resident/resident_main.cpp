// lyrovane-resident: the installing half of the background song player,
// started by the front (player/main.cpp) when a song is to be installed. It
// loads the song, finds the card, starts it and returns while a detached
// copy plays on. Run by hand it is a whole player.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdarg>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "engine/song_body.h"
#include "player/front/front.h"
#include "player/resident/resident.h"
#include "control/copy_status.h"
#include "control/song_file.h"
#include "files/paths.h"
#include "host/process/run_program.h"
#include "sound/card/sb_config.h"
#include "base/sleep.h"

using namespace lyrovane;

namespace {

// Longest wait for the detached copy to say that it plays.
constexpr int kStartWaitMs = 10000;

// The song buffer, made in the segment. A segment that another run is just
// setting up is waited for; once it plays, this run steers it instead.
enum class Made { made, steered, unreachable, failed };
Made make_buffer(ResidentSegment& seg, uint16_t size, const PlayerArgs& a, const std::string& file)
{
    for (int waited = 0; waited < 1000; waited += 10) {
        if (seg.create(size))
            return Made::made;
        if (errno != EEXIST)
            return Made::failed;
        RemoteCopy copy;
        const Attach found = copy.attach();
        // (A copy that left meanwhile frees the name: look again.)
        if (found == Attach::ok && remote_control(copy, a, file))
            return Made::steered;
        if (found != Attach::none && found != Attach::ok) {
            cannot_reach(copy, found);
            return Made::unreachable;
        }
        sleep_ms(10);
    }
    return Made::failed;
}

int64_t now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads n bytes, waiting at most until deadline. False on timeout, end of
// file or error.
bool read_until(int fd, void* out, size_t n, int64_t deadline)
{
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const int64_t left = deadline - now_ms();
        if (left <= 0)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// The copy this run started and gave up on (a hung audio device, say) must
// not play on unreachable once its segment is removed: it is killed, but
// only when the segment still names it as its owner, so that no other
// process that took its pid is hit.
void stop_started_copy(ResidentSegment& seg, pid_t copy)
{
    if (copy <= 0)
        return;
    const SegmentHeader& h = seg.header();
    const uint64_t start = process_start_time(copy);
    if (h.owner_pid != copy || start == 0 || start != h.owner_start)
        return;
    ::kill(copy, SIGKILL);
    for (int waited = 0; waited < 2000 && process_start_time(copy) == start; waited += 10)
        sleep_ms(10);
}

// Detaches the playing copy and waits for its word. True when it plays.
bool go_resident(ResidentSegment& seg, const PlayerArgs& a)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        const pid_t copy = ::fork();
        if (copy != 0) {
            // The copy's pid first, so that the installing run can stop it.
            const int32_t pid = copy;
            ssize_t ignored = ::write(fds[1], &pid, sizeof pid);
            (void)ignored;
            std::_Exit(0);
        }
        ResidentStart start;
        start.volume = a.volume;
        start.repeat = a.repeat ? 1 : 0;
        start.quiet = a.quiet;
        start.report_fd = fds[1];
        run_resident(seg, start);
    }
    ::close(fds[1]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    const int64_t deadline = now_ms() + kStartWaitMs;
    int32_t copy = 0;
    char status = 0;
    const bool have_pid = read_until(fds[0], &copy, sizeof copy, deadline);
    if (have_pid && !read_until(fds[0], &status, 1, deadline))
        status = 0;
    ::close(fds[0]);
    if (status == 'K')
        return true;
    if (have_pid)
        stop_started_copy(seg, pid_t(copy));
    return false;
}

int run(const PlayerArgs& a, bool help_shown)
{
    const FrontStep step = run_front(a, help_shown);
    if (!step.install)
        return step.exit_code;
    const PlayerArgs& args = step.args;
    const std::string& file = step.file;
    const SongFile song = read_song_file(file);
    if (!song.opened()) {
        say("%s not found\n", file.c_str());
        return 0;
    }
    const uint16_t body = song.body_length();
    const uint16_t size = song_buffer_size(body, args.buffer_given, args.buffer);
    ResidentSegment seg;
    if (song.status == ReadStatus::too_large || size < body) {
        say("Memory allocation error");
        return 0;
    }
    switch (make_buffer(seg, size, args, file)) {
    case Made::made: break;
    case Made::steered: return 0;
    case Made::unreachable: return 1;
    case Made::failed: say("Memory allocation error"); return 0;
    }
    if (!song.has_magic()) {
        seg.unlink_if_same();
        say("File NOT valid *.SYP file\n");
        return 0;
    }
    std::memcpy(seg.own_buffer(), song.body(), body);
    seg.header().body_length = body;
    put_field(seg.tail().load_name, kSongNameSize, absolute_name(song.path));

    const bool may_run_setup = !(args.quiet && !args.setup_given);
    const char* title = args.setup_given ? args.setup_text.c_str() : nullptr;
    bool setup_ran = false, setup_ran_ok = false;
    sb_load_config(title, may_run_setup, [&](const std::vector<std::string>& setup_args) {
        const int rc = run_program_and_wait("lyrovane-setup", setup_args);
        setup_ran = true;
        setup_ran_ok = rc == 0;
        return rc;
    });
    // Setup has said why on stderr (no terminal, no display); the help
    // printed before it is still on the screen.
    if (setup_ran && !setup_ran_ok && !args.quiet)
        std::fputs("lyrovane: setup could not run\n", stderr);
    if (setup_ran_ok && !args.quiet) {
        if (::isatty(STDOUT_FILENO))
            std::fputs("\033[H\033[2J", stdout);
        print_help();
    }

    if (!go_resident(seg, args)) {
        seg.unlink_if_same();
        say("Unable to Setup Sound Blaster\n");
        return 0;
    }
    say("Playing %s\n", file.c_str());
    return 0;
}

} // namespace

// Started by the front with its mark and its own directory first (the help
// is shown already), or by hand as a whole player. From the front it finds
// the data and the setup utility where the front would: an installed copy
// of this program lives in libexec/lyrovane, the front in bin.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool from_front = args.size() >= 2 && args.front() == kFrontMark;
    if (from_front) {
        set_program_directory(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    return run(parse_player_args(args), from_front);
}
