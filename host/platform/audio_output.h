// Live output: SDL2 audio on the default device drives the machine clock from
// its callback. With no audio device, a thread runs the ticks against the
// monotonic clock, silently, after one warning on stderr (unless quiet).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include "host/card/machine_clock.h"

namespace lyrovane {

class AudioOutput {
public:
    enum class Mode { stopped, audio, silent };

    explicit AudioOutput(MachineClock& clock);
    ~AudioOutput(); // stops

    // How the sound server lists the stream (application, icon, media name
    // and role), before start(): SDL reads its hints when the device opens.
    // The user's own SDL_AUDIO_DEVICE_* settings stay first.
    static void name_stream(const char* app, const char* icon, const char* stream, const char* role);

    Mode start(bool quiet);
    // With audio still sounding (not below -60 dBFS for the last 50 ms), the
    // next 20 ms of output fade to silence, and this returns once they and a
    // period of silence have gone to the device, so that a stop() after it
    // does not end the sound in a step. Not with lock() held: the fade is
    // the callback's, and is then waited for only a bounded time.
    void fade_out();
    void stop();
    Mode mode() const;
    // SDL's audio driver that plays (e.g. "pulseaudio"); empty unless audio.
    const char* driver_name() const;

    // Keep the tick out (nests). Main-line engine operations take this.
    void lock();
    void unlock();

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

private:
    static void audio_callback(void* self, uint8_t* stream, int len);
    bool open_device();
    void silent_loop();

    // Returns false, without the lock, once stop() has begun: stop() may be
    // called with lock() held and must not wait on a tick that waits on it.
    bool acquire_for_tick();
    // The callback's part of the fade, under the tick lock: the gain on the
    // samples just made, then silence, done once a whole period of silence
    // has followed (so a device that drops its last buffer drops only that).
    void apply_fade(int16_t* out, size_t n);

    MachineClock& clock_;
    Mode mode_ = Mode::stopped;
    uint32_t device_ = 0; // SDL_AudioDeviceID
    // The tick runs with this held, in the audio callback or the silent thread.
    std::recursive_timed_mutex tick_lock_;
    std::atomic<bool> stopping_{false};
    // Asked by stop(), done by the callback; fade_at_ counts the samples of
    // the fade handed out so far.
    std::atomic<bool> fade_asked_{false};
    std::atomic<bool> fade_done_{false};
    uint64_t fade_at_ = 0;
    uint64_t fade_len_ = 0;
    uint16_t period_ = 0;
    std::thread silent_;
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
};

} // namespace lyrovane
