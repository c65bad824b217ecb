// The shared segment and the control-block protocol between writers and the
// playing copy, in one process: the segment's checks, stale copies, and the
// song change as the tick takes it.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/sequencer.h"
#include "control/remote.h"
#include "control/shared_commands.h"
#include "tests/engine/fakes.h"

using namespace lyrovane;
using namespace lyrovane::test;

namespace {

class Segment : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        instance_ = "gtest-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        setenv("LYROVANE_INSTANCE", instance_.c_str(), 1);
        // The fallback place unless a test says otherwise.
        if (const char* x = getenv("XDG_RUNTIME_DIR"))
            saved_xdg_ = x;
        unsetenv("XDG_RUNTIME_DIR");
        dir_ = testing::TempDir() + "/" + instance_;
        mkdir(dir_.c_str(), 0700);
    }
    void TearDown() override
    {
        struct stat st {};
        if (lstat(resident_segment_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            rmdir(resident_segment_path().c_str());
        unlink(resident_segment_path().c_str());
        unsetenv("LYROVANE_INSTANCE");
        if (!saved_xdg_.empty())
            setenv("XDG_RUNTIME_DIR", saved_xdg_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    bool segment_exists() const
    {
        struct stat st {};
        return lstat(resident_segment_path().c_str(), &st) == 0;
    }
    // A song file holding `body`.
    std::string song_file(const char* name, const std::vector<uint8_t>& body, const char* magic = "LVS")
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream f(path, std::ios::binary);
        f.write(magic, 3);
        const std::vector<char> pad(81, 0);
        f.write(pad.data(), 81);
        f.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
        return path;
    }

    std::string instance_, dir_, saved_xdg_;
};

// ", NAME" of a user, as the refusals name one.
std::string user_name(uid_t uid)
{
    const passwd* pw = getpwuid(uid);
    return pw && pw->pw_name ? std::string(", ") + pw->pw_name : std::string();
}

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
    ASSERT_EQ(stat(resident_segment_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ResidentSegment probe;
    EXPECT_FALSE(find_resident(probe)) << "a copy being set up is not yet found";
    EXPECT_TRUE(segment_exists()) << "nor removed";
    owner.publish();
    ASSERT_TRUE(find_resident(probe));
    const ControlBlock& cb = probe.block();
    EXPECT_EQ(std::string(cb.signature, 10), "QZKMUSIC->");
    EXPECT_EQ(cb.cb_buf_offset, kSongBufferOffset);
    EXPECT_EQ(cb.cb_buf_segment, 0);
    EXPECT_EQ(cb.cb_buf_size, 300);
    EXPECT_EQ(cb.reserved0, 0);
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
        owner.header().owner_pid = dead_pid(); // as if killed
    }
    ResidentSegment probe;
    EXPECT_FALSE(find_resident(probe));
    EXPECT_FALSE(segment_exists());

    // Too short for its header.
    const int fd = open(resident_segment_path().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 10), 0);
    close(fd);
    EXPECT_FALSE(find_resident(probe));
    EXPECT_FALSE(segment_exists());
}

// Whatever holds the name and is not this user's own private file is refused
// with a reason, never steered, never removed, and no copy is made over it.
TEST_F(Segment, ANameTakenByOthersIsRefusedWithItsReason)
{
    std::string path, other;
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
        bool needs_root;
    };
    const Case cases[] = {
        {"open to others",
         [&] {
             close(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
             chmod(path.c_str(), 0666);
         },
         "is open to other users (mode 0666)", false},
        {"another user's",
         [&] {
             close(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         },
         "belongs to another user (uid 65534" + user_name(65534)
             + "), who can keep it for good (LYROVANE_INSTANCE=NAME picks another name)",
         true},
        {"a link",
         [&] {
             close(open(other.c_str(), O_RDWR | O_CREAT, 0600));
             ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
         },
         "is a symbolic link", false},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is not a regular file", false},
        {"a directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "is not a regular file", false},
    };
    for (const Case& c : cases) {
        if (c.needs_root && geteuid() != 0)
            continue;
        TearDown();
        SetUp(); // a fresh name for each case
        path = resident_segment_path();
        other = dir_ + "/elsewhere";
        c.make();
        ResidentSegment probe;
        EXPECT_EQ(probe.open(), ResidentSegment::Open::foreign) << c.what;
        EXPECT_EQ(probe.refusal(), c.reason) << c.what;
        RemoteCopy copy;
        EXPECT_EQ(copy.attach(), Attach::foreign) << c.what;
        EXPECT_EQ(copy.refusal(), c.reason) << c.what;
        EXPECT_FALSE(find_resident(probe)) << c.what;
        EXPECT_TRUE(segment_exists()) << c.what << ": removed";
        ResidentSegment mine;
        EXPECT_FALSE(mine.create(100)) << c.what;
        unlink(other.c_str());
    }
}

// Where the segment lives: only a directory of this user's that nobody else
// may enter is used; anything else falls back to /dev/shm.
TEST_F(Segment, TheSegmentLivesInAPrivateRuntimeDirectoryOnly)
{
    const std::string uid = std::to_string(geteuid());
    const std::string mine = dir_ + "/run", open_dir = dir_ + "/open", others = dir_ + "/others";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(open_dir.c_str(), 0755), 0);
    chmod(open_dir.c_str(), 0755);
    ASSERT_EQ(mkdir(others.c_str(), 0700), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    }
    const std::string fallback = "/dev/shm/lyrovane-" + uid + "-" + instance_;
    struct Case {
        const char* xdg;
        std::string want;
    };
    const Case cases[] = {
        {nullptr, fallback},
        {mine.c_str(), mine + "/lyrovane-" + uid + "-" + instance_},
        {open_dir.c_str(), fallback},
        {"relative/dir", fallback},
        {"/nonexistent/lyrovane", fallback},
        {root ? others.c_str() : nullptr, fallback},
    };
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_RUNTIME_DIR", c.xdg, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(resident_segment_path(), c.want) << (c.xdg ? c.xdg : "(unset)");
    }

    // A copy made there is found there, and only there.
    setenv("XDG_RUNTIME_DIR", mine.c_str(), 1);
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100));
    owner.publish();
    struct stat st {};
    ASSERT_EQ(stat(resident_segment_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ResidentSegment probe;
    EXPECT_TRUE(find_resident(probe));
    probe.close();
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(find_resident(probe));
    setenv("XDG_RUNTIME_DIR", mine.c_str(), 1);
    owner.unlink_if_same();
    EXPECT_FALSE(segment_exists());
}

// Another process of this user's shrinks the segment under the mappings:
// accesses past the new end go on without SIGBUS, reading zeros from then on,
// and both sides can tell the segment is lost.
TEST_F(Segment, AShrunkSegmentRaisesNoSigbus)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(20000));
    owner.publish();
    ResidentSegment writer;
    ASSERT_EQ(writer.open(), ResidentSegment::Open::ok);
    EXPECT_FALSE(owner.shrunk_or_gone());
    for (off_t to : {off_t(8192), off_t(0)}) {
        ASSERT_EQ(truncate(resident_segment_path().c_str(), to), 0);
        EXPECT_TRUE(owner.shrunk_or_gone()) << to;
    }
    cb_store_command(writer.block(), CB_STOP); // page 0 is gone: would raise SIGBUS
    writer.own_buffer()[15000] = 1;
    EXPECT_TRUE(writer.lost());
    EXPECT_EQ(cb_load_command(owner.block()), 0) << "the owner reads zeros, not the writer's private page";
    EXPECT_TRUE(owner.lost());
    EXPECT_TRUE(owner.shrunk_or_gone());
    owner.unlink_if_same();

    // Removing the name is noticed too.
    ResidentSegment again;
    ASSERT_TRUE(again.create(100));
    EXPECT_FALSE(again.shrunk_or_gone());
    unlink(resident_segment_path().c_str());
    EXPECT_TRUE(again.shrunk_or_gone());
    EXPECT_FALSE(again.lost());
}

