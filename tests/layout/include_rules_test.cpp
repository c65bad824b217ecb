// The product's #include lines follow the layers; each rule is shown to catch
// a breach of its own in a scratch tree.
#include "include_rules.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <set>

namespace fs = std::filesystem;
using layout::find_breaches;
using layout::include_rules;

namespace {

// Gives each test an empty tree of its own to fill with small files and check with
// find_breaches(root_), so the product's real sources play no part.
class ScratchTree : public ::testing::Test {
protected:
    void write(const std::string& rel, const std::string& text)
    {
        // Missing parents are created, so a test needs to name just the file. The stream is a
        // temporary that closes at the end of its statement, so the text is on disk before the
        // tree is read.
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel) << text;
    }

    // Must stay declared before root_: members are initialized in this order, and root_ asks
    // scratch_ for its path.
    lyrovane::test::ScratchDir scratch_{"include_rules"};
    fs::path root_ = scratch_.path();
};

// A file that breaks rule r and nothing else.
std::string breach_file(const layout::IncludeRule& r, size_t index)
{
    // A rule for all folders needs some product folder to be broken in. gfx/ serves because none
    // of those rules exempts it. The index keeps file names apart where rules share a folder.
    const std::string folder = r.folder[0] ? r.folder : "gfx/";
    return folder + "breach_" + std::to_string(index) + ".cpp";
}

// Builds an include for each form of forbidden: "<SDL" gives <SDLx.h>, "/private/" gives
// "host/private/x.h" and "gfx/" gives "gfx/x.h". For '"' the header host/x.h is used, as it lies
// outside both base/ and host/devices/, the folders with such a rule.
std::string breach_include(const layout::IncludeRule& r)
{
    const std::string f = r.forbidden;
    if (f[0] == '<')
        return "#include " + f + "x.h>\n";
    if (f == "\"")
        return "#include \"host/x.h\"\n";
    if (f[0] == '/')
        return "#include \"host" + f + "x.h\"\n";
    return "#include \"" + f + "x.h\"\n";
}

} // namespace

// Runs over the real source tree. Each breach is a failure of its own that does not stop the test,
// so one run lists them all.
TEST(IncludeRules, TheProductFollowsEveryRule)
{
    const auto breaches = find_breaches(LYROVANE_SOURCE_DIR);
    for (const auto& b : breaches)
        ADD_FAILURE() << layout::describe(b);
    EXPECT_TRUE(breaches.empty());
}

TEST_F(ScratchTree, EachRuleCatchesABreachOfItsOwn)
{
    const auto& rules = include_rules();
    for (size_t i = 0; i < rules.size(); ++i)
        write(breach_file(rules[i], i), "// deliberate\n" + breach_include(rules[i]));

    const auto breaches = find_breaches(root_);
    std::set<const layout::IncludeRule*> caught;
    for (const auto& b : breaches) {
        EXPECT_EQ(b.line, 2) << layout::describe(b);
        caught.insert(b.rule);
    }
    // As many breaches as rules, with each rule caught below, means each file broke exactly its
    // own rule. A new rule that overlaps an older one makes this count fail.
    EXPECT_EQ(breaches.size(), rules.size());
    // Comparing addresses works because include_rules() returns the same static table that
    // find_breaches uses by default.
    for (const auto& r : rules)
        EXPECT_TRUE(caught.count(&r)) << r.folder << " -> " << r.forbidden << " was not caught";
}

// Each file here stands close to a rule without breaking it, to show that the prefixes do not
// reach too far.
TEST_F(ScratchTree, AllowedDirectionsPass)
{
    write("host/platform/audio.cpp", "#include <SDL.h>\n#include \"host/card/port_bus.h\"\n");
    write("host/platform/keys.cpp", "#include \"host/devices/cp437.h\"\n#include \"host/process/quit_signal.h\"\n");
    write("host/card/core.cpp", "#include <adplug/opl.h>\n#include \"base/mul_div.h\"\n");
    write("host/devices/screen.cpp", "#include \"host/devices/text_screen.h\"\n#include <cstdint>\n");
    write("base/bytes.h", "#include <cstdint>\n#include \"base/other.h\"\n");
    write("gfx/draw.cpp", "#include \"host/devices/pc_devices.h\"\n#include <cstdint>\n");
    // The graphics library may not include gfx/effects/, but the effects are exempt from that rule
    // and may include both the library and each other.
    write("gfx/effects/stars.cpp", "#include \"gfx/gfx.h\"\n#include \"gfx/effects/stars.h\"\n");
    write("sound/machine/m.cpp", "#include \"sound/fm/fm_driver.h\"\n#include \"host/card/opl_renderer.h\"\n");
    write("sound/live/l.cpp", "#include \"sound/machine/m.h\"\n#include \"host/platform/audio_output.h\"\n");
    write("sound/card/c.cpp", "#include \"host/card/port_bus.h\"\n#include \"host/process/run_program.h\"\n");
    // No prompts.h exists beside this file in the scratch tree, so the name is read from the root
    // and matches no rule.
    write("editor/core/edit.cpp", "#include \"engine/song.h\"\n#include \"files/reader.h\"\n#include \"prompts.h\"\n");
    write("editor/ui/staff.cpp", "#include \"gfx/gfx.h\"\n#include \"editor/core/editor.h\"\n");
    write("player/main.cpp", "#include \"sound/fm/fm_driver.h\"\n#include \"control/remote.h\"\n");
    // tests/ is not a product folder, so neither the host nor the SDL include is ever read.
    write("tests/engine/t.cpp", "#include \"host/anything.h\"\n#include <SDL.h>\n");
    write("host/platform/window.cpp", "#include \"host/platform/private/sdl_video.h\"\n");
    write("editor/ui/main.cpp", "#include \"editor/ui/private/art.h\"\n");
    write("tests/host/window_test.cpp", "#include \"host/platform/private/sdl_video.h\"\n");
    // fm_bank.h shares its folder with the forbidden fm_driver.h and must still pass.
    write("music/midi_import.cpp",
          "#include \"engine/song_body.h\"\n#include \"sound/fm/fm_bank.h\"\n"
          "#include \"editor/core/editor.h\"\n#include \"files/atomic_file.h\"\n"
          "#include \"base/bytes.h\"\n#include <zlib.h>\n");
    EXPECT_TRUE(find_breaches(root_).empty());
}

