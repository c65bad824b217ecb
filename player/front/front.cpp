/*
 * Takes a run from parsed arguments to one of two ends: a finished command with its exit code, or
 * a request that the caller install a song. run_front sets the quiet flag before any message,
 * shows the help, then tries to attach to a playing copy and steer it through remote_control. When
 * there is no copy, or it leaves during the exchange, the run continues to the checks before an
 * install. Status and pause requests take separate paths and print their results directly, so the
 * quiet flag does not silence them.
 */
#include "player/front/front.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "base/shown_name.h"
#include "control/copy_status.h"

namespace lyrovane {

namespace {
// Read by say alone: complain, the help and the status and pause results are printed whatever it
// holds.
bool g_quiet = false;
} // namespace

void set_quiet(bool quiet)
{
    g_quiet = quiet;
}

namespace {
// A message as the terminal gets it: the names in it (a song's, a segment's,
// an argument) are shown as names are; a newline that ends the format is
// the only one kept, as a name may hold newlines too.
std::string shown_message(const char* fmt, va_list ap)
{
    va_list again;
    // The first vsnprintf consumes ap, so the second pass needs a copy taken before it. The caller
    // still ends ap; only the copy is ended here.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    // n leaves out the terminating zero. The string has room for it behind its last character,
    // which is why the second pass may write size() + 1 bytes.
    std::string text(size_t(n < 0 ? 0 : n), '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    const size_t len = std::strlen(fmt);
    // The text is tested as well as the format: a failed vsnprintf leaves it empty, and pop_back
    // on an empty string is undefined.
    const bool line_end = len > 0 && fmt[len - 1] == '\n' && !text.empty() && text.back() == '\n';
    if (line_end)
        text.pop_back();
    return shown_name(text) + (line_end ? "\n" : "");
}
} // namespace

void say(const char* fmt, ...)
{
    if (g_quiet)
        return;
    va_list ap;
    va_start(ap, fmt);
    const std::string text = shown_message(fmt, ap);
    va_end(ap);
    std::fputs(text.c_str(), stdout);
    // Output to a pipe or file is fully buffered, so without the flush a message would wait there
    // until the buffer fills or the process ends.
    std::fflush(stdout);
}

// The only word of why nothing happened, so also under /M.
void complain(const char* fmt, ...)
{
    // Pushes out earlier standard output first, so that the two streams keep their order when both
    // go to one terminal or file.
    std::fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    const std::string text = shown_message(fmt, ap);
    va_end(ap);
    // The newline is added here, so formats given to complain carry none of their own.
    std::fprintf(stderr, "lyrovane: %s\n", text.c_str());
}

// A segment this user may not use, or a lock that another writer kept.
int cannot_reach(const RemoteCopy& copy, Attach why)
{
    // Both callers have dealt with none and ok before they come here, so whatever is not foreign
    // is reported as a busy lock.
    if (why == Attach::foreign)
        complain("segment %s %s; no copy can be started or steered through it", resident_segment_path().c_str(),
                 copy.refusal().c_str());
    else
        complain("the playing copy is busy: another program held its lock for %d s; nothing was changed",
                 kWriterLockWaitMs / 1000);
    return 1;
}

// Writes past say on purpose of the flag: /? together with /M still has to show this text, and
// run_front decides when it is wanted.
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

namespace {
void say_song_change(SongChange result, const std::string& file)
{
    switch (result) {
    case SongChange::not_found: say("%s not found\n", file.c_str()); break;
    case SongChange::not_valid: say("File NOT valid *.SYP file\n"); break;
    case SongChange::too_large: say("Error: File Larger than Working Buffer Size\n"); break;
    case SongChange::changed: say("Music Changed\n"); break;
    // remote_control returns before this call when the copy is gone, so the case prints nothing
    // and merely completes the switch.
    case SongChange::gone: break;
    }
}

} // namespace

bool remote_control(RemoteCopy& copy, const PlayerArgs& a, const std::string& file)
{
    // The order of the branches is the precedence of the switches, and one branch runs per call.
    // /F wins over /Q, and both win over a song name; /R /V:100 without a name sends CB_REPEAT and
    // leaves the volume alone.
    if (a.finish) {
        // The message follows a successful send, here and in the branches below. A false return
        // must stay silent, because the run then continues as if no copy had been found.
        if (!copy.send(CB_FINISH))
            return false;
        say("Finishing Music\n");
    } else if (a.quit) {
        if (!copy.send(CB_STOP))
            return false;
        say("Music Stopped\n");
    } else if (a.name_given) {
        // With a song name, /V and /R travel along with the change instead of being commands of
        // their own. -1 stands for a switch that was not given: NAME /V:100 passes 100 and -1.
        const SongChange result = copy.change_song(file, a.volume_given ? a.volume : int16_t(-1), a.repeat ? 1 : -1);
        if (result == SongChange::gone)
            return false;
        say_song_change(result, file);
    } else if (a.repeat) {
        if (!copy.send(CB_REPEAT))
            return false;
        say("Repeat Flag Set\n");
    } else if (a.volume_given) {
        if (!copy.send_volume(a.volume))
            return false;
        say("Volume Changed\n");
    } else if (a.buffer_given || a.setup_given) {
        say("Invalid time to use switch\n");
    } else {
        say("No valid parameters given\n");
    }
    // True means that the copy was dealt with, not that the request succeeded: a song that was not
    // found or not valid ends the run here too.
    return true;
}

FrontStep run_front(const PlayerArgs& a, bool help_shown)
{
    set_quiet(a.quiet);
    FrontStep step;
    step.args = a;
    // A reference into the result, so the buffer raised for /A below reaches the caller in
    // step.args while the parameter stays as given.
    PlayerArgs& args = step.args;
    step.file = args.name_given ? song_file_name(args.name) : std::string();
    if (args.application)
        args.buffer = std::max(args.buffer, application_free_memory());

    // /M hides the help unless /? asks for it. help_shown stops a second printing when an earlier
    // stage has already put it on the screen.
    if ((!args.quiet || args.help) && !help_shown)
        print_help();
    if (args.help)
        return step;

    {
        RemoteCopy copy;
        const Attach found = copy.attach();
        // When remote_control returns false, found is still ok, so the next test lets the run
        // through to the install checks, just as for none.
        if (found == Attach::ok && remote_control(copy, args, step.file))
            return step;
        // A segment that exists but cannot be used ends the run here. Going on would mean trying
        // an install beside it.
        if (found != Attach::none && found != Attach::ok) {
            step.exit_code = cannot_reach(copy, found);
            return step;
        }
    }

    // Reached only with no copy left to finish. This and the unusable segment above are the two
    // cases that set a nonzero exit code.
    if (args.finish && !args.quiet) {
        say("Error: No Song Playing or TSR is loaded on top of Lyrovane\n");
        step.exit_code = 1;
        return step;
    }
    // With nothing playing there is nothing to stop, so /Q ends quietly with 0, even when a song
    // name was given as well.
    if (args.quit)
        return step;
    if (!args.name_given) {
        say("FILENAME not given\n");
        return step;
    }
    step.install = true;
    return step;
}

namespace {

// A JSON string: quotes, backslashes and control characters escaped; bytes
// that are no UTF-8 (a file name may hold any) become U+FFFD.
std::string json_string(const std::string& s)
{
    std::string out = "\"";
    // i moves inside the body: by one for an ASCII or rejected byte, by the whole sequence for an
    // accepted one.
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
            ++i;
            continue;
        }
        size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // The length test comes before any continuation byte is read. A name ending in a lone C3
        // has n = 2 but one byte left, so ok is false and the loop is not entered.
        bool ok = n != 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && n == 3) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0); // overlong, surrogates
        }
        if (ok && n == 4) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // F0 followed by less than 90 would be an overlong form, and F4 followed by 90 or more
            // would lie above U+10FFFF.
            ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (ok) {
            out.append(s, i, n);
            i += n;
        } else {
            // Only the first byte is given up, so the next one gets its own chance as a start: C3
            // 41 becomes U+FFFD and then the letter A.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

// For the terminal: no control character of the record reaches it.
std::string plain(const std::string& s)
{
    return shown_name(s);
}

} // namespace

