/*
 * Reads the quoted and angle-bracket #include lines of a source tree, turns each into a path from
 * the root, and tests it against one table of forbidden directions. The tree walk goes from
 * parse_include to include_target to breaks, and each rule that matches adds one Breach. The link
 * check feeds folder names from a text graph through the same breaks, so headers and build links
 * are judged by one table. Results point into the rule vector they were made from, so that vector
 * must outlive them.
 */
#include "include_rules.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace layout {

// Only these top folders are walked by find_breaches. A new product folder goes unchecked until it
// is named here, and tests/ stays out so that its files may include what they like.
const std::vector<std::string>& product_folders()
{
    // Built once on the first call and then shared, so callers can hold the reference for the rest
    // of the run.
    static const std::vector<std::string> folders = {
        "assets",  "base",  "control", "editor", "engine", "files", "gfx",   "host",  "lvlibx",
        "machine", "music", "player",  "setup",  "sound",  "suite", "title", "tools",
    };
    return folders;
}

// Programs -> their libraries -> engine, files, gfx -> host. Third-party
// platform headers belong to host alone.
const std::vector<IncludeRule>& include_rules()
{
    // The table is static because a Breach or LinkBreach keeps the address of its rule. The order
    // sets just the order of reports: rules are not first-match, and an include that two rules
    // forbid is reported twice. Folders end in '/' so that "host/" cannot match a name such as
    // "hostile.h". The entry "sound/fm/fm_driver" has no slash on purpose: it stops fm_driver.h by
    // the start of its name while sound/fm/fm_bank.h still passes.
    static const std::vector<IncludeRule> rules = {
        {"base/", "\"", "base is the floor: it includes nothing of the tree"},
        {"engine/", "host/", "the engine runs on any host"},
        {"engine/", "gfx/", "the engine draws nothing"},
        {"engine/", "sound/", "the engine drives the FM driver only through its interface"},
        {"editor/core/", "host/", "the editor core knows no platform"},
        {"editor/core/", "gfx/", "the editor core draws nothing"},
        {"editor/core/", "editor/ui/", "the core does not know its screen"},
        {"files/", "host/", "files need nothing but POSIX"},
        {"host/", "engine/", "host runs the callbacks it is given"},
        {"host/", "sound/", "host runs the callbacks it is given"},
        {"host/", "gfx/", "host serves gfx, not the reverse"},
        {"host/", "player/", "host includes no program"},
        {"host/", "editor/", "host includes no program"},
        {"host/", "title/", "host includes no program"},
        {"host/", "setup/", "host includes no program"},
        {"host/", "suite/", "host includes no program"},
        {"host/", "tools/", "host includes no program"},
        {"host/", "control/", "host includes no library above it"},
        {"host/", "machine/", "host includes no library above it"},
        {"gfx/", "machine/", "the graphics library draws on the devices it is given"},
        {"machine/", "engine/", "the machine plays no music"},
        {"machine/", "sound/", "the machine plays no music"},
        {"machine/", "control/", "the machine knows no player"},
        {"machine/", "editor/", "the machine includes no program"},
        {"machine/", "title/", "the machine includes no program"},
        {"machine/", "suite/", "the machine includes no program"},
        {"gfx/", "engine/", "the graphics library plays no music"},
        {"gfx/", "sound/", "the graphics library plays no music"},
        {"setup/", "engine/", "setup plays no music"},
        {"setup/", "gfx/", "setup draws on the text screen"},
        {"setup/", "machine/", "setup draws on the text screen"},
        {"player/front/", "player/resident/", "the light front starts the playing copy, it does not contain it"},
        {"player/front/", "sound/", "the light front maps no sound: it only steers the copy"},
        {"player/front/", "host/card/", "the light front maps neither libadplug nor the card"},
        {"player/front/", "host/platform/", "the light front maps neither SDL2 nor ncurses"},
        {"player/", "gfx/", "the player has no screen"},
        {"player/", "machine/", "the player has no screen"},
        {"player/", "editor/", "programs meet through files, not code"},
        {"title/", "engine/", "the title program plays no music itself"},
        {"title/", "sound/", "the title program plays no music itself"},
        {"title/", "editor/", "programs meet through files, not code"},
        {"title/", "player/", "the title program steers the player through the control library"},
        {"suite/", "engine/", "the launcher plays no music itself"},
        {"suite/", "sound/", "the launcher plays no music itself"},
        {"suite/", "player/", "the launcher steers the player through the control library"},
        {"suite/", "editor/", "programs meet through files, not code"},
        {"suite/", "title/", "programs meet through files, not code"},
        {"control/", "gfx/", "the control library has no screen"},
        {"control/", "lvlibx/", "the protocol does not know the library over it"},
        {"lvlibx/", "gfx/", "the player control library has no screen"},
        {"lvlibx/", "machine/", "the player control library has no screen"},
        {"lvlibx/", "sound/card/", "the player control library steers the copy, it plays nothing"},
        {"lvlibx/", "sound/fm/", "the player control library steers the copy, it plays nothing"},
        {"lvlibx/", "sound/machine/", "the player control library steers the copy, it plays nothing"},
        {"lvlibx/", "sound/live/", "the player control library steers the copy, it plays nothing"},
        {"lvlibx/", "host/card/", "applications map no card through the library"},
        {"lvlibx/", "host/platform/", "applications map neither SDL2 nor ncurses through the library"},
        {"lvlibx/", "player/", "the library speaks the protocol, not the player's code"},
        {"lvlibx/", "editor/", "the library includes no program"},
        {"lvlibx/", "title/", "the library includes no program"},
        {"lvlibx/", "suite/", "the library includes no program"},
        {"host/", "lvlibx/", "host includes no library above it"},
        {"machine/", "lvlibx/", "the machine knows no player"},
        {"music/", "lvlibx/", "music files are read and written, never played"},
        {"control/", "title/", "the control library is not the title program"},
        {"control/", "player/", "the player uses the protocol, not the reverse"},
        {"sound/", "gfx/", "the sound layer draws nothing"},
        {"sound/", "player/", "the sound layer includes no program"},
        {"sound/", "editor/", "the sound layer includes no program"},
        {"host/process/", "host/devices/", "running programs needs nothing of the PC but POSIX"},
        {"host/process/", "host/card/", "running programs needs nothing of the PC but POSIX"},
        {"host/process/", "host/platform/", "running programs needs nothing of the PC but POSIX"},
        {"host/devices/", "\"", "the device interfaces, the text screen and code page 437 are pure"},
        {"host/card/", "host/platform/", "a render maps neither SDL2 nor ncurses"},
        {"host/card/", "host/devices/", "the card has no screen and no keys"},
        {"host/card/", "host/process/", "the card runs no program"},
        {"sound/cfg/", "sound/card/", "SOUND.CFG is read without the card, for the control library"},
        {"sound/cfg/", "sound/fm/", "SOUND.CFG is read without the card, for the control library"},
        {"sound/cfg/", "host/", "SOUND.CFG is read without the card, for the control library"},
        {"sound/card/", "sound/fm/", "setup takes the card's configuration and detection, no driver"},
        {"sound/card/", "sound/machine/", "setup takes the card's configuration and detection, no machine"},
        {"sound/card/", "sound/live/", "setup takes the card's configuration and detection, no machine"},
        {"sound/card/", "host/platform/", "detection needs only the port bus"},
        {"sound/fm/", "sound/machine/", "the driver does not know what it is wired into"},
        {"sound/fm/", "sound/live/", "the driver does not know what it is wired into"},
        {"sound/fm/", "host/platform/", "the driver needs only the port bus"},
        {"sound/machine/", "sound/live/", "the offline machine has no live audio"},
        {"sound/machine/", "host/platform/", "an offline render maps neither SDL2 nor ncurses"},
        {"gfx/", "gfx/effects/", "the graphics library does not know the effects drawn with it", "gfx/effects/"},
        {"music/", "host/", "music files are read and written, never played"},
        {"music/", "gfx/", "music files are read and written, never drawn"},
        {"music/", "machine/", "music files are read and written, never drawn"},
        {"music/", "control/", "music files are read and written, never played"},
        {"music/", "sound/fm/fm_driver", "music needs the bank, not the driver"},
        {"music/", "sound/machine/", "music files are read and written, never played"},
        {"music/", "sound/live/", "music files are read and written, never played"},
        {"music/", "sound/card/", "music needs the bank, not the card"},
        {"music/", "editor/ui/", "scores come through the editor core, not its screen"},
        {"music/", "player/", "the music library includes no program"},
        {"music/", "title/", "the music library includes no program"},
        {"music/", "setup/", "the music library includes no program"},
        {"music/", "suite/", "the music library includes no program"},
        {"music/", "tools/", "the tools call the music library, not the reverse"},
        {"", "bench/", "the benchmarks and their bare core belong to no program"},
        {"", "/private/", "a folder's private headers are its own"},
        {"", "<SDL", "only host/platform knows SDL2", "host/platform/"},
        {"", "<ncurses", "only host/platform knows ncurses", "host/platform/"},
        {"", "<curses", "only host/platform knows ncurses", "host/platform/"},
        {"", "<term.h", "only host/platform knows ncurses", "host/platform/"},
        {"", "<adplug/", "only host/card knows libadplug", "host/card/"},
        {"", "<sndfile", "only the render's audio writer knows libsndfile", "tools/render/audio/"},
    };
    return rules;
}