// The music library reads and writes files: the platform, the screen, the
// driver and the programs are out of its reach.
TEST_F(ScratchTree, TheMusicLibraryReachesNoPlatformDriverOrProgram)
{
    const char* const breaches[] = {
        "host/card/port_bus.h",
        "<SDL.h>",
        "gfx/gfx.h",
        "sound/fm/fm_driver.h",
        "sound/live/music_system.h",
        "sound/card/sb_config.h",
        "editor/ui/ui.h",
        "player/front.h",
        "control/remote.h",
        "tools/common/cli.h",
    };
    std::string text;
    // Entry i lands on line i + 1, so the line number of a breach tells which entry was caught.
    // Entries with '<' already carry their brackets.
    for (const char* b : breaches)
        text += b[0] == '<' ? std::string("#include ") + b + "\n" : std::string("#include \"") + b + "\"\n";
    write("music/musicxml_import.cpp", text);
    const auto found = find_breaches(root_);
    std::set<int> lines;
    for (const auto& b : found)
        lines.insert(b.line);
    for (int i = 1; i <= int(std::size(breaches)); ++i)
        EXPECT_TRUE(lines.count(i)) << breaches[i - 1] << " from music/ was not caught";
}

TEST_F(ScratchTree, AQuotedIncludeBesideTheFileCountsAsItsFolder)
{
    // engine/x.cpp including "host/y.h" means engine/host/y.h when that file
    // exists: the engine's own header, no breach.
    write("engine/host/y.h", "\n");
    write("engine/x.cpp", "#include \"host/y.h\"\n");
    EXPECT_TRUE(find_breaches(root_).empty());
    // The ".." leads out of engine/ to host/y.h, which is judged although no such file exists in
    // the tree. x.cpp is still there and still passes, so the count is one.
    write("engine/z.cpp", "#include \"../host/y.h\"\n");
    ASSERT_EQ(find_breaches(root_).size(), 1u);
}

TEST(LinkGraph, TheBuildLinksWhatTheRulesAllow)
{
    std::ifstream in(LYROVANE_LINK_GRAPH);
    // Must stop here, because an unread graph is empty and would show no breaches.
    ASSERT_TRUE(in) << LYROVANE_LINK_GRAPH;
    const auto graph = layout::read_link_graph(in);
    std::set<std::string> folders;
    for (const auto& t : graph)
        folders.insert(t.folder);
    // The graph holds every library folder, so an empty answer means something.
    for (const char* f :
         {"host/process", "host/devices", "host/card", "host/platform", "sound/cfg", "sound/card", "sound/fm",
          "sound/machine", "sound/live", "gfx", "gfx/effects", "engine", "editor/core", "control", "lvlibx"})
        EXPECT_TRUE(folders.count(f)) << f << " is not in the link graph";
    for (const auto& b : layout::find_link_breaches(graph))
        ADD_FAILURE() << layout::describe(b);
}

TEST(LinkGraph, EachFolderRuleCatchesALinkOfItsOwn)
{
    size_t checked = 0;
    for (const auto& r : include_rules()) {
        // The same filter as in find_link_breaches, plus the rules that end in a file name.
        const std::string forbidden = r.forbidden;
        // Folder rules only: a rule on a file's name (music/ and the FM
        // driver's header) says nothing of what a folder may link.
        if (!r.folder[0] || forbidden[0] == '<' || forbidden[0] == '/'
            || (forbidden != "\"" && forbidden.back() != '/'))
            continue;
        // The graph names folders without the last slash, and find_link_breaches puts it back. The
        // rule "editor/core/" against "gfx/" becomes the line "a editor/core b:gfx".
        const std::string from = std::string(r.folder).substr(0, std::string(r.folder).size() - 1);
        const std::string to = forbidden == "\"" ? "host" : forbidden.substr(0, forbidden.size() - 1);
        std::istringstream text("a " + from + " b:" + to + "\n");
        const auto breaches = layout::find_link_breaches(layout::read_link_graph(text));
        // Exactly one breach shows that no other rule covers the same pair of folders; the next
        // line reads element 0 and needs it to exist.
        ASSERT_EQ(breaches.size(), 1u) << from << " -> " << to;
        EXPECT_EQ(breaches[0].rule, &r) << layout::describe(breaches[0]);
        ++checked;
    }
    // Guards against a filter above that skips so many rules that the loop proves little.
    EXPECT_GT(checked, 60u);
}