// The guard takes only faults inside a segment: any other SIGBUS still ends
// the program as it would without it.
TEST_F(Segment, OtherSigbusFaultsAreLeftAlone)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100)); // installs the guard
    const std::string path = dir_ + "/plain";
    EXPECT_EXIT(
        {
            const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ftruncate(fd, 8192) != 0)
                _exit(3);
            auto* p = static_cast<volatile uint8_t*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            if (ftruncate(fd, 0) != 0)
                _exit(4);
            p[100] = 1;
            _exit(0);
        },
        testing::KilledBySignal(SIGBUS), "");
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
    // The last two reach into the tail behind the buffer, where the load's
    // name would overwrite the body just copied.
    const Corruption cases[] = {{64, 0, 65535}, {65000, 0, 10}, {0, 0, 100},
                                {64, 4000, 10}, {64, 0, 200},   {120, 0, 60}};
    for (const Corruption& c : cases) {
        owner.block().cb_buf_offset = c.offset;
        owner.block().cb_buf_segment = c.segment;
        owner.block().cb_buf_size = c.size;
        RemoteCopy copy;
        ASSERT_EQ(copy.attach(), Attach::ok);
        EXPECT_EQ(copy.change_song(song, -1, -1), SongChange::too_large) << c.offset << " " << c.size;
        EXPECT_EQ(cb_load_command(owner.block()), 0) << "nothing sent";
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
    for (size_t length : {3, 6, 83}) {
        const std::string path = dir_ + "/short.syp";
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            const std::vector<char> bytes(length, 9);
            f.write("LVS", 3);
            f.write(bytes.data(), std::streamsize(length - 3));
        }
        RemoteCopy copy;
        ASSERT_EQ(copy.attach(), Attach::ok);
        EXPECT_EQ(copy.change_song(path, -1, -1), SongChange::too_large) << length;
        EXPECT_EQ(cb_load_command(owner.block()), 0) << length << ": nothing sent";
        EXPECT_EQ(owner.own_buffer()[0], 0) << length << ": buffer untouched";
    }
}

