#include "tools/render/batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/shown_name.h"
#include "files/dos_names.h"
#include "tools/common/cli.h"
#include "tools/common/distinct_files.h"
#include "tools/render/progress.h"
#include "tools/render/single_render.h"
#include "base/clock.h"

namespace lyrovane::render {

namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t g_stop = 0;

void on_ending(int sig)
{
    g_stop = sig;
}

const char* audio_extension(AudioFormat f)
{
    switch (f) {
    case AudioFormat::wav: return ".wav";
    case AudioFormat::flac: return ".flac";
    case AudioFormat::ogg: return ".ogg";
    case AudioFormat::opus: return ".opus";
    case AudioFormat::mp3: return ".mp3";
    }
    return ".wav";
}

// The options of one song's render: the batch's, with its outputs named.
Options song_options(const Options& o, const std::string& song, bool tell_cut)
{
    Options s = o;
    s.batch = false;
    s.songs.clear();
    s.song = song;
    s.quiet = true;
    s.tell_cut = tell_cut;
    std::string stem = o.out_dir;
    if (stem.empty() || stem.back() != '/')
        stem += '/';
    stem += batch_base_name(song);
    s.format = o.format_given ? o.format : AudioFormat::wav;
    s.format_given = true;
    s.out = stem + audio_extension(s.format);
    if (o.want_vgm)
        s.vgm = stem + ".vgm";
    if (o.want_dro)
        s.dro = stem + ".dro";
    if (o.want_imf)
        s.imf = stem + (o.imf_rate == ImfWriter::kWolfRate ? ".wlf" : ".imf");
    if (o.want_midi)
        s.midi = stem + ".mid";
    if (o.want_trace)
        s.trace = stem + ".trace";
    return s;
}

std::string clock_text(double seconds)
{
    const long s = long(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

struct Child {
    pid_t pid = -1;
    int fd = -1; // the read end of its stderr
    size_t song = 0;
    std::string pending; // what it said after its last whole line
};

// The batch's own line: songs done of all and, once one is done, the time
// left at the speed so far.
class BatchLine {
public:
    BatchLine(bool on, size_t total) : on_(on), total_(total), start_(MonotonicClock::now()) {}
    void draw(size_t done)
    {
        if (!on_)
            return;
        const double spent = std::chrono::duration<double>(MonotonicClock::now() - start_).count();
        char bar[21];
        const int full = int(double(done) / double(total_) * 20);
        for (int i = 0; i < 20; ++i)
            bar[i] = i < full ? '#' : '.';
        bar[20] = 0;
        char line[160];
        if (done == 0)
            std::snprintf(line, sizeof line, "lyrovane-render: [%s] 0 of %zu songs", bar, total_);
        else
            std::snprintf(line, sizeof line, "lyrovane-render: [%s] %zu of %zu songs, about %s left", bar, done, total_,
                          clock_text(spent / double(done) * double(total_ - done)).c_str());
        draw_status_line(line);
        drawn_ = true;
    }
    // Lines of the children go above the batch's line.
    void say(const std::string& text)
    {
        if (drawn_)
            clear_status_line();
        drawn_ = false;
        std::fputs(text.c_str(), stderr);
    }
    void clear()
    {
        if (drawn_)
            clear_status_line();
        drawn_ = false;
    }

private:
    bool on_;
    size_t total_;
    bool drawn_ = false;
    MonotonicClock::time_point start_;
};

// Two songs whose outputs would have one name: refused before any starts.
// Compared without regard to case, as a file system that folds case would.
int check_names(const Options& o)
{
    for (size_t i = 0; i < o.songs.size(); ++i)
        for (size_t j = i + 1; j < o.songs.size(); ++j)
            if (::strcasecmp(batch_base_name(o.songs[i]).c_str(), batch_base_name(o.songs[j]).c_str()) == 0) {
                const std::string message = "songs '" + o.songs[i] + "' and '" + o.songs[j]
                    + "' would both be written as '" + batch_base_name(o.songs[i])
                    + "' in the output directory: give them different names";
                return cli::usage_error("lyrovane-render", message);
            }
    return 0;
}

// No output of one song is another's input or the bank.
int check_distinct(const std::vector<Options>& songs, const Options& o)
{
    std::vector<cli::NamedFile> files;
    files.push_back({"--bank", o.bank_given ? o.bank : "", true});
    for (const Options& s : songs)
        files.push_back({"the song", s.song, true, find_data_file(s.song, installed_data_dir())});
    for (const Options& s : songs)
        for (const auto& [role, name] :
             {std::pair{"-o", &s.out}, std::pair{"--vgm", &s.vgm}, std::pair{"--dro", &s.dro},
              std::pair{"--imf", &s.imf}, std::pair{"--midi", &s.midi}, std::pair{"--trace", &s.trace}})
            if (!name->empty())
                files.push_back({role, *name});
    return cli::check_distinct_files("lyrovane-render", files);
}

int check_out_dir(const std::string& dir)
{
    struct stat st {};
    const int error = ::stat(dir.c_str(), &st) != 0 ? errno : !S_ISDIR(st.st_mode) ? ENOTDIR : 0;
    if (!error)
        return 0;
    std::fprintf(stderr, "lyrovane-render: cannot write %s: %s\n", shown_name(dir).c_str(), std::strerror(error));
    return cli::kExitBadInput;
}

// The exit code a child's status stands for; a child ended otherwise is
// named, as it could not say so itself.
int child_code(int status, const std::string& song, BatchLine& line)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    line.say("lyrovane-render: " + shown_name(song) + ": the render ended by signal " + std::to_string(sig) + " ("
             + strsignal(sig) + ")\n");
    return cli::kExitBadInput;
}

// Hands on the whole lines the child has said so far; at its end, the rest.
void relay(Child& c, BatchLine& line, bool at_end)
{
    size_t nl;
    while ((nl = c.pending.find('\n')) != std::string::npos) {
        line.say(c.pending.substr(0, nl + 1));
        c.pending.erase(0, nl + 1);
    }
    if (at_end && !c.pending.empty()) {
        line.say(c.pending + "\n");
        c.pending.clear();
    }
}

} // namespace

std::string batch_base_name(const std::string& song)
{
    std::string name = song.substr(song.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

int render_batch(const Options& o, const LoadedBank& bank)
{
    if (const int rc = check_names(o))
        return rc;
    if (const int rc = check_out_dir(o.out_dir))
        return rc;
    const bool on_terminal = ::isatty(STDERR_FILENO) && !o.quiet;
    std::vector<Options> songs;
    songs.reserve(o.songs.size());
    for (const std::string& song : o.songs)
        songs.push_back(song_options(o, song, on_terminal));
    if (const int rc = check_distinct(songs, o))
        return rc;

    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const size_t jobs = std::min(songs.size(), size_t(o.jobs > 0 ? o.jobs : std::max(1L, cores)));

    // The ending signals only set a flag here: the children are stopped and
    // waited for, then the batch ends by the signal. An ignored one (nohup)
    // stays ignored, for the children too.
    struct sigaction old[4]{};
    for (int i = 0; i < 4; ++i) {
        sigaction(kEnding[i], nullptr, &old[i]);
        if (old[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = on_ending;
        sigemptyset(&sa.sa_mask);
        sigaction(kEnding[i], &sa, nullptr);
    }
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int s : kEnding)
        sigaddset(&ending, s);

    BatchLine line(on_terminal, songs.size());
    std::vector<Child> running;
    size_t next = 0, done = 0;
    int worst = 0;
    std::fflush(nullptr);
    line.draw(0);
    while (next < songs.size() || !running.empty()) {
        while (!g_stop && next < songs.size() && running.size() < jobs) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                line.say(std::string("lyrovane-render: cannot start a render: ") + std::strerror(errno) + "\n");
                worst = std::max(worst, cli::kExitBadInput);
                g_stop = g_stop ? g_stop : -1;
                break;
            }
            // No signal's handler runs in a child before it has its own.
            pthread_sigmask(SIG_BLOCK, &ending, &before);
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (int i = 0; i < 4; ++i)
                    sigaction(kEnding[i], &old[i], nullptr);
                struct sigaction dfl {};
                dfl.sa_handler = SIG_DFL;
                sigaction(SIGTERM, &dfl, nullptr); // how the batch stops it
                pthread_sigmask(SIG_SETMASK, &before, nullptr);
                ::dup2(fds[1], STDERR_FILENO);
                const int rc = render_song(songs[next], bank);
                std::fflush(nullptr);
                std::exit(rc);
            }
            const int error = errno;
            ::close(fds[1]);
            if (pid < 0) {
                pthread_sigmask(SIG_SETMASK, &before, nullptr);
                ::close(fds[0]);
                line.say(std::string("lyrovane-render: cannot start a render: ") + std::strerror(error) + "\n");
                worst = std::max(worst, cli::kExitBadInput);
                g_stop = g_stop ? g_stop : -1;
                break;
            }
            running.push_back({pid, fds[0], next, {}});
            ++next;
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
        if (g_stop && next < songs.size())
            next = songs.size(); // no more start
        if (running.empty())
            break;
        if (g_stop > 0)
            for (Child& c : running)
                ::kill(c.pid, SIGTERM);

        std::vector<pollfd> polls;
        for (const Child& c : running)
            polls.push_back({c.fd, POLLIN, 0});
        const int n = ::poll(polls.data(), polls.size(), 100);
        if (n < 0 && errno != EINTR) {
            // Nothing more can be heard of them: each is waited for all the same.
            for (Child& c : running) {
                ::close(c.fd);
                int status = 0;
                while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
                }
                worst = std::max(worst, child_code(status, songs[c.song].song, line));
            }
            running.clear();
            break;
        }
        for (size_t i = 0; n > 0 && i < polls.size(); ++i) {
            if (!polls[i].revents)
                continue;
            Child& c = running[i];
            char buf[4096];
            const ssize_t got = ::read(c.fd, buf, sizeof buf);
            if (got > 0) {
                c.pending.append(buf, size_t(got));
                relay(c, line, false);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // Its stderr closed: it has ended.
            relay(c, line, true);
            ::close(c.fd);
            c.fd = -1;
            int status = 0;
            while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Once stopping, a child ended by a signal was stopped: by the
            // batch, or by the same Ctrl+C, which a terminal sends them all.
            if (!(g_stop > 0 && WIFSIGNALED(status)))
                worst = std::max(worst, child_code(status, songs[c.song].song, line));
            ++done;
        }
        running.erase(std::remove_if(running.begin(), running.end(), [](const Child& c) { return c.fd < 0; }),
                      running.end());
        line.draw(done);
    }
    line.clear();
    for (int i = 0; i < 4; ++i)
        sigaction(kEnding[i], &old[i], nullptr);
    if (g_stop > 0) {
        std::fflush(nullptr);
        ::raise(g_stop);
    }
    return worst;
}

} // namespace lyrovane::render
