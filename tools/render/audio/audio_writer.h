// The render's sound as a file through libsndfile: WAV, FLAC, Ogg Vorbis,
// Opus and (where the library has it) MP3, 16-bit samples in, written onto
// an open stdio stream (the atomic writer's), so that the file takes its
// name only with the render's other outputs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace lyrovane {

enum class AudioFormat { wav, flac, ogg, opus, mp3 };

// "wav", "flac", "ogg", "opus", "mp3"; false for any other name.
bool parse_audio_format(const std::string& name, AudioFormat& out);
// The format a file name's extension asks for; WAV for any other name.
AudioFormat audio_format_for(const std::string& path);
const char* audio_format_name(AudioFormat f);

class AudioWriter {
public:
    AudioWriter() = default;
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;
    ~AudioWriter();

    // Tags: the title and the program (left out of a WAV, whose header
    // stays the 44 bytes of a plain PCM file). False with why() set.
    bool open(std::FILE* out, AudioFormat format, uint32_t rate, int channels, const std::string& title,
              const std::string& program);
    // Frames of `channels` interleaved samples.
    bool write(const int16_t* frames, size_t count);
    // Ends the stream (a FLAC's or WAV's header is written now).
    bool close();
    const std::string& why() const { return why_; }

    struct Io {
        std::FILE* file;
        int error;
    };

private:
    void* sf_ = nullptr;
    Io io_{};
    std::string why_;
};

} // namespace lyrovane
