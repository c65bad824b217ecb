/*
 * Encodes 16-bit samples through libsndfile onto a stdio stream that the caller opened and still
 * has to close. One table ties each format to its name, extensions and libsndfile code, and the
 * lookups all go through it. The callbacks give libsndfile the stream and note the system's error
 * in Io, which open, write and close prefer over the library's text. A writer goes through open,
 * write and close in that order.
 */
#include "tools/render/audio/audio_writer.h"

#include <cerrno>
#include <cstring>
#include <sndfile.h>
#include <strings.h>

namespace lyrovane {

namespace {

struct Named {
    AudioFormat format;
    const char* name;
    const char* ext[2];
    int sf;
};
// The first row must stay WAV, as named falls back to it. A null extension means that there is no
// second one.
const Named kFormats[] = {
    {AudioFormat::wav, "wav", {".wav", ".wave"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {AudioFormat::flac, "flac", {".flac", nullptr}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {AudioFormat::ogg, "ogg", {".ogg", ".oga"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {AudioFormat::opus, "opus", {".opus", nullptr}, SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {AudioFormat::mp3, "mp3", {".mp3", nullptr}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

const Named& named(AudioFormat f)
{
    for (const Named& n : kFormats)
        if (n.format == f)
            return n;
    return kFormats[0];
}

using Io = AudioWriter::Io;

sf_count_t io_length(void* user)
{
    // Length is found by going to the end and back: the old position must be restored, or the next
    // write would land elsewhere.
    Io& io = *static_cast<Io*>(user);
    const long at = std::ftell(io.file);
    if (at < 0 || std::fseek(io.file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(io.file);
    std::fseek(io.file, at, SEEK_SET);
    return end;
}
sf_count_t io_seek(sf_count_t offset, int whence, void* user)
{
    Io& io = *static_cast<Io*>(user);
    if (std::fseek(io.file, long(offset), whence) != 0) {
        io.error = errno;
        return -1;
    }
    return std::ftell(io.file);
}
sf_count_t io_read(void*, sf_count_t, void*)
{
    return 0; // the stream is written only
}
sf_count_t io_write(const void* data, sf_count_t n, void* user)
{
    Io& io = *static_cast<Io*>(user);
    const size_t put = std::fwrite(data, 1, size_t(n), io.file);
    // Only the first error is kept, as later ones may just follow from it. EIO stands in when
    // errno is 0, so that a short write always leaves a mark.
    if (put != size_t(n) && !io.error)
        io.error = errno ? errno : EIO;
    return sf_count_t(put);
}
sf_count_t io_tell(void* user)
{
    return std::ftell(static_cast<Io*>(user)->file);
}

} // namespace

bool parse_audio_format(const std::string& name, AudioFormat& out)
{
    for (const Named& n : kFormats)
        if (::strcasecmp(name.c_str(), n.name) == 0) {
            out = n.format;
            return true;
        }
    return false;
}

AudioFormat audio_format_for(const std::string& path)
{
    for (const Named& n : kFormats)
        for (const char* ext : n.ext)
            if (ext && path.size() > std::strlen(ext)
                && ::strcasecmp(path.c_str() + path.size() - std::strlen(ext), ext) == 0)
                return n.format;
    return AudioFormat::wav;
}

const char* audio_format_name(AudioFormat f)
{
    return named(f).name;
}

AudioWriter::~AudioWriter()
{
    // Only a stream that close did not end is ended here, and its result is lost.
    if (sf_)
        sf_close(static_cast<SNDFILE*>(sf_));
}

bool AudioWriter::open(std::FILE* out, AudioFormat format, uint32_t rate, int channels, const std::string& title,
                       const std::string& program)
{
    // libsndfile keeps the address of io_ for the stream's life, so it is a member and not a
    // local.
    io_ = {out, 0};
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = channels;
    info.format = named(format).sf;
    if (!sf_format_check(&info)) {
        why_ = std::string("libsndfile cannot write ") + named(format).name + " at " + std::to_string(rate) + " Hz"
            + (format == AudioFormat::opus ? " (Opus takes 8000, 12000, 16000, 24000 or 48000 Hz: --rate)" : "");
        return false;
    }
    static SF_VIRTUAL_IO calls = {io_length, io_seek, io_read, io_write, io_tell};
    SNDFILE* sf = sf_open_virtual(&calls, SFM_WRITE, &info, &io_);
    if (!sf) {
        // With no handle yet, sf_strerror takes null and tells why the last open failed.
        why_ = io_.error ? std::strerror(io_.error) : sf_strerror(nullptr);
        return false;
    }
    sf_ = sf;
    if (format != AudioFormat::wav) {
        sf_set_string(sf, SF_STR_TITLE, title.c_str());
        sf_set_string(sf, SF_STR_SOFTWARE, program.c_str());
    }
    return true;
}

bool AudioWriter::write(const int16_t* frames, size_t count)
{
    SNDFILE* sf = static_cast<SNDFILE*>(sf_);
    if (sf_writef_short(sf, frames, sf_count_t(count)) == sf_count_t(count))
        return true;
    why_ = io_.error ? std::strerror(io_.error) : sf_strerror(sf);
    return false;
}

bool AudioWriter::close()
{
    SNDFILE* sf = static_cast<SNDFILE*>(sf_);
    // Cleared first, so that the destructor does not close the handle again.
    sf_ = nullptr;
    const int rc = sf_close(sf);
    // A stream error noted at any time since open fails the close too, even if sf_close reports
    // none.
    if (rc == 0 && !io_.error)
        return true;
    why_ = io_.error ? std::strerror(io_.error) : sf_error_number(rc);
    return false;
}

} // namespace lyrovane
