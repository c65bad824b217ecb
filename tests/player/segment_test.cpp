// The shared segment and the control-block protocol between writers and the
// playing copy, in one process: the segment's checks, stale copies, and the
// song change as the tick takes it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/sequencer.h"
#include "player/remote.h"
#include "player/resident.h"
#include "tests/engine/fakes.h"

using namespace lyrovane;
using namespace lyrovane::test;

namespace {

// Gives each test a segment name of its own through LYROVANE_INSTANCE, so tests running side by
// side do not meet each other or a player in use. The process id separates processes, and the
// counter separates tests within one.
class Segment : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        instance_ = "gtest-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        setenv("LYROVANE_INSTANCE", instance_.c_str(), 1);
        dir_ = testing::TempDir() + "/" + instance_;
        mkdir(dir_.c_str(), 0700);
    }
    void TearDown() override
    {
        // The name is built from the environment variable, so the unlink must come before the
        // unsetenv. In the other order it would aim at the default name and leave the test's
        // segment behind.
        shm_unlink(resident_segment_name().c_str());
        unsetenv("LYROVANE_INSTANCE");
    }
    // Looks at the name alone, without creating it. find_resident cannot serve here: it also turns
    // down segments that exist, and it removes stale ones.
    bool segment_exists() const
    {
        const int fd = shm_open(resident_segment_name().c_str(), O_RDONLY, 0);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
    // A song file holding `body`.
    std::string song_file(const char* name, const std::vector<uint8_t>& body, const char* magic = "LVS")
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream f(path, std::ios::binary);
        f.write(magic, 3);
        // The magic and 81 zeros make up the 84-byte header, so the body starts at byte 84.
        const std::vector<char> pad(81, 0);
        f.write(pad.data(), 81);
        f.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
        return path;
    }

    std::string instance_, dir_;
};

// Gives the id of a process that has ended. The child leaves by _exit, so it runs none of the test
// program's exit handlers. The wait is needed because an ended child that has not been waited for
// still counts as an existing process.
pid_t dead_pid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(Segment, FoundOnlyOncePublished)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(300));
    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm" + resident_segment_name()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ResidentSegment probe;
    // A segment between create and publish must be told apart from a stale one: both are turned
    // down, but this one belongs to a live owner and has to stay.
    EXPECT_FALSE(find_resident(probe)) << "a copy being set up is not yet found";
    EXPECT_TRUE(segment_exists()) << "nor removed";
    owner.publish();
    ASSERT_TRUE(find_resident(probe));
    const ControlBlock& cb = probe.block();
    // Exactly ten characters are taken, so no terminator is expected behind the signature.
    EXPECT_EQ(std::string(cb.signature, 10), "QZKMUSIC->");
    EXPECT_EQ(cb.cb_buf_offset, kSongBufferOffset);
    EXPECT_EQ(cb.cb_buf_segment, 0);
    EXPECT_EQ(cb.cb_buf_size, 300);
    EXPECT_EQ(cb.reserved0, 0);
    // Retracting hides the segment but keeps its name in use, which is why the create below fails
    // with EEXIST.
    owner.retract();
    EXPECT_FALSE(find_resident(probe));

    ResidentSegment second;
    EXPECT_FALSE(second.create(100)) << "one segment per name";
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(Segment, StaleSegmentsAreRemoved)
{
    {
        ResidentSegment owner;
        ASSERT_TRUE(owner.create(100));
        owner.publish();
        // The segment is published and complete, so only the dead owner can make it stale.
        owner.header().owner_pid = dead_pid(); // as if killed
    }
    ResidentSegment probe;
    EXPECT_FALSE(find_resident(probe));
    EXPECT_FALSE(segment_exists());

    // Too short for its header.
    const int fd = shm_open(resident_segment_name().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 10), 0);
    close(fd);
    EXPECT_FALSE(find_resident(probe));
    EXPECT_FALSE(segment_exists());
}

