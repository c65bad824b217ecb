/*
 * Acts on a parsed command line before any music is started. run_front stops after the help if
 * that was asked for, and otherwise tries to attach to a copy that is already playing: if it can,
 * remote_control steers that copy and the work is done. With none, it checks what is left and,
 * given a file name, sets install in the FrontStep it returns, so that the caller can go on.
 * Messages go through say, which set_quiet can silence, and failures to reach a copy through
 * complain, which it cannot.
 */
#include "player/private/front.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace lyrovane {

namespace {
bool g_quiet = false;
} // namespace

void set_quiet(bool quiet) { g_quiet = quiet; }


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

// The only word of why nothing happened, so also under /M.
void complain(const char* fmt, ...)
{
    // Flushed first so that earlier messages come out before this one when both streams share a
    // terminal.
    std::fflush(stdout);
    std::fputs("lyrovane: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

// A segment this user may not use, or a lock that another writer kept.
int cannot_reach(const RemoteCopy& copy, Attach why)
{
    if (why == Attach::foreign)
        complain("segment %s %s; no copy can be started or steered through it", resident_segment_path().c_str(),
                 copy.refusal().c_str());
    else
        complain("the playing copy is busy: another program held its lock for %d s; nothing was changed",
                 kWriterLockWaitMs / 1000);
    return 1;
}

// Written directly and not through say, so that help asked for shows under quiet too.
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
    }
}

} // namespace

void remote_control(RemoteCopy& copy, const PlayerArgs& a, const std::string& file)
{
    // One action a call, the first that matches: repeat and volume given together without a name
    // send the repeat alone.
    if (a.finish) {
        copy.send(CB_FINISH);
        say("Finishing Music\n");
    } else if (a.quit) {
        copy.send(CB_STOP);
        say("Music Stopped\n");
    } else if (a.name_given) {
        // A new song takes volume and repeat along with it, -1 standing for a switch not given.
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

FrontStep run_front(const PlayerArgs& a, bool help_shown)
{
    set_quiet(a.quiet);
    FrontStep step;
    step.args = a;
    PlayerArgs& args = step.args;
    step.file = args.name_given ? song_file_name(args.name) : std::string();
    // Raises the buffer to the free memory reported but keeps a larger one; the change is made to
    // step.args, as a is const.
    if (args.application)
        args.buffer = std::max(args.buffer, application_free_memory());

    if ((!args.quiet || args.help) && !help_shown)
        print_help();
    if (args.help)
        return step;

    {
        // In a block of its own, so that copy is destroyed before the caller goes on to install.
        RemoteCopy copy;
        const Attach found = copy.attach();
        if (found == Attach::ok) {
            remote_control(copy, args, step.file);
            return step;
        }
        if (found != Attach::none) {
            step.exit_code = cannot_reach(copy, found);
            return step;
        }
    }

    if (args.finish && !args.quiet) {
        say("Error: No Song Playing or TSR is loaded on top of Lyrovane\n");
        step.exit_code = 1;
        return step;
    }
    // Nothing is playing, so a quit has nothing to do and is no error.
    if (args.quit)
        return step;
    if (!args.name_given) {
        say("FILENAME not given\n");
        return step;
    }
    step.install = true;
    return step;
}

} // namespace lyrovane
