#include "player/resident/resident.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "control/copy_status.h"
#include "engine/sequencer.h"
#include "player/resident/mpris.h"
#include "player/resident/song_length.h"
#include "host/card/card_config.h"
#include "sound/live/music_system.h"
#include "sound/card/sb_config.h"
#include "sound/card/sb_detect.h"

namespace lyrovane {

namespace {

// The copy's main thread sleeps until the tick, a signal or the bus wakes
// it; it looks by itself only this often, for the position in its status
// record (which finders take as its heartbeat) and the repair of its
// segment.
constexpr int kIdleLookMs = 250;
// While it is leaving but a writer holds the lock, it looks as often as it
// did when it polled: the grace a load gets is counted in these looks.
constexpr int kLeavingLookMs = 20;

// After its song, the copy is gone at once but its sound is not: the chip's
// released notes decay by themselves, so the audio plays on until it has been
// below -60 dBFS this long, or at most kRingOutMaxMs.
constexpr uint64_t kRingOutQuietMs = 50;
constexpr int kRingOutMaxMs = 2000;
constexpr long kRingOutPollNs = 5 * 1000000L;

// A song load that a writer has begun when the song ends is waited for this
// long; a writer stopped in the middle of one does not keep the copy.
constexpr int kLoadGraceLooks = 50;

volatile std::sig_atomic_t g_leave = 0;

// Wakes the main thread: an eventfd it polls. Written from the audio thread
// and from signal handlers (write is async-signal-safe); pending keeps the
// tick from writing again before the main thread has looked.
int g_wake_fd = -1;
std::atomic<bool> g_wake_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void wake_main()
{
    if (g_wake_fd < 0 || g_wake_pending.exchange(true, std::memory_order_acq_rel))
        return;
    const uint64_t one = 1;
    while (::write(g_wake_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void on_leave_signal(int)
{
    g_leave = 1;
    const int saved = errno;
    g_wake_pending.store(true, std::memory_order_relaxed);
    const uint64_t one = 1;
    if (g_wake_fd >= 0 && ::write(g_wake_fd, &one, sizeof one) < 0) {
    }
    errno = saved;
}

// The main thread's sleep: until woken, the bus has something, or timeout_ms.
void sleep_until_work(int bus_fd, short bus_events, int timeout_ms)
{
    pollfd fds[2] = {{g_wake_fd, POLLIN, 0}, {bus_fd, bus_events, 0}};
    const nfds_t n = bus_fd >= 0 ? 2 : 1;
    if (g_wake_fd < 0) {
        timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
        return;
    }
    if (::poll(fds, n, timeout_ms) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count = 0;
        if (::read(g_wake_fd, &count, sizeof count) < 0) {
        }
    }
    // Cleared after the read: a wake from now on is a new one.
    g_wake_pending.store(false, std::memory_order_release);
}

void report(int fd, char status)
{
    if (fd < 0)
        return;
    while (::write(fd, &status, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

// What the caller gave the installing run is not the copy's: its pipes must
// see their end of file when the run returns, its signal settings must not
// keep `kill PID` from ending the copy.
void leave_the_caller(int keep_a, int keep_b)
{
    // Everything from 3 on except the two kept.
    int keep[2] = {std::min(keep_a, keep_b), std::max(keep_a, keep_b)};
    unsigned from = 3;
    for (int k : keep) {
        if (k < int(from))
            continue;
        if (unsigned(k) > from && ::close_range(from, unsigned(k) - 1, 0) != 0) {
            for (unsigned fd = from; fd < unsigned(k); ++fd)
                ::close(int(fd));
        }
        from = unsigned(k) + 1;
    }
    if (::close_range(from, ~0U, 0) != 0) {
        const long max = ::sysconf(_SC_OPEN_MAX);
        for (long fd = from; fd < (max > 0 ? max : 1024); ++fd)
            ::close(int(fd));
    }

    // SIGBUS keeps the segment's guard, which this program installed itself.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP && sig != SIGBUS)
            ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void to_null(int fd)
{
    // The null device the detached copy's standard streams point at.
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
    }
}

// The trace file keeps its place when the copy leaves the caller's directory.
std::string absolute_trace_path()
{
    const char* t = std::getenv("LYROVANE_TRACE");
    if (!t || !*t)
        return {};
    if (t[0] == '/')
        return t;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return t;
    return std::string(cwd) + "/" + t;
}

// The idle moment: the song has ended and no song load waits for the tick.
bool song_over(MusicSystem& sys, const PlayerSequencer& seq, ResidentSegment& seg)
{
    sys.lock_tick();
    const bool over = seq.seq_ended && cb_load_command(seg.block()) != CB_LOADED;
    sys.unlock_tick();
    return over;
}

// The song is over but a writer holds the lock. A writer at work lets go
// within milliseconds, one that was stopped (SIGSTOP, a debugger) may never:
// the copy leaves without the lock. Writers check the signature after their
// last store, so either a load that begins now is seen here (and the copy
// stays to play it) or its writer sees the signature gone and knows the copy
// left. True when the copy has left (signature cleared, name removed).
bool leave_without_lock(MusicSystem& sys, const PlayerSequencer& seq, ResidentSegment& seg, int& load_looks)
{
    std::atomic_ref<uint32_t> gen(seg.header().load_gen);
    const uint32_t g = gen.load(std::memory_order_acquire);
    const auto loading = [&] {
        const uint8_t c = cb_load_command(seg.block());
        return c == CB_LOADING || c == CB_LOADED;
    };
    const bool grace = load_looks < kLoadGraceLooks;
    if (((g & 1) || loading()) && grace) {
        ++load_looks;
        return false;
    }
    sys.lock_tick();
    const bool over = seq.seq_ended && cb_load_command(seg.block()) != CB_LOADED;
    if (over)
        seg.retract();
    const bool began = over && (gen.load(std::memory_order_acquire) != g || loading());
    sys.unlock_tick();
    if (!over)
        return false;
    if (began && grace) {
        seg.publish();
        ++load_looks;
        return false;
    }
    seg.unlink_if_same();
    return true;
}

void ring_out(MusicSystem& sys)
{
    const uint64_t quiet = uint64_t(sys.rate()) * kRingOutQuietMs / 1000;
    for (int waited = 0; waited < kRingOutMaxMs * 1000000L / kRingOutPollNs && !g_leave; ++waited) {
        sys.lock_tick();
        const uint64_t run = sys.renderer().quiet_run();
        sys.unlock_tick();
        if (run >= quiet)
            return;
        timespec ts{0, kRingOutPollNs};
        nanosleep(&ts, nullptr);
    }
}

// Pause: the sequencer's tick is not run, so the song holds its place (the
// tick count stands) and its notes, released when it paused, ring out. The
// commands of the block are taken meanwhile as the tick would take them at a
// chord boundary; a song change ends the pause, as it asks for music.
class PauseGate {
public:
    PauseGate(MusicSystem& sys, PlayerSequencer& seq, SharedCommands& commands, uint8_t& pause_request)
        : sys_(sys), seq_(seq), commands_(commands), pause_request_(pause_request)
    {
        inner_ = sys_.tick_handler();
        sys_.set_tick_handler({&PauseGate::entry, this});
    }
    std::atomic<bool> paused{false};
    // /F taken since the last song (re)start.
    std::atomic<bool> finishing{false};

    // The idle loop's part: a writer's request taken, the tick locked out.
    // True when one was taken (the status is to be rewritten before the
    // request is cleared, so the writer reads the outcome).
    // The bus's Stop: as /Q, at once (the tick locked out).
    void stop_now()
    {
        seq_.seq_all_notes_off();
        seq_.seq_ended = 1;
        seq_.seq_running = 0;
        paused.store(false);
    }

    bool take_request(uint8_t request)
    {
        const bool was = paused.load();
        const bool now = request == PAUSE_ON ? true : request == PAUSE_OFF ? false : !was;
        if (now && !was && !seq_.seq_ended)
            seq_.seq_all_notes_off();
        paused.store(now && !seq_.seq_ended);
        return true;
    }

private:
    static void entry(void* self)
    {
        PauseGate& g = *static_cast<PauseGate*>(self);
        const uint8_t cmd = g.commands_.command();
        const uint32_t loads = g.commands_.loads_taken();
        const bool ended = g.seq_.seq_ended != 0;
        g.tick(cmd);
        // What the main thread acts on or publishes: a pause request to
        // take, a command taken, a new song, the song's end.
        const bool request = std::atomic_ref<uint8_t>(g.pause_request_).load(std::memory_order_acquire) != PAUSE_NONE;
        if (request || (cmd != 0 && g.commands_.command() != cmd) || g.commands_.loads_taken() != loads
            || (g.seq_.seq_ended != 0 && !ended))
            wake_main();
    }
    void tick(uint8_t cmd)
    {
        if (!paused.load(std::memory_order_relaxed) || cmd == CB_LOADED) {
            paused.store(false);
            const uint32_t loads = commands_.loads_taken();
            if (inner_.fn)
                inner_.fn(inner_.ctx);
            if (commands_.loads_taken() != loads)
                finishing.store(false);
            else if (cmd == CB_FINISH && commands_.command() != CB_FINISH)
                finishing.store(true);
            return;
        }
        switch (cmd) {
        case CB_STOP:
            commands_.clear_command();
            seq_.seq_all_notes_off();
            seq_.seq_ended = 1;
            seq_.seq_running = 0;
            paused.store(false);
            break;
        case CB_FINISH:
            commands_.clear_command();
            seq_.seq_repeat = 0;
            finishing.store(true);
            break;
        case CB_REPEAT:
            commands_.clear_command();
            seq_.seq_repeat = 1;
            break;
        case CB_VOLUME:
            seq_.seq_set_volume(commands_.volume_word());
            commands_.clear_command();
            break;
        default: break; // a load being written waits for its end
        }
    }
    MusicSystem& sys_;
    PlayerSequencer& seq_;
    SharedCommands& commands_;
    uint8_t& pause_request_;
    TickHandler inner_;
};

// What `lyrovane --status` reads, rewritten at every look of the main loop:
// when the tick says something changed, and every kIdleLookMs.
// The song's length is found outside the tick lock, from a copy of the body
// taken when a new song was seen.
class StatusPublisher {
public:
    StatusPublisher(ResidentSegment& seg, MusicSystem& sys, PlayerSequencer& seq, SharedCommands& commands,
                    const PauseGate& gate)
        : seg_(seg), sys_(sys), seq_(seq), commands_(commands), gate_(gate)
    {
    }
    CopyState state;

    uint32_t loads() const { return loads_; }

    void update()
    {
        sys_.lock_tick();
        const uint32_t loads = commands_.loads_taken();
        const bool changed = !scanned_ || loads != loads_;
        if (changed) {
            body_.assign(seq_.song.data, seq_.song.data + seq_.song.size);
            if (loads != 0)
                state.song = commands_.load_name();
            start_ = loads != 0 ? commands_.load_tick() : 0;
            loads_ = loads;
        }
        const uint32_t now = *seq_.tick_counter();
        state.volume = seq_.seq_volume;
        state.repeat = seq_.seq_repeat != 0;
        const bool ended = seq_.seq_ended != 0;
        state.paused = gate_.paused.load();
        // /F ends a repeat; a later /R takes it back.
        state.finishing = gate_.finishing.load() && !state.repeat && !ended;
        sys_.unlock_tick();
        if (changed) {
            length_ = song_length_ticks(body_.data(), body_.size());
            scanned_ = true;
        }
        const uint32_t played = now - start_;
        uint32_t pos = played;
        if (length_ != kSongLengthUnknown) {
            if (ended || length_ == 0)
                pos = std::min(played, length_);
            else if (played > length_)
                pos = (played - 1) % length_ + 1;
        }
        state.position_ticks = pos;
        state.length_ticks = length_;
        publish_copy_status(seg_.tail().status, state);
    }

private:
    ResidentSegment& seg_;
    MusicSystem& sys_;
    PlayerSequencer& seq_;
    SharedCommands& commands_;
    const PauseGate& gate_;
    std::vector<uint8_t> body_;
    bool scanned_ = false;
    uint32_t loads_ = 0, start_ = 0, length_ = 0;
};

} // namespace

void run_resident(ResidentSegment& seg, const ResidentStart& start)
{
    // First of all, so that the installing run can tell this is its copy.
    seg.claim();
    leave_the_caller(seg.fd(), start.report_fd);

    struct sigaction sa {};
    sa.sa_handler = on_leave_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    g_wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    to_null(STDIN_FILENO);
    to_null(STDOUT_FILENO);

    const std::string trace = absolute_trace_path();
    MusicSystemOptions mo;
    mo.card = card_config_from_env(start.quiet);
    mo.core = opl_core_from_env(start.quiet);
    mo.quiet = start.quiet;
    // Loaded here rather than by the machine, so that the status can name it.
    static const LoadedBank* bank_p = nullptr;
    bank_p = new LoadedBank(load_program_bank());
    if (!start.quiet)
        print_bank_messages(*bank_p, "lyrovane");
    mo.bank = bank_p;
    if (!trace.empty())
        mo.trace_path = trace.c_str();

    const uint32_t size = seg.header().buffer_size;
    std::vector<uint8_t> song(seg.own_buffer(), seg.own_buffer() + size);
    SharedCommands commands(seg, song.data(), size);

    // Everything lives until the process ends, so that the tick never
    // outlives what it uses.
    static MusicSystem* sys_p = nullptr;
    static PlayerSequencer* seq_p = nullptr;
    sys_p = new MusicSystem(mo);
    MusicSystem& sys = *sys_p;
    seq_p = new PlayerSequencer(sys.driver(), sys, &commands);
    PlayerSequencer& seq = *seq_p;
    sys.set_tick_counter(seq.tick_counter());
    commands.set_tick_counter(seq.tick_counter());

    if (!(sb_detect() & SB_FM_FOUND) || seq.seq_init(sb_settings().sb_port) != 0) {
        seg.unlink_if_same();
        report(start.report_fd, 'F');
        std::_Exit(0);
    }
    // Exactly the body that was loaded: a stream without its end mark must not
    // read on into the buffer's spare bytes.
    seq.seq_start(SongBody{song.data(), commands.body_length()}, start.volume, start.repeat);
    static PauseGate* gate_p = nullptr;
    gate_p = new PauseGate(sys, seq, commands, seg.pause_request());
    PauseGate& gate = *gate_p;
    static StatusPublisher* status_p = nullptr;
    status_p = new StatusPublisher(seg, sys, seq, commands, gate);
    StatusPublisher& status = *status_p;
    status.state.song = get_field(seg.tail().load_name, kSongNameSize);
    status.state.core = opl_core_name(mo.core);
    status.state.port = sb_settings().sb_port;
    std::string bank = describe_bank(*bank_p);
    if (bank.compare(0, 13, "Bank in use: ") == 0)
        bank.erase(0, 13);
    status.state.bank = bank;
    if (!bank_p->path.empty() && !bank_p->failed) {
        if (char* real = ::realpath(bank_p->path.c_str(), nullptr)) {
            status.state.bank_path = real;
            std::free(real);
        }
    }
    // Published before the signature, so a copy that is found has a status.
    status.update();
    seg.publish();
    MusicSystem::name_player_stream(status.state.song);
    const AudioOutput::Mode mode = sys.start_live(start.quiet);
    status.state.silent = mode != AudioOutput::Mode::audio;
    status.state.audio = sys.audio_driver();
    status.update();
    to_null(STDERR_FILENO);
    // The bus only once the copy is found and plays: a desktop that sees it
    // can steer it at once. (sd-bus connects before the caller returns, so
    // a session bus that does not answer keeps nobody waiting long.)
    static Mpris* mpris_p = nullptr;
    mpris_p = new Mpris(MprisActions{
        [&](uint8_t r) {
            sys.lock_tick();
            gate.take_request(r);
            sys.unlock_tick();
        },
        [&] {
            sys.lock_tick();
            gate.stop_now();
            sys.unlock_tick();
        },
        [&](int16_t v) { seq.seq_set_volume(v); },
    });
    Mpris& mpris = *mpris_p;
    // The doorbell's listener: asleep in the futex until a writer rings,
    // then it wakes the main thread. A thread of its own, so that the main
    // thread can sleep on the bus and the tick's wake at the same time.
    std::thread([&seg] {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        uint32_t seen = std::atomic_ref<uint32_t>(seg.wake_word()).load(std::memory_order_acquire);
        for (;;) {
            const uint32_t now = seg.wait_for_ring(seen);
            if (now != seen)
                wake_main();
            seen = now;
        }
    }).detach();
    report(start.report_fd, 'K');
    mpris.start();
    if (::chdir("/") != 0) {
    }

    bool ended = false;
    int load_looks = 0;
    bool leaving = false;
    for (;;) {
        sleep_until_work(mpris.poll_fd(), mpris.poll_events(), leaving ? kLeavingLookMs : kIdleLookMs);
        // Removed, or shrunk by another process under the mapping, or given
        // to another user: the copy can no longer be reached or trusted, so
        // it ends. Otherwise what was spoiled of it is put back.
        if (g_leave || seg.shrunk_or_gone() || !seg.keep_own())
            break;
        std::atomic_ref<uint8_t> request(seg.pause_request());
        if (const uint8_t r = request.load(std::memory_order_acquire); r != PAUSE_NONE) {
            sys.lock_tick();
            gate.take_request(r);
            sys.unlock_tick();
            status.update();
            uint8_t seen = r;
            request.compare_exchange_strong(seen, PAUSE_NONE, std::memory_order_acq_rel);
        } else {
            status.update();
        }
        // A bus call that paused or stopped is signalled by the next look,
        // before anything else can change the state again.
        for (int looks = 0; mpris.look(status.state, status.loads()) && looks < 8; ++looks)
            status.update();
        status.update();
        leaving = song_over(sys, seq, seg);
        if (!leaving) {
            load_looks = 0;
            continue;
        }
        if (!seg.try_lock()) {
            if (leave_without_lock(sys, seq, seg, load_looks)) {
                ended = true;
                break;
            }
            continue;
        }
        const bool over = song_over(sys, seq, seg);
        if (over) {
            sys.lock_tick();
            seg.retract();
            cb_store_command(seg.block(), 0);
            sys.unlock_tick();
            seg.unlink_if_same();
        }
        seg.unlock();
        if (over) {
            ended = true;
            break;
        }
    }
    seg.retract();
    seg.unlink_if_same();
    // Unseen by everyone now: a new install starts its own copy meanwhile.
    if (ended && mode == AudioOutput::Mode::audio)
        ring_out(sys);
    sys.stop_live();
    seg.unlink_if_same();
    std::_Exit(0);
}

} // namespace lyrovane