namespace {

// A string shorter than the prefix compares unequal, so no length check is needed. An empty prefix
// matches everything, which is how a rule with folder "" covers each file and why breaks must test
// for an empty except.
bool starts_with(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Judged by the extension with its dot, in lower case as written here; other files in the product
// folders, such as data or build scripts, are never opened.
bool is_source(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".c" || ext == ".inc";
}

// A quoted include names a file beside the includer or one from the root;
// angle brackets name a system or third-party header ("<" kept in front).
std::string include_target(const fs::path& root, const std::string& file, char open, const std::string& name)
{
    // The '<' stays in front so that "<SDL" matches both <SDL.h> and <SDL2/SDL.h>, and so that a
    // system header can never be taken for a folder of the tree.
    if (open == '<')
        return "<" + name;
    // Both file and name are relative to the root, so this is too: "host/y.h" in engine/x.cpp
    // gives engine/host/y.h.
    const fs::path beside = fs::path(file).parent_path() / name;
    // A file that exists beside the includer wins over one from the root. A name with ".." can
    // only be meant from the includer's folder, so it is resolved there even if the file is
    // absent: "../host/y.h" in engine/z.cpp becomes engine/../host/y.h and normalizes to host/y.h,
    // which the prefix rules can then match.
    if (fs::exists(root / beside) || name.find("..") != std::string::npos)
        return beside.lexically_normal().generic_string();
    // Normalizing drops forms such as "./host/x.h" that would otherwise slip past a prefix test on
    // "host/".
    return fs::path(name).lexically_normal().generic_string();
}

// The bracket and the name of an #include line; false for any other line.
bool parse_include(const std::string& line, char& open, std::string& name)
{
    // Blanks are allowed before the '#', after it and before the bracket, as the preprocessor
    // allows them. A line whose first other character is not '#', such as one that starts with
    // "//", ends here.
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    // Seven characters are compared, so "include_next" passes this test too; it is turned away
    // below, where '_' stands in place of a bracket.
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    // If the line ends right after the word, the search starts at the string's end and gives npos,
    // which the next test handles. A macro name after #include is refused there as well.
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"'))
        return false;
    open = line[i];
    // The closing mark must match the opening one. Without it the line is no include, and name is
    // left as it was, though open has already been set; the caller reads neither after false.
    const size_t end = line.find(open == '<' ? '>' : '"', i + 1);
    if (end == std::string::npos)
        return false;
    // The brackets are left out: in #include <a> the '<' is at 9 and the '>' at 11, so one
    // character is taken from 10.
    name = line.substr(i + 1, end - i - 1);
    return true;
}

// Decides one rule for one include. The first character of forbidden picks the form of the rule,
// and whatever is neither '"' nor '/' is a plain prefix, which serves folders and third-party
// headers alike. Both paths must be relative to the root with forward slashes.
bool breaks(const IncludeRule& r, const std::string& file, const std::string& target)
{
    // The test on except[0] is needed because an empty except is a prefix of each file and would
    // switch the rule off everywhere.
    if (!starts_with(file, r.folder) || (r.except[0] && starts_with(file, r.except)))
        return false;
    // For a folder that must stand alone: base/bytes.h may include <cstdint> and base/other.h, but
    // host/x.h is a breach.
    if (r.forbidden[0] == '"')
        return target[0] != '<' && !starts_with(target, r.folder);
    if (r.forbidden[0] == '/') {
        const size_t at = target.find(r.forbidden);
        return at != std::string::npos && !starts_with(file, target.substr(0, at + 1));
    }
    return starts_with(target, r.forbidden);
}

} // namespace

// Each Breach holds a pointer into rules, so the vector passed in must stay alive and unchanged
// for as long as the result is used. The default table is static and meets this.
std::vector<Breach> find_breaches(const fs::path& root, const std::vector<IncludeRule>& rules)
{
    std::vector<Breach> out;
    for (const std::string& top : product_folders()) {
        // A directory iterator throws on a path that does not exist, so absent folders are passed
        // over. This also lets a scratch tree hold just the folders a test writes.
        if (!fs::is_directory(root / top))
            continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(root / top))
            if (e.is_regular_file() && is_source(e.path()))
                files.push_back(e.path());
        // Directory iteration has no defined order; sorting makes the report the same from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files) {
            // Generic form gives forward slashes on each platform, as the prefixes in the table
            // are written.
            const std::string rel = fs::relative(path, root).generic_string();
            std::ifstream in(path);
            std::string text;
            int line = 0;
            while (std::getline(in, text)) {
                // Counted before the line is parsed, so lines without an include count too and the
                // number is the one an editor shows, from 1.
                ++line;
                char open = 0;
                std::string name;
                if (!parse_include(text, open, name))
                    continue;
                const std::string target = include_target(root, rel, open, name);
                // The loop does not stop at the first match, so an include that several rules
                // forbid yields several breaches. r is a reference to the table's own element,
                // which makes its address fit to keep.
                for (const IncludeRule& r : rules)
                    if (breaks(r, rel, target))
                        out.push_back({rel, line, target, &r});
            }
        }
    }
    return out;
}