TEST_F(Segment, ASegmentOthersCanReachIsNeitherUsedNorRemoved)
{
    const int fd = shm_open(resident_segment_name().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The mode is set by fchmod because the umask may take bits away from the mode given to
    // shm_open.
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    ResidentSegment probe;
    // The segment is also empty, and thus too short for its header, which elsewhere gets it
    // removed. That it stays shows that the access rights are judged first.
    EXPECT_EQ(probe.open(), ResidentSegment::Open::error);
    EXPECT_FALSE(find_resident(probe));
    EXPECT_TRUE(segment_exists());
}

TEST_F(Segment, WritersCheckTheBufferAgainstTheSegment)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100));
    owner.publish();
    const std::string song = song_file("small.syp", std::vector<uint8_t>(50, 7));
    struct Corruption {
        uint16_t offset, segment, size;
    };
    // The first row claims more room than the segment has, and the third puts the buffer at offset
    // 0, over the control block. Both claim enough room for the 50-byte body, so they are refused
    // for where the buffer would lie and not for the length of the song.
    const Corruption cases[] = {{64, 0, 65535}, {65000, 0, 10}, {0, 0, 100}, {64, 4000, 10}};
    for (const Corruption& c : cases) {
        owner.block().cb_buf_offset = c.offset;
        owner.block().cb_buf_segment = c.segment;
        owner.block().cb_buf_size = c.size;
        RemoteCopy copy;
        ASSERT_TRUE(copy.attach());
        EXPECT_EQ(copy.change_song(song, -1, -1), SongChange::too_large) << c.offset << " " << c.size;
        EXPECT_EQ(cb_load_command(owner.block()), 0) << "nothing sent";
        // The body is all 7s and a new buffer starts with zeros, so one byte is enough to show a
        // copy.
        EXPECT_EQ(owner.own_buffer()[0], 0) << "buffer untouched";
    }
}

// A song file shorter than its 84-byte header has a body length that wraps
// past any buffer: refused even by a buffer of 65535 bytes, which would
// hold the wrapped length, so nothing past the bytes read is ever copied.
// (Found by segment_fuzz: such a file was reported changed, with the rest
// of the reader's buffer as its body.)
TEST_F(Segment, ASongFileShorterThanItsHeaderIsRefused)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(65535));
    owner.publish();
    // The magic alone, a little more, and one byte short of the header. The last is the sharpest:
    // 83 - 84 wraps to 65535 in sixteen bits, exactly the size of this buffer.
    for (size_t length : {3, 6, 83}) {
        const std::string path = dir_ + "/short.syp";
        {
            // The inner scope closes the file, so its bytes are on disk before change_song reads
            // them. The same path is used each time, hence trunc.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            const std::vector<char> bytes(length, 9);
            f.write("LVS", 3);
            f.write(bytes.data(), std::streamsize(length - 3));
        }
        RemoteCopy copy;
        ASSERT_TRUE(copy.attach());
        EXPECT_EQ(copy.change_song(path, -1, -1), SongChange::too_large) << length;
        EXPECT_EQ(cb_load_command(owner.block()), 0) << length << ": nothing sent";
        EXPECT_EQ(owner.own_buffer()[0], 0) << length << ": buffer untouched";
    }
}

// A playing copy in this process: the sequencer's commands come from the
// segment, its tick is cranked by hand.
struct Player {
    // The order of the members matters, since they are built in it. commands keeps a pointer into
    // song, and seq works with driver, ticks and commands, so each must exist before its user, and
    // song must not be resized afterwards.
    explicit Player(ResidentSegment& seg)
        : song(seg.own_buffer(), seg.own_buffer() + seg.header().buffer_size),
          commands(seg, song.data(), uint32_t(song.size())), seq(driver, ticks, &commands)
    {
        seq.seq_init(0x220);
        seq.seq_start(SongBody{song.data(), uint32_t(song.size())}, 255, 1);
        // Drops what starting the song has logged, so a test sees only what its ticks cause.
        driver.log.clear();
    }
    // The sequencer plays from this private copy and not from the shared buffer, so a writer can
    // fill the segment without changing the song that is sounding.
    std::vector<uint8_t> song;
    SharedCommands commands;
    LogDriver driver;
    ManualTicks ticks;
    PlayerSequencer seq;
};

std::vector<uint8_t> one_note_song(uint8_t pitch, int16_t volume)
{
    // With one track the stream starts at byte 12 of the body. The tests read song[12] to learn
    // which song the playing copy holds.
    return make_body({Track{0, volume, {pitch, CHORD_END, 2, STREAM_END}}});
}