// A playing copy in this process: the sequencer's commands come from the
// segment, its tick is cranked by hand.
struct Player {
    explicit Player(ResidentSegment& seg)
        : song(seg.own_buffer(), seg.own_buffer() + seg.header().buffer_size),
          commands(seg, song.data(), uint32_t(song.size())), seq(driver, ticks, &commands)
    {
        seq.seq_init(0x220);
        seq.seq_start(SongBody{song.data(), uint32_t(song.size())}, 255, 1);
        driver.log.clear();
    }
    std::vector<uint8_t> song;
    SharedCommands commands;
    LogDriver driver;
    ManualTicks ticks;
    PlayerSequencer seq;
};

std::vector<uint8_t> one_note_song(uint8_t pitch, int16_t volume)
{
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
    ASSERT_EQ(copy.attach(), Attach::ok);
    EXPECT_EQ(copy.change_song(song_file("b.syp", one_note_song(72, 200)), 100, -1), SongChange::changed);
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
    owner.header().body_length = uint32_t(b.size());
    owner.header().load_gen = 3;
    cb_store_command(owner.block(), CB_LOADED);
    p.ticks.tick(3);
    EXPECT_TRUE(p.driver.take_notes().empty()) << "the song stands still";
    EXPECT_EQ(cb_load_command(owner.block()), CB_LOADED);
    EXPECT_EQ(p.song[12], 60);

    owner.header().load_gen = 4; // that writer is done
    p.ticks.tick();
    EXPECT_TRUE(has(p.driver.take_notes(), "on 0 72 200"));
}

// The copy plays the body that was loaded, not the buffer around it: a
// stream without its end mark ends with its body and starts again, however
// much of an earlier, longer song the buffer still holds behind it.
TEST_F(Segment, ASongChangePlaysTheBodyNotTheBuffer)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(200));
    owner.publish();
    Player p(owner);
    RemoteCopy copy;
    ASSERT_EQ(copy.attach(), Attach::ok);
    const auto longer = make_body({Track{0, 255, {60, CHORD_END, 1, 62, CHORD_END, 1, 64, CHORD_END, 1, STREAM_END}}});
    ASSERT_EQ(copy.change_song(song_file("long.syp", longer), -1, 1), SongChange::changed);
    p.ticks.tick();
    const auto unterminated = make_body({Track{0, 255, {67, CHORD_END, 1, 69, CHORD_END, 1}}});
    ASSERT_EQ(copy.change_song(song_file("open.syp", unterminated), -1, 1), SongChange::changed);
    copy.detach();
    EXPECT_EQ(owner.header().body_length, unterminated.size());
    p.driver.take_notes();
    p.ticks.tick(6);
    EXPECT_EQ(p.seq.song.size, unterminated.size());
    std::vector<std::string> ons;
    for (const auto& line : p.driver.take_notes())
        if (line.rfind("on ", 0) == 0)
            ons.push_back(line);
    const std::vector<std::string> want = {"on 0 67 255", "on 0 69 255", "on 0 67 255",
                                           "on 0 69 255", "on 0 67 255", "on 0 69 255"};
    EXPECT_EQ(ons, want);
}

