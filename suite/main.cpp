// lyrovane-suite: the suite's launcher, standing in for its menu program.
// The title and the composer hand over to KELD.EXE and ZORB.EXE, which are
// links to this program, so one session runs from program to program.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/shown_name.h"
#include "base/version.h"
#include "files/atomic_file.h"
#include "assets/art.h"
#include "control/copy_status.h"
#include "lvlibx/lvlibx.h"
#include "control/remote.h"
#include "files/dos_names.h"
#include "host/process/find_program.h"
#include "host/process/quit_signal.h"
#include "host/process/replace_program.h"
#include "machine/pc_machine.h"
#include "suite/suite_app.h"

using namespace lyrovane;
using namespace lyrovane::suite;

namespace {

constexpr const char* kComposer = "lyrovane-composer";
constexpr const char* kTitle = "lyrovane-title";
constexpr const char* kSetup = "lyrovane-setup";
constexpr const char* kPlayer = "lyrovane";
// The song this session's launcher started, carried across the programs that
// replace it, so that the menu can name it when it comes back.
constexpr const char* kSongVariable = "LYROVANE_SUITE_SONG";

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string own_dir()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool is_dir(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The suite's directory of menu-program links (lib/lyrovane/suite beside the
// program's bin/, in the build tree as installed) first on PATH, once.
void put_links_on_path()
{
    const std::string dir = own_dir();
    if (dir.empty())
        return;
    std::string links = dir + "/../lib/lyrovane/suite";
    char real[PATH_MAX];
    if (!is_dir(links) || !::realpath(links.c_str(), real))
        return;
    links = real;
    const char* old = std::getenv("PATH");
    std::string path = old ? old : "";
    if (path == links || path.rfind(links + ":", 0) == 0)
        return;
    ::setenv("PATH", (path.empty() ? links : links + ":" + path).c_str(), 1);
}

// A name the player finds again: lv_play cuts it before the first dot and at
// eight characters. Any other song plays through a short name of its own.
bool playable_song(const std::string& name)
{
    const size_t dot = name.find('.');
    return dot != std::string::npos && dot > 0 && dot <= 8 && name.find('.', dot + 1) == std::string::npos
        && upper(name.substr(dot)) == ".SYP";
}

bool song_file_name(const std::string& name)
{
    return name.size() > 4 && name[0] != '.' && upper(name.substr(name.size() - 4)) == ".SYP";
}

// The name without its ".syp", in upper case: the current directory's song
// hides the installed one of that name, as the player looks there first.
std::string song_key(const std::string& name)
{
    return upper(playable_song(name) ? name.substr(0, name.find('.')) : name.substr(0, name.size() - 4));
}

void list_songs(const std::string& dir, std::vector<std::string>& out)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!song_file_name(name))
            continue;
        struct stat st {};
        if (::stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        found.push_back(name);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
    for (const std::string& name : found) {
        const std::string key = song_key(name);
        if (std::none_of(out.begin(), out.end(), [&](const std::string& o) { return song_key(o) == key; }))
            out.push_back(name);
    }
}

// Eight letters and digits of the song's name, for the link lv_play can find.
std::string short_name(const std::string& name)
{
    std::string out;
    for (const char c : name.substr(0, name.size() - 4))
        if (std::isalnum(static_cast<unsigned char>(c)) && out.size() < 8)
            out += char(std::toupper(static_cast<unsigned char>(c)));
    return (out.empty() ? std::string("SONG") : out) + ".SYP";
}

// A directory of this user's that nobody else may enter: the session's
// runtime directory's own, kept (the playing copy names its song there), or
// else a fresh one in /tmp, removed after the call. "" with the reason.
std::string private_dir(bool& temporary, std::string& why)
{
    temporary = false;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        const std::string dir = std::string(xdg) + "/lyrovane-suite-" + std::to_string(::getuid());
        struct stat st {};
        if ((::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && ::lstat(dir.c_str(), &st) == 0
            && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
            return dir;
    }
    char dir[] = "/tmp/lyrovane-suite-XXXXXX";
    if (!::mkdtemp(dir)) {
        why = std::string("no private directory for its short name: ") + std::strerror(errno);
        return {};
    }
    temporary = true;
    return dir;
}

// A symbolic link at dir/name to target, replacing whatever link was there.
// A link, not a file's bytes, so not the atomic writer's; made beside the
// old one and renamed over it, in the launcher's private directory only.
bool put_link(const std::string& dir, const std::string& name, const std::string& target, std::string& why)
{
    const std::string path = dir + "/" + name, tmp = path + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Plays a song whose name lv_play would cut, through a link of a short name
// in a private directory (made the current directory for the call), with
// the configuration of the directory it was asked in.
int16_t play_by_short_name(const std::string& song, int16_t volume, int16_t repeat)
{
    std::string why;
    char real[PATH_MAX];
    std::string found = song;
    if (::access(song.c_str(), R_OK) != 0) {
        const std::string data = installed_data_dir();
        if (!data.empty() && ::access((data + "/" + song).c_str(), R_OK) == 0)
            found = data + "/" + song;
    }
    if (!::realpath(found.c_str(), real)) {
        std::fprintf(stderr, "lyrovane-suite: cannot read %s: %s\n", lyrovane::shown_name(song).c_str(),
                     std::strerror(errno));
        return 1;
    }
    char config[PATH_MAX];
    const bool has_config = ::realpath(resolve_dos_path("SOUND.CFG").c_str(), config) != nullptr;
    bool temporary = false;
    const std::string dir = private_dir(temporary, why);
    const std::string name = short_name(song);
    if (dir.empty() || !put_link(dir, name, real, why) || (has_config && !put_link(dir, "SOUND.CFG", config, why))) {
        std::fprintf(stderr, "lyrovane-suite: cannot read %s: %s\n", lyrovane::shown_name(song).c_str(),
                     lyrovane::shown_name(why).c_str());
        if (temporary)
            ::rmdir(dir.c_str());
        return 1;
    }
    if (!has_config)
        ::unlink((dir + "/SOUND.CFG").c_str());
    int16_t r = 1;
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here >= 0 && ::chdir(dir.c_str()) == 0) {
        r = ::lv_play(name.c_str(), volume, repeat);
        if (::fchdir(here) != 0)
            std::fprintf(stderr, "lyrovane-suite: back to the directory: %s\n", std::strerror(errno));
    } else {
        std::fprintf(stderr, "lyrovane-suite: cannot read %s: %s: %s\n", lyrovane::shown_name(song).c_str(),
                     lyrovane::shown_name(dir).c_str(), std::strerror(errno));
    }
    if (here >= 0)
        ::close(here);
    if (temporary) {
        ::unlink((dir + "/" + name).c_str());
        ::unlink((dir + "/SOUND.CFG").c_str());
        ::rmdir(dir.c_str());
    }
    return r;
}

std::string base_name(const std::string& path);

// The song as the page names it: a short link of this launcher's by the
// file it stands for.
std::string shown_name(const std::string& song)
{
    const size_t slash = song.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : song.substr(0, slash);
    const std::string mine = "/lyrovane-suite-" + std::to_string(::getuid());
    char real[PATH_MAX];
    struct stat st {};
    if (dir.size() >= mine.size() && dir.compare(dir.size() - mine.size(), mine.size(), mine) == 0
        && ::lstat(song.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(song.c_str(), real))
        return base_name(real);
    return base_name(song);
}

class RealPlatform : public SuitePlatform {
public:
    // Quit signals caught before SDL starts: one ends the menu as its Esc
    // would, and one that comes while setup runs is passed on to it.
    RealPlatform() : machine_(quitting())
    {
        lv_set_wait_hook([](void* m) { static_cast<PcMachine*>(m)->discard_keys(); }, &machine_);
    }

    bool open_display() override
    {
        std::string why;
        if (machine_.open_window("Lyrovane", why))
            return true;
        std::fprintf(stderr, "lyrovane-suite: %s\n", why.c_str());
        return false;
    }
    void close_display() override { machine_.close_window(); }
    gfx::Gfx& graphics() override { return machine_.graphics(); }
    PcKeySource& keys() override { return machine_.keyboard(); }
    gfx::Bytes font() override { return art::editor_font(); }
    gfx::Bytes artwork() override { return art::title_picture(1); }
    bool take_close_request() override { return machine_.take_close_request() || machine_.quit_signal() != 0; }
    void start_composer() override { start(kComposer, "The composer", {kLaunchToken}); }
    void start_title() override { start(kTitle, "The title", {}); }
    void run_setup() override
    {
        if (find_program(kSetup).empty())
            problem_ = not_installed(kSetup, "The setup utility");
        else
            ::lv_setup(kSetupTitle, 1);
    }
    std::string take_start_problem() override { return std::exchange(problem_, std::string()); }
    std::vector<std::string> songs() override
    {
        std::vector<std::string> out;
        list_songs(".", out);
        const std::string data = installed_data_dir();
        if (!data.empty())
            list_songs(data, out);
        return out;
    }
    int16_t lv_play(const char* song, int16_t volume, int16_t repeat) override
    {
        // With no copy playing, lv_play starts the player: without one it
        // could only fail without a word.
        if (!::lv_in_mem() && find_program(kPlayer).empty()) {
            problem_ = not_installed(kPlayer, "The player");
            return 1;
        }
        if (!playable_song(song))
            return play_by_short_name(song, volume, repeat);
        return ::lv_play(song, volume, repeat);
    }
    bool lv_in_mem() override { return ::lv_in_mem() != nullptr; }
    int16_t lv_off() override { return ::lv_off(); }
    int16_t lv_finish() override { return ::lv_finish(); }
    int16_t lv_repeat() override { return ::lv_repeat(); }
    int16_t lv_volume(int16_t volume) override { return ::lv_volume(volume); }
    // LYROVANE_SUITE_LAYOUT=FILE: each frame's strings, one a line, written
    // whenever they change, so that a test sees what the page shows.
    void frame_shown(const Layout& layout) override
    {
        const char* file = std::getenv("LYROVANE_SUITE_LAYOUT");
        if (!file || !*file)
            return;
        std::string text;
        for (const Drawn& d : layout)
            if (!d.text.empty())
                text += d.text + "\n";
        if (text == last_layout_)
            return;
        last_layout_ = text;
        write_file_atomically(file, text.data(), text.size());
    }
    bool copy_status(CopyView& out) override
    {
        ResidentSegment seg;
        if (!find_resident(seg))
            return false;
        CopyState st;
        std::string why;
        if (!read_copy_status(seg.tail().status, st, why))
            return false;
        out.song = shown_name(st.song);
        out.position_ticks = st.position_ticks;
        out.length_ticks = st.length_ticks;
        out.volume = st.volume;
        out.repeat = st.repeat;
        out.paused = st.paused;
        return true;
    }

    const std::string* playing = nullptr;

private:
    static PcMachineOptions quitting()
    {
        PcMachineOptions o;
        o.catch_quit_signals = true;
        return o;
    }

    // A program of the suite found nowhere: which, and what to do, on
    // stderr; the page's short form returned.
    static std::string not_installed(const char* program, const char* what)
    {
        const std::string dir = own_dir();
        std::fprintf(stderr,
                     "lyrovane-suite: cannot start %s: it is not installed (not in %s, not on PATH); install "
                     "it beside lyrovane-suite, or add the directory that holds it to PATH\n",
                     program, dir.empty() ? "this program's directory" : lyrovane::shown_name(dir).c_str());
        return std::string(what) + " is not installed";
    }

    // The suite's program beside this one first, then along PATH.
    void start(const char* name, const char* what, const std::vector<std::string>& args)
    {
        const std::string path = find_program(name);
        if (path.empty()) {
            problem_ = not_installed(name, what);
            return;
        }
        if (playing && !playing->empty())
            ::setenv(kSongVariable, playing->c_str(), 1);
        else
            ::unsetenv(kSongVariable);
        std::fflush(stdout);
        replace_program(path, args);
        std::fprintf(stderr, "lyrovane-suite: %s: %s\n", lyrovane::shown_name(path).c_str(), std::strerror(errno));
    }

    PcMachine machine_;
    std::string last_layout_;
    std::string problem_; // why the last start failed, for the page
};

const char kHelp[] = "Usage: lyrovane-suite [FILE.syp]\n"
                     "       lyrovane-suite --composer [FILE.lvx]\n"
                     "The suite's launcher: a menu of the player, the composer, the title and the\n"
                     "setup utility, in a window. Arrows and Enter or the first letter choose, Esc\n"
                     "quits, F1 or ? shows the keys.\n"
                     "  FILE.syp     plays the song in the background and shows the player page\n"
                     "  --composer   starts the composer (in FILE's directory, when one is given)\n"
                     "  -h, --help   this help\n"
                     "  --version    the version\n"
                     "Also installed as KELD.EXE and ZORB.EXE, the names the title and the composer\n"
                     "hand over to, which show the menu when given the launch token.\n";

std::string base_name(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Into the directory of FILE; false with the reason said.
bool enter_dir_of(const std::string& file)
{
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return true;
    const std::string dir = slash == 0 ? "/" : file.substr(0, slash);
    if (::chdir(dir.c_str()) == 0)
        return true;
    std::fprintf(stderr, "lyrovane-suite: %s: %s\n", lyrovane::shown_name(dir).c_str(), std::strerror(errno));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (asked_for_version(argc, argv, "lyrovane-suite"))
        return 0;
    // Setup started from here (directly, or by the composer or the player for
    // want of SOUND.CFG) saves the user's own SOUND.CFG, not one in the
    // directory of whatever score was opened.
    ::setenv("LYROVANE_SETUP_PER_USER", "1", 1);
    const std::string self = upper(base_name(argc > 0 ? argv[0] : ""));
    if (self == "KELD.EXE" || self == "ZORB.EXE") {
        if (argc < 2 || std::strcmp(argv[1], kLaunchToken) != 0) {
            std::puts("This is the Lyrovane suite's menu. Start the suite with: lyrovane-suite");
            return 1;
        }
    } else if (argc > 1) {
        const std::string arg = argv[1];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--composer" || arg.rfind("-", 0) != 0) {
            if (argc > 3 || (arg != "--composer" && argc > 2)) {
                std::fputs(kHelp, stderr);
                return 2;
            }
        } else {
            std::fprintf(stderr, "lyrovane-suite: unknown option %s\n", lyrovane::shown_name(arg).c_str());
            std::fputs(kHelp, stderr);
            return 2;
        }
    }
    put_links_on_path();

    SuiteState state;
    if (const char* song = std::getenv(kSongVariable))
        state.playing = song;
    RealPlatform platform;
    platform.playing = &state.playing;

    int flags = 0;
    if (self != "KELD.EXE" && self != "ZORB.EXE" && argc > 1) {
        const std::string arg = argv[1];
        if (arg == "--composer") {
            // The composer opens no file of its own accord: it starts where
            // the score is, so its file list shows it.
            if (argc > 2 && !enter_dir_of(argv[2]))
                return 1;
            platform.start_composer();
            return 1;
        }
        // The configuration of where the launcher was started; the song is
        // found by its name in its own directory, as the player finds songs.
        ::lv_setup(kSetupTitle, 0);
        // A handle on the directory to come back to, no file read.
        const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!enter_dir_of(arg))
            return 1;
        const std::string name = base_name(arg);
        const bool plays = start_song(platform, name, state.volume, false);
        if (here >= 0) {
            if (::fchdir(here) != 0)
                std::fprintf(stderr, "lyrovane-suite: back to the directory: %s\n", std::strerror(errno));
            ::close(here);
        }
        if (plays)
            state.playing = name;
        else
            state.message = name + " could not be played";
        flags = kStartOnPlayer;
    }
    const int status = run_suite(platform, state, flags);
    if (const int sig = quit_signal())
        return quit_status(sig);
    return status;
}