bool has(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST_F(Segment, SongChangeIsTakenByTheTick)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(200));
    const std::vector<uint8_t> a = one_note_song(60, 200);
    std::copy(a.begin(), a.end(), owner.own_buffer());
    owner.publish();
    Player p(owner);
    p.ticks.tick();
    EXPECT_TRUE(has(p.driver.take_notes(), "on 0 60 200"));

    RemoteCopy copy;
    ASSERT_TRUE(copy.attach());
    // The volume of 100 comes with the song, while -1 leaves the repeat at the 1 it was started
    // with.
    EXPECT_EQ(copy.change_song(song_file("b.syp", one_note_song(72, 200)), 100, -1), SongChange::changed);
    // The writer leaves before the tick comes, so the song and its command must last in the
    // segment without it.
    copy.detach();
    EXPECT_EQ(cb_load_command(owner.block()), CB_LOADED);
    EXPECT_EQ(p.song[12], 60) << "the playing copy is untouched until the tick takes it";
    p.ticks.tick();
    const auto log = p.driver.take_notes();
    EXPECT_TRUE(has(log, "reset"));
    EXPECT_TRUE(has(log, "on 0 72 45"));
    EXPECT_EQ(cb_load_command(owner.block()), 0);
    EXPECT_EQ(p.seq.seq_repeat, 1) << "-1 keeps the repeat";
    EXPECT_EQ(p.seq.seq_volume, 100);
}

TEST_F(Segment, ASongStillBeingLoadedIsNotTaken)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(200));
    const std::vector<uint8_t> a = one_note_song(60, 200);
    std::copy(a.begin(), a.end(), owner.own_buffer());
    owner.publish();
    Player p(owner);
    p.ticks.tick();
    p.driver.take_notes();

    // Another writer began a load after this x was written.
    const std::vector<uint8_t> b = one_note_song(72, 200);
    std::copy(b.begin(), b.end(), owner.own_buffer());
    // The new song is already whole in the buffer and its command follows, so load_gen is the one
    // thing that can hold the tick back. At 3 it marks a load under way, and a copy taken then
    // could mix two songs.
    owner.header().load_gen = 3;
    cb_store_command(owner.block(), CB_LOADED);
    p.ticks.tick(3);
    EXPECT_TRUE(p.driver.take_notes().empty()) << "the song stands still";
    // The command has to stay in place while the tick waits. If it were cleared, the song would be
    // lost once the load is done.
    EXPECT_EQ(cb_load_command(owner.block()), CB_LOADED);
    EXPECT_EQ(p.song[12], 60);

    owner.header().load_gen = 4; // that writer is done
    p.ticks.tick();
    EXPECT_TRUE(has(p.driver.take_notes(), "on 0 72 200"));
}

TEST_F(Segment, ClearingKeepsACommandWrittenAfterTheTakenOne)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100));
    SharedCommands commands(owner, owner.own_buffer(), 100);
    cb_store_command(owner.block(), CB_VOLUME);
    EXPECT_EQ(commands.command(), CB_VOLUME);
    cb_store_command(owner.block(), CB_STOP); // a writer, in between
    // Clears only the command that command() last returned. The block now holds CB_STOP and not
    // CB_VOLUME, so it is left alone; a plain store of 0 would lose the stop.
    commands.clear_command();
    EXPECT_EQ(cb_load_command(owner.block()), CB_STOP);
    EXPECT_EQ(commands.command(), CB_STOP);
    commands.clear_command();
    EXPECT_EQ(cb_load_command(owner.block()), 0);
}

TEST_F(Segment, ACommandDoesNotReplaceASongNotYetTaken)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100));
    owner.publish();
    cb_store_command(owner.block(), CB_LOADED);
    std::atomic<bool> took_loaded{false};
    // Plays the part of the tick, 50 ms late. The exchange succeeds only if CB_LOADED is still
    // there, so a send that did not wait would leave took_loaded false.
    std::thread tick([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uint8_t want = CB_LOADED;
        took_loaded = std::atomic_ref<uint8_t>(owner.block().cb_command).compare_exchange_strong(want, 0);
    });
    RemoteCopy copy;
    ASSERT_TRUE(copy.attach());
    // Has to hold back until the loaded song is taken, and only then write its own command.
    copy.send(CB_REPEAT);
    tick.join();
    EXPECT_TRUE(took_loaded) << "the x was overwritten before the tick took it";
    EXPECT_EQ(cb_load_command(owner.block()), CB_REPEAT);
}

TEST_F(Segment, InstanceNamesAreChecked)
{
    // A name with dots and slashes is dropped whole and not trimmed, so the result is the same as
    // with no instance set. Letters, the underscore, the hyphen and digits pass unchanged, as the
    // second name shows.
    setenv("LYROVANE_INSTANCE", "../../etc", 1);
    EXPECT_EQ(resident_segment_name(), "/lyrovane-" + std::to_string(geteuid()));
    setenv("LYROVANE_INSTANCE", "ok_name-2", 1);
    EXPECT_EQ(resident_segment_name(), "/lyrovane-" + std::to_string(geteuid()) + "-ok_name-2");
}

} // namespace
