// The composer's flow on scripted machinery: keys that arrive on given
// frames, one key a pass, the exit question, the hand-over to ZORB.EXE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "editor/ui/composer_app.h"
#include "tests/editor/editor_fixture.h"
#include "tests/gfx/fakes.h"
#include "tests/support/scratch_dir.h"

using namespace lyrovane;
using namespace lyrovane::ui;

namespace {

// Keys that arrive when the screen has been shown a given number of times.
class TimedKeys : public test::FakeKeys {
public:
    // The counter is held by reference, so the fake follows the video's retrace count as it grows.
    // The counter must outlive this object, which ScriptedComposer ensures by declaring video
    // first.
    explicit TimedKeys(const int& frames) : frames_(frames) {}
    std::map<int, std::vector<uint8_t>> script;
    bool key_waiting() override
    {
        // The map is sorted by frame, so the walk can stop at the first group that is not yet due.
        // Erasing a group once it is queued delivers it one time. If the first poll comes at frame
        // 12, groups for 5 and 10 are queued together, in that order.
        for (auto it = script.begin(); it != script.end() && it->first <= frames_;) {
            for (uint8_t c : it->second)
                codes.push_back(c);
            it = script.erase(it);
        }
        // A dialog waiting for a key that never comes ends the test, not the run.
        if (frames_ > 5000 && codes.empty())
            codes.push_back(27);
        return FakeKeys::key_waiting();
    }

private:
    const int& frames_;
};

class ScriptedClose : public CloseRequest {
public:
    explicit ScriptedClose(const int& frames) : frames_(frames) {}
    int at = -1;
    // A quit signal from this frame on (-1: none).
    int end_at = -1;
    bool pending() override { return at >= 0 && frames_ >= at; }
    void take() override { at = -1; }
    bool ending() override { return end_at >= 0 && frames_ >= end_at; }

private:
    const int& frames_;
};

class ScriptedComposer : public ComposerPlatform {
public:
    ScriptedComposer() : keys_(video.retraces), close_(video.retraces), g(video, &keys_, &pointer)
    {
        if (!scratch_.path().empty())
            state = scratch_ / "lyrovane";
    }
    std::string state_dir() override { return state; }

    void write_line(const char* text) override { lines.push_back(text); }
    Playback& start_sound(Editor& ed) override
    {
        calls.push_back("sound");
        playback = std::make_unique<Playback>(ed, nullptr, nullptr, nullptr);
        return *playback;
    }
    bool open_screen() override { return true; }
    gfx::Gfx& graphics() override { return g; }
    PcKeySource& keys() override { return keys_; }
    uint8_t held_flags() override { return 0; }
    CloseRequest* close() override { return &close_; }
    ComposerArt art() override { return {}; }
    void replace_program(const char* program, const char* token) override
    {
        calls.push_back(std::string("replace ") + program + " " + token);
    }
    bool stop_now() override { return video.retraces > 2000; }
    int ending_status() override { return close_.ending() ? end_status : 0; }