// A writer killed in the middle of its load leaves the counter odd and X in
// the block, and dies holding the lock. The next writer gets the lock (the
// kernel drops a dead holder's), repairs the load and does its own work: the
// song is never wedged.
TEST_F(Segment, AWriterKilledWhileLoadingDoesNotWedgeTheCopy)
{
    enum class Next { song_change, repeat, missing_song };
    for (Next next : {Next::song_change, Next::repeat, Next::missing_song}) {
        TearDown();
        SetUp();
        ResidentSegment owner;
        ASSERT_TRUE(owner.create(200));
        const std::vector<uint8_t> a = one_note_song(60, 200);
        std::copy(a.begin(), a.end(), owner.own_buffer());
        owner.publish();
        Player p(owner);
        p.ticks.tick();
        p.driver.take_notes();

        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t writer = fork();
        if (writer == 0) {
            // A writer's load, stopped half-way through the body.
            ResidentSegment seg;
            if (seg.open() != ResidentSegment::Open::ok || !seg.lock(1000))
                _exit(1);
            std::atomic_ref<uint32_t>(seg.header().load_gen).fetch_add(1);
            cb_store_command(seg.block(), CB_LOADING);
            std::memset(seg.own_buffer(), 0xEE, 6);
            if (write(ready[1], "L", 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        close(ready[0]);
        close(ready[1]);
        p.ticks.tick(3);
        EXPECT_TRUE(p.driver.take_notes().empty()) << "the song stands still while X is set";

        RemoteCopy copy;
        ASSERT_EQ(copy.attach(), Attach::ok);
        switch (next) {
        case Next::song_change:
            EXPECT_EQ(copy.change_song(song_file("c.syp", one_note_song(84, 200)), -1, -1), SongChange::changed);
            break;
        case Next::repeat: copy.send(CB_REPEAT); break;
        case Next::missing_song:
            EXPECT_EQ(copy.change_song(dir_ + "/nosuch.syp", -1, -1), SongChange::not_found);
            break;
        }
        copy.detach();
        EXPECT_EQ(owner.header().load_gen % 2, 0u);
        p.ticks.tick(4);
        const auto log = p.driver.take_notes();
        if (next == Next::song_change)
            EXPECT_TRUE(has(log, "on 0 84 200")) << "the new song was not taken";
        else
            EXPECT_TRUE(has(log, "on 0 60 200")) << int(next) << ": the playing song did not go on";
        EXPECT_EQ(cb_load_command(owner.block()), 0) << int(next);
    }
}

// A writer that cannot get the lock within its wait changes nothing.
TEST_F(Segment, AWriterWithoutTheLockChangesNothing)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100));
    owner.publish();
    ResidentSegment holder; // another writer, stopped in its exchange
    ASSERT_EQ(holder.open(), ResidentSegment::Open::ok);
    ASSERT_TRUE(holder.lock(0));
    owner.block().cb_volume = 77;
    RemoteCopy copy;
    EXPECT_EQ(copy.attach(), Attach::busy);
    EXPECT_FALSE(copy.attached());
    EXPECT_EQ(cb_load_command(owner.block()), 0);
    EXPECT_EQ(owner.block().cb_volume, 77);
    holder.unlock();
    EXPECT_EQ(copy.attach(), Attach::ok);
}