int show_status(bool json)
{
    ResidentSegment seg;
    const ResidentSegment::Open found = find_resident_why(seg);
    if (found == ResidentSegment::Open::foreign) {
        complain("segment %s %s; no copy can be started or steered through it", resident_segment_path().c_str(),
                 seg.refusal().c_str());
        return 1;
    }
    // Any other result than ok or foreign counts as no copy; the word goes to standard output and
    // the exit code tells a script.
    if (found != ResidentSegment::Open::ok) {
        std::puts("Not playing");
        return 1;
    }
    CopyState st;
    std::string why;
    const int pid = seg.header().owner_pid;
    if (!read_copy_status(seg.tail().status, st, why)) {
        complain("the playing copy (pid %d) gives no status: %s", pid, why.c_str());
        return 1;
    }
    // All bits set marks a length that is not known. The text form then shows --:-- and the JSON
    // form null for each of the three length fields.
    const bool known = st.length_ticks != 0xFFFFFFFFu;
    // Paused is tested first, so a copy that is both paused and finishing is reported as paused.
    const char* state = st.paused ? "paused" : st.finishing ? "finishing" : "playing";
    const std::string position = ticks_mm_ss(st.position_ticks);
    const std::string length = known ? ticks_mm_ss(st.length_ticks) : "--:--";
    const std::string audio = st.silent || st.audio.empty() ? "silent" : st.audio;
    char port[16];
    // The port is written in hexadecimal with a trailing h: 0x220 becomes 220h.
    std::snprintf(port, sizeof port, "%Xh", unsigned(st.port));
    if (json) {
        // Canonical for programs that compare it with their own (the copy
        // keeps the name as found, made absolute).
        std::string song = st.song;
        // realpath allocates its result, which has to be freed. It returns null when the file can
        // no longer be resolved, for example after it was deleted, and the recorded name is kept.
        if (char* real = ::realpath(st.song.c_str(), nullptr)) {
            song = real;
            std::free(real);
        }
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%.3f", ticks_seconds(st.position_ticks));
        char length_seconds[64] = "null";
        if (known)
            std::snprintf(length_seconds, sizeof length_seconds, "%.3f", ticks_seconds(st.length_ticks));
        // json_string brings its own quotes, so its fields have bare %s here, while position, port
        // and state are quoted in the format. A length is quoted in its argument, since null must
        // stand without quotes. The temporary strings live until the printf call is over.
        std::printf("{\"song\": %s, \"position\": \"%s\", \"length\": %s, \"position_ticks\": %u, "
                    "\"length_ticks\": %s, \"volume\": %d, \"repeat\": %s, \"core\": %s, \"port\": \"%s\", "
                    "\"audio\": %s, \"bank\": %s, \"pid\": %d, \"state\": \"%s\", \"position_seconds\": %s, "
                    "\"length_seconds\": %s, \"bank_description\": %s}\n",
                    json_string(song).c_str(), position.c_str(), known ? ("\"" + length + "\"").c_str() : "null",
                    unsigned(st.position_ticks), known ? std::to_string(st.length_ticks).c_str() : "null",
                    int(st.volume), st.repeat ? "true" : "false", json_string(st.core).c_str(), port,
                    json_string(audio).c_str(), st.bank_path.empty() ? "null" : json_string(st.bank_path).c_str(), pid,
                    state, seconds, length_seconds, json_string(st.bank).c_str());
    } else {
        std::printf("Song:     %s\n"
                    "Position: %s / %s\n"
                    "Volume:   %d\n"
                    "Repeat:   %s\n"
                    "Core:     %s\n"
                    "Port:     %s\n"
                    "Audio:    %s\n"
                    "Bank:     %s\n"
                    "PID:      %d\n",
                    plain(st.song).c_str(), position.c_str(), length.c_str(), int(st.volume), st.repeat ? "on" : "off",
                    plain(st.core).c_str(), port, plain(audio).c_str(), plain(st.bank).c_str(), pid);
        // Only a paused copy has the line, so a playing copy's text is as it was.
        if (st.paused)
            std::printf("State:    Paused\n");
    }
    std::fflush(stdout);
    return 0;
}

int pause_copy(uint8_t request)
{
    RemoteCopy copy;
    const Attach found = copy.attach();
    if (found == Attach::none) {
        std::puts("Not playing");
        return 1;
    }
    // Here the copy exists but is foreign or busy, which must not be reported as "Not playing".
    if (found != Attach::ok)
        return cannot_reach(copy, found);
    if (!copy.send_pause(request)) {
        // The copy left meanwhile (its song ended), or did not answer.
        if (!copy.still_playing()) {
            std::puts("Not playing");
            return 1;
        }
        complain("the playing copy did not take the request within %d s; nothing was changed", kPauseWaitMs / 1000);
        return 1;
    }
    CopyState st;
    std::string why;
    // The copy's own state is preferred to the request, since PAUSE_TOGGLE does not say which way
    // it went.
    const bool paused = read_copy_status(copy.status(), st, why) ? st.paused : request == PAUSE_ON;
    std::puts(paused ? "Music Paused" : "Music Resumed");
    return 0;
}

} // namespace lyrovane
