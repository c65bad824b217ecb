// The build lists every file it builds or runs: no CMakeLists globs, nothing
// beside a listed source is left out, one library a folder. Each rule is
// shown to catch a breach of its own in a scratch tree.
#include "build_lists.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh fixture, and so a tree holding just the files it writes.
class BuildTree : public ::testing::Test {
protected:
    void write(const std::string& rel, const std::string& text = "\n")
    {
        // An ofstream does not create missing folders, so the parents come first.
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel) << text;
    }

    // Must stay declared before root_, whose initializer calls scratch_.path(); members are
    // initialized in order of declaration.
    lyrovane::test::ScratchDir scratch_{"build_lists"};
    fs::path root_ = scratch_.path();
};

std::set<std::string> listed_files()
{
    std::ifstream in(LYROVANE_LISTED_FILES);
    // EXPECT rather than ASSERT, because ASSERT_TRUE returns without a value and cannot be used in
    // a function that returns one. After a failure here the caller gets an empty set.
    EXPECT_TRUE(in) << LYROVANE_LISTED_FILES;
    return layout::read_listed(in);
}

} // namespace

TEST(BuildLists, NoCMakeListsGlobs)
{
    // ADD_FAILURE does not stop the test, so one run reports every glob found.
    for (const auto& at : layout::find_globs(LYROVANE_SOURCE_DIR))
        ADD_FAILURE() << at << ": a glob; list the files by name";
}

TEST(BuildLists, EverySourceAndScriptIsListed)
{
    const auto listed = listed_files();
    // The lists reach every kind of file, so an empty answer means something.
    for (const char* f : {"engine/sequencer.cpp", "lvlibx/lvlibx.cpp", "tests/engine/sequencer_test.cpp",
                          "tests/support/fail_call.c", "tests/e2e/fuzz_smoke.sh", "fuzz/seq_fuzz.cpp"})
        EXPECT_TRUE(listed.count(f)) << f << " is not among the listed files";
    // The folders searched come from the list: an empty one would leave just tests/e2e, and stray
    // sources elsewhere would go unseen. That is why the known names are checked first.
    for (const auto& f : layout::find_unlisted(LYROVANE_SOURCE_DIR, listed))
        ADD_FAILURE() << f << " is in no list of the build (its folder's CMakeLists.txt, tests/CMakeLists.txt, "
                      << "tests/e2e/CMakeLists.txt or fuzz/targets.cmake)";
}

TEST(BuildLists, EachFolderHoldsOneLibraryAtMost)
{
    std::ifstream in(LYROVANE_LIBRARIES);
    ASSERT_TRUE(in) << LYROVANE_LIBRARIES;
    std::stringstream text;
    text << in.rdbuf();
    // Proves the file has content in the "target folder" form, since an empty one would report no
    // shared folders and pass. str() returns a copy and leaves the read position alone, so
    // find_shared_folders still reads from the start.
    EXPECT_NE(text.str().find("lvlibx lvlibx\n"), std::string::npos) << text.str();
    for (const auto& f : layout::find_shared_folders(text))
        ADD_FAILURE() << f;
}

TEST_F(BuildTree, EveryFormOfAGlobIsCaught)
{
    // The last two cases hold both words without being globs: the '_' before "file" rules out
    // configure_file, and READ, not GLOB, is the first argument of the other.
    const struct {
        const char* text;
        bool glob;
    } cases[] = {
        {"file(GLOB srcs *.cpp)\n", true},         {"  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS *.cpp)\n", true},
        {"FILE( glob srcs *.cpp)\n", true},        {"file (GLOB\n  srcs *.cpp)\n", true},
        {"add_library(a STATIC a.cpp)\n", false},  {"# file(GLOB srcs *.cpp) was here once\n", false},
        {"configure_file(GLOB.in GLOB)\n", false}, {"file(READ GLOB.txt text)\n", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        fs::remove_all(root_ / "d");
        write("d/CMakeLists.txt", cases[i].text);
        EXPECT_EQ(layout::find_globs(root_).size(), cases[i].glob ? 1u : 0u) << cases[i].text;
    }
}

TEST_F(BuildTree, GlobsAreLookedForEverywhereButInBuildTrees)
{
    write("CMakeLists.txt", "project(x)\nfile(GLOB a *.cpp)\n");
    write("tests/deep/er/CMakeLists.txt", "file(GLOB_RECURSE b *.cpp)\n");
    // The file's presence alone marks build-x as a build tree; its content is not read.
    write("build-x/CMakeCache.txt");
    write("build-x/CMakeLists.txt", "file(GLOB c *.cpp)\n");
    write(".git/CMakeLists.txt", "file(GLOB d *.cpp)\n");
    write("cmake/helpers.cmake", "file(GLOB e *.h)\n");
    EXPECT_EQ(layout::find_globs(root_),
              (std::vector<std::string>{"CMakeLists.txt:2", "tests/deep/er/CMakeLists.txt:1"}));
}

TEST_F(BuildTree, AFileLeftOutOfTheListsIsCaught)
{
    write("engine/sequencer.cpp");
    write("engine/forgotten.cpp");
    write("engine/README.md");
    write("engine/seq.h");
    write("tests/support/fail_call.c");
    write("tests/support/forgotten.c");
    write("tests/e2e/player.sh");
    write("tests/e2e/forgotten.sh");
    // The search does not descend, and no listed file has tests/e2e/lib as its folder, so this
    // script is not reported.
    write("tests/e2e/lib/common.sh");
    write("tests/e2e/helper.py");
    // A folder the build does not list at all is not a target's folder.
    write("docs/example.cpp");
    std::istringstream lists("engine/sequencer.cpp\ntests/support/fail_call.c\ntests/e2e/player.sh\n");
    // Results come folder by folder in sorted order: engine, tests/e2e, tests/support.
    EXPECT_EQ(
        layout::find_unlisted(root_, layout::read_listed(lists)),
        (std::vector<std::string>{"engine/forgotten.cpp", "tests/e2e/forgotten.sh", "tests/support/forgotten.c"}));
}

TEST_F(BuildTree, AnEndToEndScriptIsCaughtWhenNothingElseOfItsFolderIsListed)
{
    write("tests/e2e/only.sh");
    // The listed engine folder does not exist in this tree and is passed over, which leaves
    // tests/e2e as the one folder searched.
    std::istringstream lists("engine/sequencer.cpp\n");
    EXPECT_EQ(layout::find_unlisted(root_, layout::read_listed(lists)),
              (std::vector<std::string>{"tests/e2e/only.sh"}));
}

TEST(LibraryFolders, TwoLibrariesInOneFolderAreCaught)
{
    // In the third case x gathers a, c and d although b y comes between them, and y, with one
    // target, is not reported. In the last, editor/core and editor/ui count as different folders
    // despite their common parent, because the whole path is the key.
    const struct {
        const char* text;
        std::vector<std::string> shared;
    } cases[] = {
        {"control control\nlvlibx lvlibx\n", {}},
        {"control control\nlvlibx control\n", {"control: control lvlibx"}},
        {"a x\nb y\nc x\nd x\n", {"x: a c d"}},
        {"editor_core editor/core\neditor_ui editor/ui\n", {}},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(layout::find_shared_folders(in), c.shared) << c.text;
    }
}