TEST_F(Segment, ClearingKeepsACommandWrittenAfterTheTakenOne)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100));
    SharedCommands commands(owner, owner.own_buffer(), 100);
    cb_store_command(owner.block(), CB_VOLUME);
    EXPECT_EQ(commands.command(), CB_VOLUME);
    cb_store_command(owner.block(), CB_STOP); // a writer, in between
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
    std::thread tick([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uint8_t want = CB_LOADED;
        took_loaded = std::atomic_ref<uint8_t>(owner.block().cb_command).compare_exchange_strong(want, 0);
    });
    RemoteCopy copy;
    ASSERT_EQ(copy.attach(), Attach::ok);
    copy.send(CB_REPEAT);
    tick.join();
    EXPECT_TRUE(took_loaded) << "the x was overwritten before the tick took it";
    EXPECT_EQ(cb_load_command(owner.block()), CB_REPEAT);
}

// What only the copy writes, spoiled by another process of its user, is put
// back at the copy's next look: the header, the signature, the buffer's
// place, the mode. What writers write is left as they wrote it.
TEST_F(Segment, TheCopyPutsBackWhatOthersSpoiled)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(300));
    owner.publish();
    owner.block().cb_volume = 77;
    owner.header().load_gen = 4;
    auto* bytes = reinterpret_cast<uint8_t*>(&owner.header());
    const std::vector<uint8_t> made(bytes, bytes + kSongBufferOffset);
    // magic, version, pid, buffer size, start time, signature, place, size
    for (size_t at : {0, 5, 9, 14, 17, 32, 36, 41, 45, 46, 49}) {
        bytes[at] ^= 0xFF;
        ASSERT_EQ(chmod(resident_segment_path().c_str(), 0666), 0);
        ASSERT_TRUE(owner.keep_own()) << at;
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kSongBufferOffset), made) << "byte " << at;
        struct stat st {};
        ASSERT_EQ(stat(resident_segment_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << at;
    }
    // A retracted copy does not put its signature back.
    owner.retract();
    ASSERT_TRUE(owner.keep_own());
    EXPECT_FALSE(cb_signature_ok(owner.block()));
    // Removed, it can keep nothing.
    owner.unlink_if_same();
    EXPECT_FALSE(owner.keep_own());
}

// A spoiled segment whose owner lives is not a finder's to remove, even when
// that owner repairs nothing; once the owner is gone it is stale.
TEST_F(Segment, ASpoiledSegmentIsRemovedOnlyOnceItsOwnerIsGone)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ResidentSegment owner;
        if (!owner.create(100))
            _exit(1);
        owner.publish();
        owner.block().signature[3] = '?';
        char c = 'k';
        if (write(ready[1], &c, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ResidentSegment probe;
    EXPECT_EQ(probe.open(), ResidentSegment::Open::foreign);
    EXPECT_EQ(probe.refusal(), "is damaged and its owner (pid " + std::to_string(child) + ") does not repair it");
    RemoteCopy copy;
    EXPECT_EQ(copy.attach(), Attach::foreign);
    EXPECT_TRUE(segment_exists());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(find_resident_why(probe), ResidentSegment::Open::stale);
    EXPECT_FALSE(segment_exists());
}

// The copy may leave without the lock: a writer whose copy left during its
// exchange says so instead of reporting a command nobody will take.
TEST_F(Segment, AWriterSeesACopyThatLeftMeanwhile)
{
    ResidentSegment owner;
    ASSERT_TRUE(owner.create(100));
    owner.publish();
    const std::string song = song_file("a.syp", one_note_song(60, 200));
    RemoteCopy copy;
    ASSERT_EQ(copy.attach(), Attach::ok);
    EXPECT_TRUE(copy.send(CB_REPEAT));
    owner.block().signature[0] = '?'; // written over, not left: it is put back
    EXPECT_TRUE(copy.send_volume(90));
    owner.retract();
    owner.unlink_if_same();
    EXPECT_FALSE(copy.send(CB_REPEAT));
    EXPECT_FALSE(copy.send_volume(90));
    EXPECT_EQ(copy.change_song(song, -1, -1), SongChange::gone);
}

TEST_F(Segment, InstanceNamesAreChecked)
{
    setenv("LYROVANE_INSTANCE", "../../etc", 1);
    EXPECT_EQ(resident_segment_path(), "/dev/shm/lyrovane-" + std::to_string(geteuid()));
    setenv("LYROVANE_INSTANCE", "ok_name-2", 1);
    EXPECT_EQ(resident_segment_path(), "/dev/shm/lyrovane-" + std::to_string(geteuid()) + "-ok_name-2");
}

} // namespace
