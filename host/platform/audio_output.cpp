#include "host/platform/audio_output.h"
#include "base/clock.h"

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <SDL.h>

namespace lyrovane {

namespace {
// 41 ms at the chip's rate: under one timer tick, so a change is heard within
// about a tick, and long enough that the core does not start every period
// with cold caches (1024 frames cost the fast cores 20-50 % more CPU).
constexpr int kDeviceFrames = 2048;

// A stop while the output sounds fades it as the render's end does: 20 ms,
// unless it has been below -60 dBFS for the last 50 ms already.
constexpr uint32_t kFadeMs = 20;
constexpr uint32_t kQuietMs = 50;
// How long stop() waits for the callback to fade, beyond three periods.
constexpr int kFadeWaitMs = 250;

// alsa-lib prints several lines of its own when there is no sound card; the
// host promises one warning (or none), so its stderr is muted while SDL
// probes. SDL_GetError() still carries the reason.
class MutedStderr {
public:
    MutedStderr()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        // The null device, to hold SDL's chatter: no file of the user's.
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~MutedStderr()
    {
        if (saved_ < 0)
            return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    MutedStderr(const MutedStderr&) = delete;
    MutedStderr& operator=(const MutedStderr&) = delete;

private:
    int saved_ = -1;
};
// SDL takes SDL_AUDIO_SAMPLES only when asked for no size at all; a user (or
// a test) who sets it gets that period here too.
uint16_t device_frames()
{
    const char* env = std::getenv("SDL_AUDIO_SAMPLES");
    if (env && *env) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (*end == 0 && n >= 64 && n <= 32768)
            return uint16_t(n);
    }
    return kDeviceFrames;
}
} // namespace

AudioOutput::AudioOutput(MachineClock& clock) : clock_(clock) {}

AudioOutput::~AudioOutput()
{
    stop();
}

AudioOutput::Mode AudioOutput::mode() const
{
    return mode_;
}

const char* AudioOutput::driver_name() const
{
    const char* name = mode_ == Mode::audio ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

void AudioOutput::lock()
{
    tick_lock_.lock();
}
void AudioOutput::unlock()
{
    tick_lock_.unlock();
}

bool AudioOutput::acquire_for_tick()
{
    // Free almost always: a plain try first spares every device period the
    // clock reads of a timed wait.
    if (tick_lock_.try_lock())
        return true;
    while (!tick_lock_.try_lock_for(std::chrono::milliseconds(2))) {
        if (stopping_.load(std::memory_order_acquire))
            return false;
    }
    return true;
}

void AudioOutput::audio_callback(void* self, uint8_t* stream, int len)
{
    auto* a = static_cast<AudioOutput*>(self);
    if (a->fade_done_.load(std::memory_order_acquire) || !a->acquire_for_tick()) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t n = static_cast<size_t>(len) / sizeof(int16_t);
    a->clock_.run(out, n);
    if (a->fade_asked_.load(std::memory_order_acquire))
        a->apply_fade(out, n);
    a->tick_lock_.unlock();
}

void AudioOutput::apply_fade(int16_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i, ++fade_at_) {
        if (fade_at_ >= fade_len_) {
            out[i] = 0;
            continue;
        }
        // The render's curve: a raised cosine to the fourth, flat at both ends.
        const double t = double(fade_at_) / double(fade_len_);
        const double g = std::pow((1.0 + std::cos(3.14159265358979323846 * t)) / 2.0, 4);
        out[i] = int16_t(std::lround(out[i] * g));
    }
    if (fade_at_ >= fade_len_ + n)
        fade_done_.store(true, std::memory_order_release);
}

void AudioOutput::fade_out()
{
    if (mode_ != Mode::audio || stopping_.load(std::memory_order_acquire))
        return;
    tick_lock_.lock();
    const uint64_t rate = clock_.renderer().rate();
    const bool sounding = clock_.renderer().quiet_run() < rate * kQuietMs / 1000;
    fade_len_ = (rate * kFadeMs + 999) / 1000;
    fade_at_ = 0;
    fade_asked_.store(sounding, std::memory_order_release);
    tick_lock_.unlock();
    if (!sounding)
        return;
    // A device plays on its own clock; one that stalls (or a caller holding
    // the lock) does not keep the program.
    using clock = MonotonicClock;
    const auto limit = clock::now() + std::chrono::milliseconds(kFadeWaitMs + 3000 * uint64_t(period_) / rate);
    while (!fade_done_.load(std::memory_order_acquire) && clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool AudioOutput::open_device()
{
    MutedStderr muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(clock_.renderer().rate());
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = device_frames();
    want.callback = &AudioOutput::audio_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts our mono S16 to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    period_ = have.samples;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::name_stream(const char* app, const char* icon, const char* stream, const char* role)
{
    SDL_SetHint(SDL_HINT_APP_NAME, app);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, stream);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, role);
    // SDL has no hint for the icon, and its PulseAudio back-end passes no
    // role on; libpulse (PulseAudio, and PipeWire's pulse server) takes
    // client properties, which its streams inherit, from the environment.
    ::setenv("PULSE_PROP_application.icon_name", icon, 0);
    ::setenv("PULSE_PROP_media.role", role, 0);
}

AudioOutput::Mode AudioOutput::start(bool quiet)
{
    if (mode_ != Mode::stopped)
        return mode_;
    stopping_.store(false, std::memory_order_release);
    fade_asked_.store(false, std::memory_order_release);
    fade_done_.store(false, std::memory_order_release);
    if (open_device()) {
        mode_ = Mode::audio;
        return mode_;
    }
    if (!quiet)
        std::fprintf(stderr, "%s: no audio device (%s); playing silently\n", program_invocation_short_name,
                     SDL_GetError());
    mode_ = Mode::silent;
    silent_ = std::thread(&AudioOutput::silent_loop, this);
    return mode_;
}

void AudioOutput::stop()
{
    {
        std::lock_guard<std::mutex> g(stop_mutex_);
        stopping_.store(true, std::memory_order_release);
    }
    stop_cv_.notify_all();
    if (mode_ == Mode::audio) {
        SDL_CloseAudioDevice(device_); // returns once the callback has finished
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else if (mode_ == Mode::silent) {
        silent_.join();
    }
    mode_ = Mode::stopped;
}

// Tick k is due at start + k periods of the monotonic clock, so late wake-ups
// never accumulate into drift.
void AudioOutput::silent_loop()
{
    using clock = MonotonicClock;
    const clock::time_point start = clock::now();
    std::unique_lock<std::mutex> g(stop_mutex_);
    for (uint64_t k = 1;; ++k) {
        const uint64_t due_ns = MachineClock::tick_time_ns(k);
        const clock::time_point due = start + std::chrono::nanoseconds(due_ns);
        if (stop_cv_.wait_until(g, due, [this] { return stopping_.load(std::memory_order_acquire); }))
            return;
        g.unlock();
        if (!acquire_for_tick())
            return;
        clock_.silent_tick();
        tick_lock_.unlock();
        g.lock();
    }
}

} // namespace lyrovane