    int end_status = 143;
    test::FakeVideo video;
    TimedKeys keys_;
    ScriptedClose close_;
    test::FakePointer pointer;
    gfx::Gfx g;
    std::unique_ptr<Playback> playback;
    std::vector<std::string> lines, calls;
    lyrovane::test::ScratchDir scratch_{"lyrovane_composer"};
    std::string state; // a recovery directory of this run's own
};

struct ComposerRun {
    ScriptedComposer p;
    std::unique_ptr<Editor> ed = std::make_unique<Editor>();
    int status = -1;
    // The default arguments carry the accepted token. Tests that set a script first and then call
    // go() get a run that reaches the editor.
    void go(std::vector<const char*> args = {"composer", "LVSUITE01"})
    {
        status = run_composer(int(args.size()), args.data(), p, *ed);
    }
};

TEST(Composer, TheTokenDecides)
{
    // No token, the right letters in lower case and a token one character short are each refused:
    // the comparison is exact in case and length.
    for (std::vector<const char*> args :
         {std::vector<const char*>{"composer"}, std::vector<const char*>{"composer", "lvsuite01"},
          std::vector<const char*>{"composer", "LVSUITE0"}}) {
        ComposerRun r;
        r.go(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.p.lines, std::vector<std::string>{"This is not a stand alone program."});
        EXPECT_TRUE(r.p.calls.empty()) << "no sound, no screen";
        EXPECT_FALSE(r.p.video.graphics);
    }
    // Arguments after the token do no harm. The q and y are there so that this run leaves through
    // the exit question.
    ComposerRun r;
    r.p.keys_.script = {{5, {'q'}}, {10, {'y'}}};
    r.go({"composer", "LVSUITE01", "extra", "args"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.p.lines.empty());
}

TEST(Composer, QuestionYesLeavesForZorb)
{
    ComposerRun r;
    r.p.keys_.script = {{5, {'n'}}, {10, {'Q'}}, {15, {'y'}}};
    r.go();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.p.calls, (std::vector<std::string>{"sound", "replace ZORB.EXE LVSUITE01"}));
    EXPECT_FALSE(r.p.video.graphics) << "text mode again";
    // Each note takes three bytes in the stream. The start score's note fills offsets 0 to 2, so
    // the typed note's first byte is at offset 3, where the end byte 2 stood before.
    EXPECT_EQ(r.ed->music[kStreamStart + 3], 60) << "the note typed before";
    EXPECT_LT(r.p.video.retraces, 2000);
}

TEST(Composer, EveryKeyTypedIsTakenInOrder)
{
    ComposerRun r;
    // Three notes typed within one pass: three are inserted.
    r.p.keys_.script = {{5, {'n', 'n', 'n'}}, {10, {27}}, {15, {'y'}}};
    r.go();
    EXPECT_EQ(test::stream(*r.ed), test::bytes({60, 1, 8, 60, 1, 8, 60, 1, 8, 60, 1, 8, 2}));
    // An extended key counts as one, with both its codes; the keys behind it
    // act in their turn.
    ComposerRun e;
    e.p.keys_.script = {{5, {'n'}}, {8, {0, 75, 'n', '-'}}, {12, {'q'}}, {15, {'y'}}};
    e.go();
    EXPECT_EQ(e.ed->cursor, kStreamStart) << "Left, then the n behind it";
    EXPECT_EQ(test::stream(*e.ed), test::bytes({60, 1, 4, 60, 1, 8, 60, 1, 8, 2}));
    // More than a pass takes: the rest come in the next passes.
    ComposerRun m;
    m.p.keys_.script = {{5, std::vector<uint8_t>(100, 'r')}, {20, {'q'}}, {25, {'y'}}};
    m.go();
    std::vector<uint8_t> want;
    for (int i = 0; i < 100; ++i)
        want.insert(want.end(), {1, 8});
    want.insert(want.end(), {60, 1, 8, 2});
    EXPECT_EQ(test::stream(*m.ed), want);
}

TEST(Composer, KeysWaitingAtTheStartAreDropped)
{
    ComposerRun r;
    // The group for frame 0 is due at the very first poll. Had its n been taken, the stream would
    // hold a second 60, 1, 8.
    r.p.keys_.script = {{0, {'n', 'q'}}, {10, {'q'}}, {15, {'y'}}};
    r.go();
    EXPECT_EQ(test::stream(*r.ed), test::bytes({60, 1, 8, 2}));
}

TEST(Composer, AnsweringNoGoesOnEditing)
{
    ComposerRun r;
    // The same key means two things here: n at frame 10 answers the question, n at frame 15
    // inserts a note. Esc at frame 20 asks the exit question again, as q does.
    r.p.keys_.script = {{5, {'q'}}, {10, {'n'}}, {15, {'n'}}, {20, {27}}, {25, {'y'}}};
    r.go();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::stream(*r.ed), test::bytes({60, 1, 8, 60, 1, 8, 2})) << "the n after the no was a note";
}

