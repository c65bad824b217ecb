// E's engraving on its thread, with the real musicxml2ly and a lilypond on
// the PATH that waits until told: one at a time, and a stop ends the step's
// whole process group and writes nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/ui/engraving.h"

using namespace lyrovane::ui;

namespace {

const char kScore[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>M</part-name>"
                      "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1"
                      "</divisions></attributes><note><pitch><step>C</step><octave>4</octave></pitch><duration>4"
                      "</duration><type>whole</type></note></measure></part></score-partwise>\n";

// The program's full name on the PATH, or "".
std::string on_path(const std::string& name)
{
    std::string out;
    if (std::FILE* f = ::popen(("command -v " + name + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        if (std::fgets(buf, sizeof buf, f))
            out = buf;
        ::pclose(f);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A directory of the test's own, and PATH with the gate first, put back after.
class EngravingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "lyrovane_engraving_XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir = tmpl;
        const char* path = std::getenv("PATH");
        old_path = path ? path : "";
    }
    void TearDown() override
    {
        ::setenv("PATH", old_path.c_str(), 1);
        std::ifstream pids(dir + "/pids");
        for (long pid; pids >> pid;)
            ::kill(pid_t(-pid), SIGKILL);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // A lilypond that writes its pid and waits (a minute at most);
    // musicxml2ly's look at the version goes to the real one.
    void gate(const std::string& real)
    {
        ::mkdir((dir + "/gate").c_str(), 0700);
        const std::string script = dir + "/gate/lilypond";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "[ \"$1\" = --version ] && exec '" << real << "' \"$@\"\n"
                              << "echo $$ >>'" << dir << "/pids'\n"
                              << "sleep 60\n";
        ::chmod(script.c_str(), 0700);
        ::setenv("PATH", (dir + "/gate:" + old_path).c_str(), 1);
    }
    pid_t gate_pid()
    {
        std::ifstream pids(dir + "/pids");
        long pid = 0;
        return pids >> pid ? pid_t(pid) : 0;
    }

    std::string dir, old_path;
};

TEST_F(EngravingTest, WithoutLilyPondNothingIsWritten)
{
    ::mkdir((dir + "/empty").c_str(), 0700);
    ::setenv("PATH", (dir + "/empty").c_str(), 1);
    Engraving e;
    ASSERT_TRUE(e.start(kScore, dir + "/m.musicxml", dir + "/m.pdf"));
    EngravingResult r;
    for (int i = 0; i < 500 && !e.take_result(r); ++i)
        ::usleep(10000);
    EXPECT_FALSE(e.running());
    EXPECT_EQ(r.outcome, EngravingResult::Outcome::missing);
    EXPECT_EQ(r.error, "needs LilyPond (musicxml2ly and lilypond): not found");
    EXPECT_FALSE(exists(dir + "/m.musicxml"));
    EXPECT_FALSE(exists(dir + "/m.pdf"));
}

TEST_F(EngravingTest, OneAtATimeAndAStopEndsLilyPond)
{
    const std::string real = on_path("lilypond");
    if (on_path("musicxml2ly").empty() || real.empty())
        GTEST_SKIP() << "LilyPond not installed";
    gate(real);
    Engraving e;
    ASSERT_TRUE(e.start(kScore, dir + "/m.musicxml", dir + "/m.pdf"));
    for (int i = 0; i < 6000 && gate_pid() == 0; ++i)
        ::usleep(10000);
    const pid_t lily = gate_pid();
    ASSERT_NE(lily, 0) << "musicxml2ly ran, then lilypond";
    EXPECT_TRUE(e.running());
    EXPECT_FALSE(e.ended());
    EXPECT_FALSE(e.start(kScore, dir + "/n.musicxml", dir + "/n.pdf")) << "a second while one runs";
    EngravingResult r;
    EXPECT_FALSE(e.take_result(r));

    e.stop();
    EXPECT_FALSE(e.running());
    EXPECT_FALSE(alive(lily)) << "the step is ended";
    // Killed, what it started (its sleep) is reaped by whoever inherits it.
    for (int i = 0; i < 500 && ::kill(-lily, 0) == 0; ++i)
        ::usleep(10000);
    EXPECT_NE(::kill(-lily, 0), 0) << "what it started goes with it";
    EXPECT_FALSE(exists(dir + "/m.musicxml"));
    EXPECT_FALSE(exists(dir + "/m.pdf"));
    std::ifstream pids(dir + "/pids");
    int starts = 0;
    for (long pid; pids >> pid;)
        ++starts;
    EXPECT_EQ(starts, 1) << "nothing started for the refused second";
}

} // namespace
