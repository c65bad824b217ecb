/*
 * Plays small songs through both builds of the Sequencer against fakes and compares the driver
 * calls they cause, each a line that starts with the tick count. A Rig joins one sequencer to its
 * fakes: play() builds a body, initialises and starts the song, and run() cranks ticks and hands
 * back what take_notes() keeps. Player tests put a command byte into the fake control block
 * between runs, while editor tests call the sequencer's methods directly. The last part feeds the
 * player malformed and random bodies.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <algorithm>
#include <random>
#include "engine/sequencer.h"
#include "fakes.h"

using namespace lyrovane;
using namespace lyrovane::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

template <class Build>
struct Rig {
    LogDriver driver;
    ManualTicks ticks;
    FakeCommands commands;
    // Declared after the fakes because it is built from references to them, and members are
    // constructed in the order of their declaration.
    Sequencer<Build> seq{driver, ticks, &commands};
    std::vector<uint8_t> body;

    // The driver reads the sequencer's own counter, so the expected lines show the tick as the
    // sequencer counts it.
    Rig() { driver.tick = seq.tick_counter(); }

    void play(const std::vector<Track>& tracks, uint8_t repeat, int16_t volume = 255)
    {
        // Kept in the rig and not in a local, because the sequencer goes on reading the bytes
        // while ticks run.
        body = make_body(tracks);
        EXPECT_EQ(seq.seq_init(0x220), 0);
        EXPECT_EQ(seq.seq_start(body_of(body), volume, repeat), 0);
        // Drops what init and start sent, so the first run() begins with the song's own calls.
        driver.log.clear();
    }
    std::vector<std::string> run(int n)
    {
        ticks.tick(n);
        return driver.take_notes();
    }
};

using PlayerRig = Rig<PlayerBuild>;
using EditorRig = Rig<EditorBuild>;

// Three pitches, then 1 and the duration 8; then 1 with no pitch before it, which is a rest of 4
// ticks; then 2, which ends the stream.
const std::vector<uint8_t> kChordThenRest = {60, 64, 67, 1, 8, 1, 4, 2};

} // namespace

// The chord starts on tick 1 and is released on 1 + 8 = 9. The rest sends nothing and lasts until
// 9 + 4 = 13, where the repeat strikes the chord again.
TEST(Sequencer, ChordThenRestWithRepeatKeepsTheOrderOfOffsBeforeOns)
{
    PlayerRig r;
    r.play({{0, 255, kChordThenRest}}, 1);
    EXPECT_THAT(r.run(13),
                ElementsAre("1 on 0 60 255", "1 on 0 64 255", "1 on 0 67 255", //
                            "9 off 0 60 255", "9 off 0 64 255", "9 off 0 67 255", //
                            "13 on 0 60 255", "13 on 0 64 255", "13 on 0 67 255"));
    EXPECT_EQ(r.seq.seq_ended, 0);
}

TEST(Sequencer, InitResetsTheDriverAndGivesEveryChannelItsOwnInstrument)
{
    PlayerRig r;
    ASSERT_EQ(r.seq.seq_init(0x240), 0);
    // One init line and sixteen program changes. The log is read directly here because
    // take_notes() would drop both kinds.
    ASSERT_EQ(r.driver.log.size(), 17u);
    EXPECT_EQ(r.driver.log[0], "0 init 240");
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(r.driver.log[1 + ch], "0 prog " + std::to_string(ch) + " " + std::to_string(ch));
    EXPECT_EQ(r.seq.seq_init(0x240), 1) << "a second init is refused";
    EXPECT_NE(r.ticks.handler.fn, nullptr);
}

// Start itself sends only set-up calls, stamped with tick 0. The note comes from the first tick,
// at the table volume of 200, since a song volume of 255 takes nothing off.
TEST(Sequencer, StartSilencesThenResetsAndTheFirstChordsWaitForTheNextTick)
{
    PlayerRig r;
    r.seq.seq_init(0x220);
    r.driver.log.clear();
    r.body = make_body({{3, 200, {60, 1, 2, 2}}});
    r.seq.seq_start(body_of(r.body), 255, 0);
    ASSERT_GE(r.driver.log.size(), 2u);
    EXPECT_EQ(r.driver.log[0], "0 alloff");
    EXPECT_EQ(r.driver.log[1], "0 init 220");
    r.driver.log.clear();
    EXPECT_THAT(r.run(1), ElementsAre("1 on 3 60 200"));
}

TEST(Sequencer, EmptyTablePlaysNothingAndNeverEnds)
{
    PlayerRig r;
    // Six entries of zeros, the full table. make_body() with no tracks would give just one closing
    // entry.
    r.body = std::vector<uint8_t>(36, 0);
    r.seq.seq_init(0x220);
    r.seq.seq_start(body_of(r.body), 255, 0);
    r.driver.log.clear();
    EXPECT_THAT(r.run(200), IsEmpty());
    EXPECT_EQ(r.seq.seq_ended, 0);
    EXPECT_EQ(r.seq.seq_running, 1);
}

// With a duration of 1 each tick is both the end of the chord and its next start, so from tick 2
// on the release must come before the new note-on of the same pitch.
TEST(Sequencer, OneTickChordWithRepeatRestartsEveryTick)
{
    PlayerRig r;
    r.play({{0, 255, {50, 1, 1, 2}}}, 1);
    EXPECT_THAT(r.run(3),
                ElementsAre("1 on 0 50 255", "2 off 0 50 255", "2 on 0 50 255", "3 off 0 50 255", "3 on 0 50 255"));
}

// Track 1 reaches its end on 1 + 2 = 3 and releases its own chord first. Track 0 would have held
// its note until tick 11, but the end of the song releases it on the same tick.
TEST(Sequencer, WithoutRepeatTheShorterTrackEndsTheSongAndEveryNoteIsReleased)
{
    PlayerRig r;
    r.play({{0, 255, {40, 1, 10, 2}}, {1, 255, {70, 72, 1, 2, 2}}}, 0);
    EXPECT_THAT(r.run(3),
                ElementsAre("1 on 0 40 255", "1 on 1 70 255", "1 on 1 72 255", //
                            "3 off 1 70 255", "3 off 1 72 255", "3 off 0 40 255"));
    EXPECT_EQ(r.seq.seq_ended, 1);
    EXPECT_EQ(r.seq.seq_running, 0);
    EXPECT_THAT(r.run(50), IsEmpty()) << "a stopped song stays silent";
}

TEST(Sequencer, VolumeSetsEveryTrackVelocity)
{
    // Attenuation comes off the table volume, never below 0.
    struct Case {
        // The velocity is table - (255 - volume), held within 0 to 255. For example, 100 at 200
        // gives 100 - 55 = 45, and 100 at 100 gives 100 - 155, which becomes 0.
        int16_t table, volume, velocity;
    } cases[] = {{255, 255, 255}, {255, 200, 200}, {100, 200, 45}, {100, 100, 0},
                 {255, 0, 0},     {255, 300, 255}, {-5, 255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(track_velocity(c.table, c.volume), c.velocity) << c.table << " at " << c.volume;
}

// No seq_init() came before, yet start returns 0 as it does on success. The return value cannot
// tell the two apart, so the empty log and the empty slot are checked instead.
TEST(Sequencer, StartWhileNotRunningDoesNothing)
{
    PlayerRig r;
    r.body = make_body({{0, 255, {60, 1, 4, 2}}});
    EXPECT_EQ(r.seq.seq_start(body_of(r.body), 255, 0), 0);
    EXPECT_THAT(r.driver.log, IsEmpty());
    EXPECT_EQ(r.seq.slots[0].trk_start, TrackSlot::kNone);
}

TEST(Sequencer, MainLineOperationsHoldTheTickOut)
{
    EditorRig r;
    r.play({{0, 255, kChordThenRest}}, 1);
    r.seq.seq_pause();
    r.seq.seq_resume();
    r.seq.seq_stop();
    r.seq.seq_shutdown();
    // A balance of zero shows that each lock taken on the way was given back. An early return that
    // forgot its unlock would leave the depth above zero.
    EXPECT_EQ(r.ticks.lock_depth, 0);
    EXPECT_GE(r.ticks.max_lock_depth, 1);
}

// --- player build commands -------------------------------------------------

TEST(PlayerCommands, CommandWaitsForAChordBoundaryAndIsCleared)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 4, 62, 1, 4, 2}}}, 1);
    r.run(2);
    r.commands.cmd = 'W';
    EXPECT_THAT(r.run(2), IsEmpty()) << "no boundary yet";
    EXPECT_EQ(r.seq.seq_ended, 0);
    EXPECT_THAT(r.run(1), ElementsAre("5 off 0 60 255"));
    EXPECT_EQ(r.seq.seq_ended, 1);
    EXPECT_EQ(r.commands.cmd, 0);
}

// A song with no chord boundary to wait for takes its commands on the next
// tick: stop and finish end it, repeat and volume are taken and it plays on
// (nothing) as before.
TEST(PlayerCommands, ASongWithNothingToPlayTakesCommandsOnTheNextTick)
{
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        uint8_t repeat;
    };
    const std::vector<Case> songs = {
        {"empty table", {}, 0},
        {"empty table, repeat", {}, 1},
        {"empty streams, repeat", {{0, 255, {2}}, {1, 255, {2}}}, 1},
        {"a chord without its duration, repeat", {{0, 255, {60}}}, 1},
    };
    for (const Case& c : songs) {
        for (uint8_t cmd : {'W', 'Z', 'R', 'V'}) {
            // A new rig for each pair of song and command, because W and Z end the song and would
            // spoil the next case.
            PlayerRig r;
            r.play(c.tracks, c.repeat);
            r.run(3);
            r.commands.cmd = cmd;
            // Set for all four commands, though only V is expected to make use of it.
            r.commands.volume = 100;
            EXPECT_THAT(r.run(1), IsEmpty()) << c.what;
            EXPECT_EQ(r.commands.cmd, 0) << c.what << " " << cmd;
            const bool ends = cmd == 'W' || cmd == 'Z';
            EXPECT_EQ(r.seq.seq_ended, ends ? 1 : 0) << c.what << " " << cmd;
            if (cmd == 'R') {
                EXPECT_EQ(r.seq.seq_repeat, 1) << c.what;
            }
            if (cmd == 'V') {
                EXPECT_EQ(r.seq.seq_volume, 100) << c.what;
            }
        }
    }
    // Without a command, such a song still never ends by itself.
    PlayerRig r;
    r.play({}, 0);
    r.run(50);
    EXPECT_EQ(r.seq.seq_ended, 0);
}

TEST(PlayerCommands, StopReleasesTheSingleChordOfAOneChordStream)
{
    // The chord's cursor and the next-chord cursor coincide here; its notes
    // must still be released when another track takes the stop.
    PlayerRig r;
    r.play({{0, 255, {60, 1, 2, 62, 1, 2, 2}}, {1, 255, {48, 52, 1, 9, 2}}}, 1);
    r.run(1);
    r.commands.cmd = 'W';
    EXPECT_THAT(r.run(1), IsEmpty());
    // Tick 3 is track 0's first boundary. Track 1 would have held its chord until tick 10, so its
    // two releases can come only from the stop.
    EXPECT_THAT(r.run(1), ElementsAre("3 off 0 60 255", "3 off 1 48 255", "3 off 1 52 255"));
    EXPECT_EQ(r.seq.seq_ended, 1);
}

// On tick 3 track 0's chord and its stream end together, where repeat would strike the note again.
// The stop goes first, so each sounding note gets exactly one release and no new note-on follows.
TEST(PlayerCommands, StopAtTheEndOfAStreamSendsNoStreamEndAndNoSecondRelease)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 2, 2}}, {1, 255, {48, 1, 5, 2}}}, 1);
    r.run(1);
    r.commands.cmd = 'W';
    const auto notes = r.run(1);
    EXPECT_THAT(r.run(1), ElementsAre("3 off 0 60 255", "3 off 1 48 255"));
    EXPECT_THAT(notes, IsEmpty());
}

TEST(PlayerCommands, VolumeReleasesAllChordsAndLaterChordsUseTheNewVelocity)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 2, 62, 1, 2, 2}}, {1, 200, {40, 1, 8, 2}}}, 1);
    r.run(1);
    r.commands.cmd = 'V';
    r.commands.volume = 155;
    // Track 0's boundary on tick 3 takes the command for both tracks. The releases still carry the
    // old velocities, and the next chord already has 255 - 100 = 155.
    EXPECT_THAT(r.run(2), ElementsAre("3 off 0 60 255", "3 off 1 40 200", "3 on 0 62 155"));
    EXPECT_EQ(r.seq.seq_volume, 155);
    EXPECT_THAT(r.run(5), ElementsAre("5 off 0 62 155", "5 on 0 60 155", "7 off 0 60 155", "7 on 0 62 155"));
    // Track 1 was silenced on tick 3 but keeps its timing, so its boundary is still 1 + 8 = 9.
    // There it sends a release for the chord again, now with the new velocity of 200 - 100 = 100,
    // and then starts over.
    EXPECT_THAT(r.run(1), ElementsAre("9 off 0 62 155", "9 on 0 60 155", "9 off 1 40 100", "9 on 1 40 100"));
}

TEST(PlayerCommands, VolumeZeroGivesVelocityZero)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 1, 2}}}, 1);
    r.run(1);
    r.commands.cmd = 'V';
    r.commands.volume = 0;
    // A velocity of 0 is sent as a note-on like any other; the note is not skipped.
    EXPECT_THAT(r.run(1), ElementsAre("2 off 0 60 255", "2 on 0 60 0"));
}

// The command is taken at the boundary on tick 4, before the end of the stream is judged. The song
// therefore loops there although it was started without repeat.
TEST(PlayerCommands, RepeatDuringTheLastChordKeepsPlaying)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 3, 2}}}, 0);
    r.run(1);
    r.commands.cmd = 'R';
    EXPECT_THAT(r.run(3), ElementsAre("4 off 0 60 255", "4 on 0 60 255"));
    EXPECT_EQ(r.seq.seq_ended, 0);
    EXPECT_EQ(r.seq.seq_repeat, 1);
}

// Unlike W, Z does not end the song at the next chord boundary. Pitch 62 still plays from tick 3,
// and the song ends on tick 5, where the stream ends and repeat would have looped.
TEST(PlayerCommands, FinishWithRepeatOnEndsAtTheNextEndOfATrack)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 2, 62, 1, 2, 2}}}, 1);
    r.run(1);
    r.commands.cmd = 'Z';
    EXPECT_THAT(r.run(2), ElementsAre("3 off 0 60 255", "3 on 0 62 255"));
    EXPECT_EQ(r.seq.seq_ended, 0);
    EXPECT_THAT(r.run(2), ElementsAre("5 off 0 62 255"));
    EXPECT_EQ(r.seq.seq_ended, 1);
}

TEST(PlayerCommands, LoadingFreezesAndLoadedChangesTheSongKeepingWhatIsMinusOne)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 2, 2}}}, 1, 200);
    r.run(1);
    r.commands.cmd = 'X';
    EXPECT_THAT(r.run(10), IsEmpty()) << "frozen while the song is loaded";
    // The new song is written over the buffer, then 'x'.
    const auto next = make_body({{2, 255, {70, 1, 3, 2}}});
    // The new body has the same size as the old one, 12 table bytes and 4 stream bytes, so it fits
    // the buffer the sequencer already reads.
    std::copy(next.begin(), next.end(), r.body.begin());
    r.commands.cmd = 'x';
    r.commands.volume = -1;
    r.commands.repeat = -1;
    const auto notes = r.run(1);
    EXPECT_EQ(r.commands.cmd, 0);
    // The count went on while the song was frozen: 1 + 10 + 1 = 12. The reset stands in place of a
    // release for the old note 60, and the new note gets 200 because a volume of -1 keeps the old
    // one.
    EXPECT_THAT(notes, ElementsAre("12 reset", "12 on 2 70 200"));
    EXPECT_EQ(r.seq.seq_volume, 200);
    EXPECT_EQ(r.seq.seq_repeat, 1);
}

TEST(PlayerCommands, ANewSongRestartsAStoppedPlayer)
{
    PlayerRig r;
    r.play({{0, 255, {60, 1, 1, 2}}}, 0);
    r.run(2);
    ASSERT_EQ(r.seq.seq_ended, 1);
    r.commands.cmd = 'x';
    r.commands.volume = 255;
    r.commands.repeat = 1;
    EXPECT_THAT(r.run(1), IsEmpty()) << "the stopped tick only wakes up";
    EXPECT_EQ(r.seq.seq_ended, 0);
    // It takes two ticks to come back: tick 3 clears seq_ended and sends nothing, and tick 4
    // resets the driver and plays the first chord.
    EXPECT_THAT(r.run(1), ElementsAre("4 reset", "4 on 0 60 255"));
    EXPECT_EQ(r.seq.seq_repeat, 1);
}

// --- editor build ------------------------------------------------------------

TEST(EditorBuild, PauseResumeStopAndShutdownFollowTheirGuards)
{
    EditorRig r;
    EXPECT_EQ(r.seq.seq_set_repeat(1), 1) << "no song was started";
    EXPECT_EQ(r.seq.seq_set_volume(100), 1);
    r.play({{0, 255, {60, 1, 2, 62, 1, 2, 2}}}, 1);
    EXPECT_EQ(r.seq.seq_resume(), 1);
    r.run(1);
    EXPECT_EQ(r.seq.seq_pause(), 0);
    EXPECT_EQ(r.seq.seq_pause(), 1);
    EXPECT_THAT(r.run(5), ElementsAre("1 alloff"));
    EXPECT_EQ(r.seq.seq_resume(), 0);
    // The chord had two ticks left when it was paused after tick 1. The paused ticks 2 to 6 do not
    // use them up, so it ends on tick 8, and its release is sent even though the pause had sent
    // "alloff".
    EXPECT_THAT(r.run(2), ElementsAre("8 off 0 60 255", "8 on 0 62 255")) << "the paused chord's time goes on";
    EXPECT_EQ(r.seq.seq_stop(), 0);
    EXPECT_THAT(r.run(5), ElementsAre("8 alloff"));
    // Stop only silences the song; the sequencer stays initialised until shutdown.
    EXPECT_EQ(r.seq.seq_running, 1);
    EXPECT_EQ(r.seq.seq_shutdown(), 0);
    EXPECT_THAT(r.driver.take_notes(), ElementsAre("13 alloff", "13 reset"));
    EXPECT_EQ(r.ticks.handler.fn, nullptr) << "the previous vector is back";
    EXPECT_EQ(r.seq.seq_shutdown(), 1);
}

// In this build the end of a song sets seq_paused and sends "alloff" after the last release. The
// slots are emptied too, so a resume is accepted but has nothing to play until a new start fills
// them.
TEST(EditorBuild, EndWithoutRepeatPausesWithEmptySlotsAndStartPlaysAgain)
{
    EditorRig r;
    r.play({{14, 255, {60, 1, 2, 2}}}, 0);
    EXPECT_THAT(r.run(4), ElementsAre("1 on 14 60 255", "3 off 14 60 255", "3 alloff"));
    EXPECT_EQ(r.seq.seq_paused, 1);
    EXPECT_EQ(r.seq.slots[0].trk_start, TrackSlot::kNone);
    EXPECT_EQ(r.seq.seq_resume(), 0);
    EXPECT_THAT(r.run(3), IsEmpty()) << "resume resumes nothing";
    r.seq.seq_pause();
    EXPECT_EQ(r.seq.seq_start(body_of(r.body), 255, 1), 0);
    // Throws away the set-up calls of pause and start, so that only the first chord is left to
    // compare.
    r.driver.take_notes();
    EXPECT_THAT(r.run(1), ElementsAre("8 on 14 60 255"));
}

TEST(EditorBuild, SetVolumeChangesLaterNotesWithoutReleasing)
{
    EditorRig r;
    r.play({{0, 255, {60, 1, 2, 2}}}, 1);
    r.run(1);
    EXPECT_EQ(r.seq.seq_set_volume(155), 0);
    // The note was struck at 255 but is released at 155, because the release uses the track's
    // velocity of that moment. The player's V command instead releases the chords before it
    // changes the velocity.
    EXPECT_THAT(r.run(2), ElementsAre("3 off 0 60 155", "3 on 0 60 155"));
}

TEST(EditorBuild, TheEmptyStreamIsSilentAndSendsNoStreamEnd)
{
    // The editor compiles an empty score to a lone STREAM_END and plays it
    // with repeat on.
    EditorRig r;
    r.play({{14, 255, {STREAM_END}}}, 1);
    // The repeat never leaves the tick busy looping over a stream of no length; 100 ticks pass
    // without a call.
    EXPECT_THAT(r.run(100), IsEmpty());
    EXPECT_EQ(r.seq.seq_paused, 0);
    // Without repeat, a track of no length is at its end at once.
    EditorRig once;
    once.play({{14, 255, {STREAM_END}}}, 0);
    EXPECT_THAT(once.run(1), ElementsAre("1 alloff"));
    EXPECT_EQ(once.seq.seq_paused, 1);
}

// --- malformed bodies ---------------------------------------------------------

struct BadBody {
    const char* name;
    std::vector<uint8_t> body;
    uint8_t repeat;
    std::vector<std::string> first_ticks; // what 6 ticks send
};

class MalformedBody : public ::testing::TestWithParam<BadBody> {};

TEST_P(MalformedBody, PlaysSafely)
{
    const BadBody& c = GetParam();
    PlayerRig r;
    r.body = c.body;
    r.seq.seq_init(0x220);
    r.seq.seq_start(body_of(r.body), 255, c.repeat);
    r.driver.log.clear();
    // Compares the complete list, so an extra call fails the case just as a lacking one does.
    EXPECT_EQ(r.run(6), c.first_ticks);
}

// Lays the bytes out by hand so that a case can give a wrong offset. The table has one entry, with
// channel 0 and volume 255, and a closing entry of zeros, so the stream begins at byte 12.
static std::vector<uint8_t> one_track(std::vector<uint8_t> stream, uint16_t offset = 12)
{
    std::vector<uint8_t> b(12 + stream.size(), 0);
    b[0] = uint8_t(offset);
    b[1] = uint8_t(offset >> 8);
    b[4] = 255;
    std::copy(stream.begin(), stream.end(), b.begin() + 12);
    return b;
}

// A duration of 0 counts as 1, so pitch 62 follows on tick 2. A duration of 200 read as a signed
// byte would be negative; unsigned, it holds the note until tick 201, far beyond the 6 ticks. In
// the body without a stream end, pitch 62 lacks its duration and is not played, and the repeat
// returns to pitch 60 on tick 3.
INSTANTIATE_TEST_SUITE_P(
    Engine, MalformedBody,
    ::testing::Values(BadBody{"TableCutShort", {12, 0, 0}, 0, {}},
                      BadBody{"OffsetOutsideBody", one_track({60, 1, 2, 2}, 900), 0, {}},
                      BadBody{"DurationZeroPlaysOneTick",
                              one_track({60, 1, 0, 62, 1, 9, 2}),
                              1,
                              {"1 on 0 60 255", "2 off 0 60 255", "2 on 0 62 255"}},
                      BadBody{"DurationAbove127CountsUnsigned", one_track({60, 1, 200, 2}), 1, {"1 on 0 60 255"}},
                      BadBody{"NoStreamEndBeforeTheBodyEnds",
                              one_track({60, 1, 2, 62, 1}),
                              1,
                              {"1 on 0 60 255", "3 off 0 60 255", "3 on 0 60 255", "5 off 0 60 255", "5 on 0 60 255"}},
                      BadBody{"EmptyStreamEndsAtOnceWithoutRepeat", one_track({STREAM_END}), 0, {}},
                      BadBody{
                          "ZeroByteEndsThePitches", one_track({60, 0, 2, 2}), 0, {"1 on 0 60 255", "3 off 0 60 255"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MalformedBody, RandomBodiesAndCommandsNeverReadOutsideOrHang)
{
    // Bodies are copied into exact-size buffers, so a read past the end is
    // caught by the sanitizer builds; every note sent must be a byte of the body.
    std::mt19937 rng(1234);
    const char commands[] = {0, 'W', 'Z', 'R', 'V', 'X', 'x'};
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> body(rng() % 80);
        // About a quarter of the bytes are forced to 0, 1 or 2, because evenly spread bytes would
        // seldom form chords and stream ends.
        for (auto& b : body)
            b = uint8_t(rng() % 4 == 0 ? rng() % 3 : rng());
        for (size_t i = 0; i + 1 < body.size() && i < 36; i += 6)
            body[i] = uint8_t(rng() % (body.size() + 8)), body[i + 1] = 0;
        PlayerRig r;
        r.body = body;
        r.seq.seq_init(0x220);
        r.seq.seq_start(body_of(r.body), int16_t(rng() % 300), uint8_t(rng() % 2));
        for (int t = 0; t < 200; ++t) {
            if (rng() % 16 == 0) {
                r.commands.cmd = uint8_t(commands[rng() % 7]);
                r.commands.volume = int16_t(int(rng() % 300) - 1);
                r.commands.repeat = int16_t(int(rng() % 3) - 1);
            }
            // Ticks directly and not through run(), which would empty the log that is checked
            // after the loop.
            r.ticks.tick();
        }
        for (const auto& line : r.driver.log) {
            int tick, ch, note, vel;
            // Only note-on lines match all four numbers; releases, resets and set-up lines stop
            // the scan earlier and are passed over.
            if (sscanf(line.c_str(), "%d on %d %d %d", &tick, &ch, &note, &vel) == 4) {
                EXPECT_GT(note, 1) << line;
                EXPECT_NE(std::find(body.begin(), body.end(), uint8_t(note)), body.end()) << line;
            }
        }
    }
}