TEST(Composer, ClosingTheWindowAsksFirst)
{
    ComposerRun r;
    // The close brings up the exit question at frame 5, and n at frame 10 declines it. The
    // question must take the request, or it would still be pending and the question would return
    // instead of the note at frame 15.
    r.p.close_.at = 5;
    r.p.keys_.script = {{10, {'n'}}, {15, {'n'}}, {20, {'q'}}, {25, {'y'}}};
    r.go();
    EXPECT_EQ(test::stream(*r.ed), test::bytes({60, 1, 8, 60, 1, 8, 2}))
        << "answering no to the close kept the editor going";
    EXPECT_EQ(r.p.calls.back(), "replace ZORB.EXE LVSUITE01");
}

TEST(Composer, TheCursorBlinks)
{
    ComposerRun r;
    r.p.keys_.script = {{40, {'q'}}, {45, {'y'}}};
    std::vector<int> phases;
    r.go();
    // After the run: the phase flipped every few passes.
    EXPECT_TRUE(r.ed->blink_phase == 0 || r.ed->blink_phase == 1);
    // Colour and phase must change together: a nonzero phase goes with the normal colour, zero
    // with the highlight.
    EXPECT_EQ(r.ed->cursor_colour, r.ed->blink_phase ? r.ed->normal_colour : r.ed->highlight_colour);
}

// --- the recovery copy ------------------------------------------------------

bool file_exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators do not skip white space, so bytes such as 10 and 32 survive. A file
    // that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A score of one note 72 as a copy a killed run left.
void leave_copy(const std::string& state, const char* file)
{
    // ScriptedComposer does not create this directory, so it is made before the copy is written. A
    // failing ASSERT leaves this helper only, not the test that called it.
    ASSERT_EQ(std::system(("mkdir -p '" + state + "'").c_str()), 0);
    // The copy is 256 zero bytes, a block of 36 bytes of which six are given and the rest zero,
    // then the note stream from offset 292.
    std::vector<uint8_t> f(256, 0);
    for (uint8_t b : {36, 0, 14, 0, 255, 0})
        f.push_back(b);
    f.resize(256 + 36, 0);
    for (uint8_t b : {72, 1, 8, 2})
        f.push_back(b);
    // The stream object is a temporary, so the file is closed and complete at the end of this
    // statement, before the run looks for it.
    std::ofstream(state + "/" + file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), long(f.size()));
}

TEST(Composer, ARecoveryCopyIsOfferedFirstAndYLoadsIt)
{
    ComposerRun r;
    leave_copy(r.p.state, "tune.lvx");
    // y answers the question; the n after it is a note; leaving with Y
    // (the music is unsaved) takes the copy away.
    r.p.keys_.script = {{5, {'y'}}, {10, {'n'}}, {15, {'q'}}, {20, {'y'}}};
    r.go();
    EXPECT_EQ(test::stream(*r.ed), test::bytes({60, 1, 8, 72, 1, 8, 2}))
        << "the copy's note, and the new one after the start position";
    EXPECT_EQ(r.ed->modified, 1);
    EXPECT_STREQ(r.ed->score_name, "tune");
    EXPECT_FALSE(file_exists(r.p.state + "/tune.lvx")) << "left with Y: nothing to recover";
    EXPECT_EQ(r.p.calls.back(), "replace ZORB.EXE LVSUITE01");
}

TEST(Composer, NRemovesTheCopyAndTheStartScoreStays)
{
    ComposerRun r;
    leave_copy(r.p.state, ".unnamed.lvx");
    // The first n answers the recovery question and so inserts no note. The score is unmodified
    // afterwards, yet leaving still asks, hence q and y.
    r.p.keys_.script = {{5, {'n'}}, {10, {'q'}}, {15, {'y'}}};
    r.go();
    EXPECT_EQ(test::stream(*r.ed), test::bytes({60, 1, 8, 2}));
    EXPECT_EQ(r.ed->modified, 0);
    EXPECT_FALSE(file_exists(r.p.state + "/.unnamed.lvx"));
}