// Gives for example "engine/z.cpp:1 includes host/y.h: the engine runs on any host". A third-party
// header shows its leading '<' and no closing bracket, since that is how the target is stored.
std::string describe(const Breach& b)
{
    return b.file + ":" + std::to_string(b.line) + " includes " + b.include + ": " + b.rule->why;
}

// Reads to the end of the stream. A stream that could not be opened gives an empty graph, not an
// error, so the caller has to check it first.
std::vector<LinkedTarget> read_link_graph(std::istream& in)
{
    std::vector<LinkedTarget> graph;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        LinkedTarget t;
        // Blank lines and lines with a name but no folder are skipped. A target without links is
        // kept, with an empty list.
        if (!(words >> t.name >> t.folder))
            continue;
        std::string link;
        while (words >> link) {
            // The first colon splits the word, so "b:host/card" becomes the pair "b" and
            // "host/card". A word without a colon is dropped.
            const size_t colon = link.find(':');
            if (colon != std::string::npos)
                t.links.emplace_back(link.substr(0, colon), link.substr(colon + 1));
        }
        graph.push_back(std::move(t));
    }
    return graph;
}

// A rule read at the level of folders: a target of folder F linking one of
// folder G is as if F included a header of G. Rules on third-party headers
// and on private/ say nothing about links.
std::vector<LinkBreach> find_link_breaches(const std::vector<LinkedTarget>& graph,
                                           const std::vector<IncludeRule>& rules)
{
    // Looks at the links listed for each target and follows none of them further. As with
    // find_breaches, the results point into rules. The test on the rule's folder also leaves out
    // the bench/ rule, which has no folder of its own. The added '/' turns a folder name into a
    // prefix the rules can match: "host" alone does not start with "host/", while "host/card/"
    // does. A rule that ends in a file name, such as "sound/fm/fm_driver", cannot match
    // "sound/fm/" and so never forbids a link.
    std::vector<LinkBreach> out;
    for (const LinkedTarget& t : graph)
        for (const auto& [name, folder] : t.links)
            for (const IncludeRule& r : rules)
                if (r.folder[0] && r.forbidden[0] != '<' && r.forbidden[0] != '/'
                    && breaks(r, t.folder + "/", folder + "/"))
                    out.push_back({t.name + " (" + t.folder + ")", name + " (" + folder + ")", &r});
    return out;
}

// Target and linked already carry their folders, so the text reads "a (engine) links b (host): the
// engine runs on any host".
std::string describe(const LinkBreach& b)
{
    return b.target + " links " + b.linked + ": " + b.rule->why;
}

} // namespace layout
