// lyrovane: the background song player. Started with a song it loads it,
// finds the card, starts it and returns while a detached copy plays on;
// started again it steers the playing copy through its control block.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "engine/song_body.h"
#include "player/player_args.h"
#include "player/remote.h"
#include "player/resident.h"
#include "player/song_file.h"
#include "host/run_program.h"
#include "sound/sb_config.h"

using namespace lyrovane;

namespace {

// Longest wait for the detached copy to say that it plays.
constexpr int kStartWaitMs = 10000;

// Set once at the start of run, before the first message; the help and the setup notice are
// printed without it and test args.quiet themselves.
bool g_quiet = false;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...)
{
    if (g_quiet)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

// Called up to twice in a run: at the start, and again after a successful setup, whose screen
// would otherwise stay.
void print_help()
{
    std::fputs("The Lyrovane, Ver 1.0\n"
               "Copyright (c) 2026 the Lyrovane developers, MIT License\n"
               "\n"
               "SYNTAX: LYROVANE [FILENAME.SYP] [SWITCHES]\n"
               "SWITCHES: /?           Help\n"
               "          /R           Repeat\n"
               "          /Q           Quit\n"
               "          /F           Finish and quit\n"
               "          /V:(0-255)   Volume\n"
               "          /M           Message suppress\n"
               "          /B:(0-60000) Music buffer size\n"
               "          /A           Must use if called from WITHIN a Application\n"
               "          /S:TEXT      Text for setup program\n"
               "\n",
               stdout);
    std::fflush(stdout);
}

void say_song_change(SongChange result, const std::string& file)
{
    switch (result) {
    case SongChange::not_found: say("%s not found\n", file.c_str()); break;
    case SongChange::not_valid: say("File NOT valid *.SYP file\n"); break;
    case SongChange::too_large: say("Error: File Larger than Working Buffer Size\n"); break;
    case SongChange::changed: say("Music Changed\n"); break;
    }
}

// The first row that applies, as the remote control of a playing copy.
void remote_control(RemoteCopy& copy, const PlayerArgs& a, const std::string& file)
{
    // One branch runs, in this order of precedence. run calls this for a copy found at the start,
    // make_buffer for one that appeared while this run was preparing its own.
    if (a.finish) {
        copy.send(CB_FINISH);
        say("Finishing Music\n");
    } else if (a.quit) {
        copy.send(CB_STOP);
        say("Music Stopped\n");
    } else if (a.name_given) {
        // -1 stands for a switch that was not given. change_song stores both values in the control
        // block before it reads the file.
        say_song_change(copy.change_song(file, a.volume_given ? a.volume : int16_t(-1), a.repeat ? 1 : -1), file);
    } else if (a.repeat) {
        copy.send(CB_REPEAT);
        say("Repeat Flag Set\n");
    } else if (a.volume_given) {
        copy.send_volume(a.volume);
        say("Volume Changed\n");
    } else if (a.buffer_given || a.setup_given) {
        say("Invalid time to use switch\n");
    } else {
        say("No valid parameters given\n");
    }
}

void sleep_ms(int ms)
{
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// The song buffer, made in the segment. A segment that another run is just
// setting up is waited for; once it plays, this run steers it instead.
enum class Made { made, steered, failed };
Made make_buffer(ResidentSegment& seg, uint16_t size, const PlayerArgs& a, const std::string& file)
{
    // Up to 100 rounds with 10 ms of sleep, so about a second, plus whatever time attach spends on
    // the lock.
    for (int waited = 0; waited < 1000; waited += 10) {
        if (seg.create(size))
            return Made::made;
        // Only an existing segment is worth another round; errno has to be read before any further
        // call can change it.
        if (errno != EEXIST)
            return Made::failed;
        RemoteCopy copy;
        // A failed attach also removes a stale segment, through find_resident, so the next create
        // can succeed where this one met a leftover.
        if (copy.attach()) {
            remote_control(copy, a, file);
            return Made::steered;
        }
        sleep_ms(10);
    }
    return Made::failed;
}

// Detaches the playing copy and waits for its word. True when it plays.
bool go_resident(ResidentSegment& seg, const PlayerArgs& a)
{
    int fds[2];
    // The pipe carries the copy's one-byte answer. O_CLOEXEC keeps its ends out of programs
    // started later, which could otherwise hold the write end open and hide the copy's death.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Text still buffered at the fork would exist in both processes and could be printed twice.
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
        // The second fork leaves the copy without session leadership, so it cannot gain a
        // controlling terminal by opening one. The middle process exits at once, also when this
        // fork fails; the parent then finds the pipe closed and reports failure.
        const pid_t copy = ::fork();
        // _Exit skips the exit handlers and stdio buffers inherited from the parent.
        if (copy != 0)
            std::_Exit(0);
        ResidentStart start;
        start.volume = a.volume;
        start.repeat = a.repeat ? 1 : 0;
        start.quiet = a.quiet;
        start.report_fd = fds[1];
        run_resident(seg, start);
    }
    ::close(fds[1]);
    // Collects the middle process, which ends right away, so this does not wait for the song. The
    // parent has closed its own write end by now, as the end of the pipe would otherwise never
    // show.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Stays 0 on a timeout or when the copy dies without a word, and only the byte K counts as
    // playing.
    char status = 0;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, kStartWaitMs) > 0) {
        while (::read(fds[0], &status, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(fds[0]);
    return status == 'K';
}

int run(const PlayerArgs& a)
{
    g_quiet = a.quiet;
    PlayerArgs args = a;
    const std::string file = args.name_given ? song_file_name(args.name) : std::string();
    if (args.application)
        args.buffer = std::max(args.buffer, application_free_memory());

    if (!args.quiet || args.help)
        print_help();
    if (args.help)
        return 0;

    {
        RemoteCopy copy;
        if (copy.attach()) {
            remote_control(copy, args, file);
            return 0;
        }
    }

    // The one path of run with a nonzero result; the other failures print their message and return
    // 0.
    if (args.finish && !args.quiet) {
        say("Error: No Song Playing or TSR is loaded on top of Lyrovane\n");
        return 1;
    }
    if (args.quit)
        return 0;
    if (!args.name_given) {
        say("FILENAME not given\n");
        return 0;
    }
    const SongFile song = read_song_file(file);
    if (!song.opened()) {
        say("%s not found\n", file.c_str());
        return 0;
    }
    const uint16_t body = song.body_length();
    const uint16_t size = song_buffer_size(body, args.buffer_given, args.buffer);
    ResidentSegment seg;
    // Both tests stand before the segment is made. A body above the largest buffer gets a clamped
    // size smaller than itself, and the copy into the buffer below relies on that being refused
    // here.
    if (song.status == ReadStatus::too_large || size < body) {
        say("Memory allocation error");
        return 0;
    }
    switch (make_buffer(seg, size, args, file)) {
    case Made::made: break;
    case Made::steered: return 0;
    case Made::failed: say("Memory allocation error"); return 0;
    }
    // Checked after the buffer is made, so a lack of memory is reported ahead of a bad file. The
    // new segment must then be removed, or later runs would meet it.
    if (!song.has_magic()) {
        seg.unlink_if_same();
        say("File NOT valid *.SYP file\n");
        return 0;
    }
    std::memcpy(seg.own_buffer(), song.body(), body);

    // /M alone forbids the setup program, as it would take over the screen; /M with /S allows it,
    // since /S is meant for setup.
    const bool may_run_setup = !(args.quiet && !args.setup_given);
    const char* title = args.setup_given ? args.setup_text.c_str() : nullptr;
    bool setup_ran = false, setup_ran_ok = false;
    // The callback notes whether setup ran and how it ended. If sb_load_config does not call it,
    // both flags stay false and neither the notice nor the second help appears.
    sb_load_config(title, may_run_setup, [&](const std::vector<std::string>& setup_args) {
        const int rc = run_program_and_wait("setup", setup_args);
        setup_ran = true;
        setup_ran_ok = rc == 0;
        return rc;
    });
    // Setup has said why on stderr (no terminal, no display); the help
    // printed before it is still on the screen.
    if (setup_ran && !setup_ran_ok && !args.quiet)
        std::fputs("lyrovane: setup could not run\n", stderr);
    if (setup_ran_ok && !args.quiet) {
        // The sequence moves the cursor home and clears the screen; in a file or pipe it would be
        // stray bytes.
        if (::isatty(STDOUT_FILENO))
            std::fputs("\033[H\033[2J", stdout);
        print_help();
    }

    // Without the copy's word the segment is given up, so that the next run can make its own.
    if (!go_resident(seg, args)) {
        seg.unlink_if_same();
        say("Unable to Setup Sound Blaster\n");
        return 0;
    }
    say("Playing %s\n", file.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return run(parse_player_args(args));
}