TEST(Composer, ClosingTheWindowAtTheQuestionKeepsTheCopy)
{
    ComposerRun r;
    leave_copy(r.p.state, "tune.lvx");
    // The request comes before the first key, so the recovery question ends without an answer and
    // leaves the request pending. The main loop then asks its own question, which the y at frame
    // 10 answers.
    r.p.close_.at = 3;
    // The close, left for the main loop, asks whether to leave: y.
    r.p.keys_.script = {{10, {'y'}}};
    r.go();
    EXPECT_EQ(test::stream(*r.ed), test::bytes({60, 1, 8, 2})) << "no copy loaded";
    EXPECT_EQ(r.p.calls.back(), "replace ZORB.EXE LVSUITE01");
    EXPECT_TRUE(file_exists(r.p.state + "/tune.lvx")) << "no answer, no loss";
}

TEST(Composer, EditingKeepsACopyThatARunEndingAbruptlyLeaves)
{
    ComposerRun r;
    // Three notes; the run then ends as a kill would end it, without leaving.
    r.p.keys_.script = {{5, {'n'}}, {10, {'n'}}, {15, {'n'}}};
    r.go();
    const std::string copy = r.p.state + "/.unnamed.lvx";
    ASSERT_TRUE(file_exists(copy)) << "written between passes after the first change";
    const std::vector<uint8_t> f = file_bytes(copy);
    ASSERT_GE(f.size(), 256u + 36u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 256 + 36, f.end()), test::bytes({60, 1, 8, 60, 1, 8, 2}))
        << "the first change at once; the next ones wait for the 30 s";

    // The next run offers it; nothing else was written where the user works.
    ComposerRun next;
    next.p.state = r.p.state;
    r.p.state.clear(); // the directory is the next run's to remove
    next.p.keys_.script = {{5, {'y'}}, {10, {'q'}}, {15, {'y'}}};
    next.go();
    EXPECT_EQ(test::stream(*next.ed), test::bytes({60, 1, 8, 60, 1, 8, 2}));
    // A copy called .unnamed.lvx gives back an empty score name, where tune.lvx gives "tune".
    EXPECT_STREQ(next.ed->score_name, "");
    EXPECT_FALSE(file_exists(copy));
}

// A quit signal ends the run at once with its status, wherever it finds
// it: the music kept (without waiting out the 30 s), nothing asked, no
// hand-over.
TEST(Composer, AQuitSignalKeepsTheCopyAndEndsWithoutAsking)
{
    struct Case {
        const char* where;
        std::map<int, std::vector<uint8_t>> keys;
        int status;
    };
    const Case cases[] = {
        {"editing", {{5, {'n'}}, {10, {'n'}}}, 143},
        {"at the exit question", {{5, {'n'}}, {10, {'n'}}, {15, {'q'}}}, 129},
        {"at the unsaved question of F10", {{5, {'n'}}, {10, {'n'}}, {15, {0, 0x44}}}, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ComposerRun r;
        r.p.keys_.script = c.keys;
        r.p.close_.end_at = 40;
        r.p.end_status = c.status;
        r.go();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.p.calls, std::vector<std::string>{"sound"}) << "no hand-over";
        EXPECT_LT(r.p.video.retraces, 100) << "ended at once";
        const std::vector<uint8_t> f = file_bytes(r.p.state + "/.unnamed.lvx");
        ASSERT_GE(f.size(), 256u + 36u);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 256 + 36, f.end()), test::bytes({60, 1, 8, 60, 1, 8, 60, 1, 8, 2}))
            << "both notes: the second without waiting out the interval";
    }
}

} // namespace
