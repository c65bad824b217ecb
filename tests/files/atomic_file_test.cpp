#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "files/atomic_file.h"
#include "files/temp_files.h"
#include "files/writer_calls.h"
#include "tests/files/files_fixture.h"
#include "tests/support/unprivileged.h"

namespace lyrovane {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = scratch_.path();
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        std::ofstream(dir_ + "/old.txt") << "old contents";
    }
    std::string text(const std::string& name)
    {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int entries()
    {
        int n = 0;
        DIR* d = ::opendir(dir_.c_str());
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
        return n;
    }
    ::lyrovane::test::ScratchDir scratch_{"lyrovane_atomic"};
    std::string dir_;
};

// Each block ends the life of its AtomicFile, and that is what drops an uncommitted write. The
// three blocks leave after writing, after the commit, and after finish() without a commit.
TEST_F(AtomicFileTest, ReplacesOnlyWhenCommitted)
{
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(dir_ + "/old.txt"));
        std::fputs("new", f.file());
        EXPECT_EQ(text("old.txt"), "old contents") << "not before the commit";
    }
    EXPECT_EQ(text("old.txt"), "old contents") << "dropped without a commit";
    EXPECT_EQ(entries(), 1) << "no temporary file left";
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(dir_ + "/old.txt"));
        std::fputs("new", f.file());
        ASSERT_TRUE(f.finish());
        EXPECT_EQ(text("old.txt"), "old contents") << "finished, not yet renamed";
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(text("old.txt"), "new");
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(dir_ + "/old.txt"));
        ASSERT_TRUE(f.finish());
    }
    EXPECT_EQ(text("old.txt"), "new") << "finished and dropped";
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicFileTest, RefusesANameThatIsNoRegularFile)
{
    ::mkdir((dir_ + "/sub").c_str(), 0755);
    AtomicFile f;
    EXPECT_FALSE(f.open(dir_ + "/sub"));
    EXPECT_FALSE(f.commit());
    // The two entries are old.txt from SetUp and the directory just made, so the refused open
    // added nothing.
    EXPECT_EQ(entries(), 2);
}

} // namespace
} // namespace lyrovane

namespace lyrovane::test {
namespace {

class AtomicWriter : public FilesScratch {
protected:
    // Writes text as name through the writer; "ok" or the cause.
    std::string save(const std::string& path, const std::string& body,
                     AtomicFile::Mode mode = AtomicFile::Mode::replace)
    {
        std::string why;
        return write_file_atomically(path, body.data(), body.size(), &why, mode) ? "ok" : why;
    }
};

// A name taken by something that is no regular file is refused, stays what
// it was, and no temporary file is left beside it.
TEST_F(AtomicWriter, RefusesATargetThatIsNoRegularFile)
{
    fifo("fifo.wav");
    socket_at("socket.wav");
    ::mkdir(at("dir.wav").c_str(), 0755);
    link_to("fifolink.wav", "fifo.wav");
    const std::string dev = device("full");
    struct Case {
        const char* what;
        std::string path;
        const char* why;
        // The type of the name itself: for the link to a FIFO it is the link that must still be
        // there.
        mode_t type;
    };
    const Case cases[] = {
        {"FIFO", at("fifo.wav"), "not a regular file", S_IFIFO},
        {"socket", at("socket.wav"), "not a regular file", S_IFSOCK},
        {"directory", at("dir.wav"), "is a directory", S_IFDIR},
        {"link to a FIFO", at("fifolink.wav"), "not a regular file", S_IFLNK},
        {"device", dev, "not a regular file", S_IFCHR},
    };
    // Opening a FIFO for writing can block until a reader comes. The alarm set next ends the test
    // program after ten seconds, so it cannot hang, and it is cancelled after the loop.
    const std::set<std::string> before = names();
    ::alarm(10);
    for (const Case& c : cases) {
        EXPECT_EQ(save(c.path, "RIFF"), c.why) << c.what;
        EXPECT_EQ(type_of(c.path), c.type) << c.what << " was replaced";
        EXPECT_EQ(names(), before) << c.what << ": a temporary file was left";
    }
    ::alarm(0);
}

// The old file's bits exactly, a new file what the umask gives; a file its
// owner may not write is refused and stays as it was.
TEST_F(AtomicWriter, KeepsTheModeExactlyAndRefusesAReadOnlyFile)
{
    struct Case {
        const char* what;
        bool old;
        mode_t old_mode;
        mode_t umask;
        const char* result;
        mode_t want;
    };
    const Case cases[] = {
        {"old 0640", true, 0640, 022, "ok", 0640},
        {"old 0604 keeps its bits whatever the umask", true, 0604, 077, "ok", 0604},
        {"old 0200, write-only, is not made readable", true, 0200, 022, "ok", 0200},
        {"old 0444", true, 0444, 022, "read-only file", 0444},
        {"old 0000 (a SOUND.CFG nobody could read)", true, 0000, 022, "read-only file", 0000},
        {"old 0466: only the owner's bit counts", true, 0466, 022, "read-only file", 0466},
        {"new, umask 022", false, 0, 022, "ok", 0644},
        {"new, umask 077", false, 0, 077, "ok", 0600},
        {"new, umask 0277", false, 0, 0277, "ok", 0400},
    };
    for (const Case& c : cases) {
        ::unlink(at("f").c_str());
        if (c.old)
            put("f", "old", c.old_mode);
        const mode_t saved = ::umask(c.umask);
        EXPECT_EQ(save(at("f"), "new"), c.result) << c.what;
        ::umask(saved);
        ::chmod(at("f").c_str(), c.want | 0400);
        EXPECT_EQ(text("f"), std::string(c.result) == "ok" ? "new" : "old") << c.what;
        ::chmod(at("f").c_str(), c.want);
        EXPECT_EQ(mode_of("f"), c.want) << c.what;
        EXPECT_EQ(names(), std::set<std::string>{"f"}) << c.what << ": a temporary file was left";
    }
}

// The group stays where the user may give it (root, or a member of it);
// where not, the save goes on with the user's own group, as a new file has.
TEST_F(AtomicWriter, KeepsTheGroupWhereTheUserMay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another group needs root to make";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    put("root.cfg", "old", 0664);
    ASSERT_EQ(::chown(at("root.cfg").c_str(), 0, 4243), 0);
    EXPECT_EQ(save(at("root.cfg"), "new"), "ok");
    struct stat st;
    ASSERT_EQ(::stat(at("root.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 4243u) << "root keeps any group";
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    // nobody, owner of the file but no member of its group (gid 0).
    put("nobody.cfg", "old", 0664);
    const std::string path = at("nobody.cfg");
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, 0), 0);
    run_unprivileged({dir_}, [&] {
        std::string why;
        EXPECT_TRUE(write_file_atomically(path, "new", 3, &why)) << why;
    });
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, nobody->pw_gid) << "the user's own group where the old one is not the user's to give";
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(text("nobody.cfg"), "new");
}

TEST_F(AtomicWriter, WritesThroughSymbolicLinks)
{
    ::mkdir(at("real").c_str(), 0755);
    put("real/song.wav", "old", 0640);
    link_to("song.wav", "real/song.wav"); // relative, from the link's directory
    link_to("chain.wav", at("song.wav")); // a link to a link
    link_to("new.wav", "real/new.wav"); // dangling: the file it names is made
    struct Case {
        const char* link;
        const char* target;
    };
    // Two of the links lead to the same file. The text names the link used, so a write that went
    // elsewhere cannot pass on what the previous case left.
    for (const Case& c :
         {Case{"song.wav", "real/song.wav"}, Case{"chain.wav", "real/song.wav"}, Case{"new.wav", "real/new.wav"}}) {
        EXPECT_EQ(save(at(c.link), std::string("via ") + c.link), "ok") << c.link;
        EXPECT_TRUE(is_link(c.link)) << c.link << " was replaced by a plain file";
        EXPECT_EQ(text(c.target), std::string("via ") + c.link) << c.link;
    }
    EXPECT_EQ(mode_of("real/song.wav"), 0640u) << "the target's mode";
    EXPECT_EQ(names(), (std::set<std::string>{"real", "song.wav", "chain.wav", "new.wav"}));
}

// In a shared directory a link another user planted is not written through:
// the file it names stays, nothing is made, and the cause names the link
// and its owner. The user's own links and the directory owner's still are.
TEST_F(AtomicWriter, RefusesALinkPlantedInASharedDirectory)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving links to other users needs root";
    const uid_t me = ::geteuid(), dir_owner = 4241, other = 4242;
    put("notes.txt", "private", 0600);
    shared_dir("shared", dir_owner);
    link_of(other, "shared/out.wav", "../notes.txt");
    link_of(me, "shared/mine.wav", "out.wav");
    link_of(me, "shared/own.wav", "../mine.txt");
    link_of(dir_owner, "shared/owners.wav", "../owners.txt");
    struct Case {
        const char* name;
        std::string why;
    };
    const Case refused[] = {
        {"shared/out.wav", "a symbolic link of another user (uid 4242) in a shared directory"},
        {"shared/mine.wav",
         at("shared/out.wav") + " is a symbolic link of another user (uid 4242) in a shared directory"},
    };
    const std::set<std::string> before = names(), shared_before = {"out.wav", "mine.wav", "own.wav", "owners.wav"};
    for (const Case& c : refused) {
        EXPECT_EQ(save(at(c.name), "RIFF"), c.why) << c.name;
        EXPECT_EQ(text("notes.txt"), "private") << c.name;
        EXPECT_EQ(mode_of("notes.txt"), 0600u) << c.name;
        EXPECT_EQ(names(), before) << c.name;
        EXPECT_TRUE(is_link("shared/out.wav")) << c.name;
    }
    EXPECT_EQ(save(at("shared/own.wav"), "mine"), "ok");
    EXPECT_EQ(save(at("shared/owners.wav"), "owners"), "ok");
    EXPECT_EQ(text("mine.txt"), "mine");
    EXPECT_EQ(text("owners.txt"), "owners");
    EXPECT_TRUE(is_link("shared/own.wav") && is_link("shared/owners.wav"));
    std::set<std::string> shared;
    if (DIR* d = ::opendir(at("shared").c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                shared.insert(e->d_name);
        ::closedir(d);
    }
    EXPECT_EQ(shared, shared_before) << "no temporary file in the shared directory";
}

// Every call of the writer made to fail in turn: the old file stays byte
// for byte, no temporary file is left, and the cause is the system's. A
// failure after the rename (the directory's sync) leaves the new file whole
// and is still reported: the disk did not say it holds it.
int g_fault = 0;

template <class R, class... A>
R failing(A...)
{
    errno = g_fault;
    return R(-1);
}

TEST_F(AtomicWriter, EveryFailingCallLeavesTheOldFileAndNoTemporaryFile)
{
    static const char kOld[] = "old\0\xff\x01 bytes";
    const std::string old_bytes(kOld, sizeof kOld - 1);
    struct Case {
        const char* call;
        void (*inject)(WriterCalls&);
        int error;
        const char* result; // "fail", "ok" (ignored), "new" (reported, the rename done)
        AtomicFile::Mode mode;
    };
    using M = AtomicFile::Mode;
    const Case cases[] = {
        {"mkostemp", [](WriterCalls& c) { c.make_temp = failing<int, char*, int>; }, ENOSPC, "fail", M::replace},
        {"mkostemp", [](WriterCalls& c) { c.make_temp = failing<int, char*, int>; }, EMFILE, "fail", M::replace},
        {"fchown", [](WriterCalls& c) { c.fchown = failing<int, int, uid_t, gid_t>; }, EIO, "fail", M::replace},
        {"fchown, not the user's group", [](WriterCalls& c) { c.fchown = failing<int, int, uid_t, gid_t>; }, EPERM,
         "ok", M::replace},
        {"fchmod", [](WriterCalls& c) { c.fchmod = failing<int, int, mode_t>; }, EIO, "fail", M::replace},
        {"fdopen",
         [](WriterCalls& c) {
             c.fdopen = [](int, const char*) -> std::FILE* {
                 errno = g_fault;
                 return nullptr;
             };
         },
         ENOMEM, "fail", M::replace},
        {"fwrite",
         [](WriterCalls& c) {
             c.fwrite = [](const void*, size_t, size_t, std::FILE*) -> size_t {
                 errno = g_fault;
                 return 0;
             };
         },
         ENOSPC, "fail", M::replace},
        {"fflush", [](WriterCalls& c) { c.fflush = failing<int, std::FILE*>; }, EDQUOT, "fail", M::replace},
        {"fsync", [](WriterCalls& c) { c.fsync = failing<int, int>; }, EIO, "fail", M::replace},
        {"fclose",
         [](WriterCalls& c) {
             c.fclose = [](std::FILE* f) {
                 system_writer_calls.fclose(f); // the stream is gone, the close failed
                 errno = g_fault;
                 return EOF;
             };
         },
         EIO, "fail", M::replace},
        {"rename", [](WriterCalls& c) { c.rename = failing<int, const char*, const char*>; }, EIO, "fail", M::replace},
        {"rename", [](WriterCalls& c) { c.rename = failing<int, const char*, const char*>; }, EXDEV, "fail",
         M::replace},
        {"renameat2 (create-only)", [](WriterCalls& c) { c.rename_noreplace = failing<int, const char*, const char*>; },
         EIO, "fail", M::create_only},
        {"link, where renameat2 has no flags",
         [](WriterCalls& c) {
             c.rename_noreplace = [](const char*, const char*) {
                 errno = EINVAL;
                 return -1;
             };
             c.link = failing<int, const char*, const char*>;
         },
         EIO, "fail", M::create_only},
        {"open of the directory", [](WriterCalls& c) { c.open_dir = failing<int, const char*>; }, EMFILE, "new",
         M::replace},
        {"open of a directory not readable", [](WriterCalls& c) { c.open_dir = failing<int, const char*>; }, EACCES,
         "ok", M::replace},
        {"fsync of the directory", [](WriterCalls& c) { c.fsync_dir = failing<int, int>; }, EIO, "new", M::replace},
        {"fsync of a directory that cannot sync", [](WriterCalls& c) { c.fsync_dir = failing<int, int>; }, EINVAL, "ok",
         M::replace},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.call) + " failing with " + std::strerror(c.error);
        // create-only writes a name not there yet; "old" is then no file.
        const std::string name = c.mode == M::create_only ? "new.cfg" : "song.wav";
        ::unlink(at("new.cfg").c_str());
        put("song.wav", old_bytes, 0640);
        g_fault = c.error;
        c.inject(writer_calls);
        std::string why;
        const bool ok = write_file_atomically(at(name), "new", 3, &why, c.mode);
        writer_calls = system_writer_calls;
        const std::string result = c.result;
        if (result == "fail") {
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(why, std::strerror(c.error)) << what;
            EXPECT_EQ(text("song.wav"), old_bytes) << what;
            EXPECT_EQ(mode_of("song.wav"), 0640u) << what;
            EXPECT_EQ(names(), std::set<std::string>{"song.wav"}) << what << ": a temporary file was left";
        } else {
            EXPECT_EQ(ok, result == "ok") << what << ": " << why;
            if (result == "new") {
                EXPECT_EQ(why, std::strerror(c.error)) << what;
            }
            EXPECT_EQ(text(name), "new") << what;
            EXPECT_EQ(mode_of("song.wav"), 0640u) << what;
            EXPECT_EQ(names().size(), c.mode == M::create_only ? 2u : 1u) << what << ": a temporary file was left";
        }
    }
}

// A failure at finish() through AtomicFile itself: the cause of an earlier
// failed write is the one kept.
TEST_F(AtomicWriter, AFailedWriteKeepsItsCauseThroughFinishAndCommit)
{
    put("song.wav", "old");
    AtomicFile f;
    ASSERT_TRUE(f.open(at("song.wav")));
    g_fault = ENOSPC;
    writer_calls.fwrite = [](const void*, size_t, size_t, std::FILE*) -> size_t {
        errno = g_fault;
        return 0;
    };
    EXPECT_FALSE(f.write("new", 3));
    writer_calls = system_writer_calls;
    writer_calls.fsync = failing<int, int>;
    g_fault = EIO;
    EXPECT_FALSE(f.commit());
    writer_calls = system_writer_calls;
    EXPECT_STREQ(f.why_not(), std::strerror(ENOSPC));
    EXPECT_EQ(text("song.wav"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"song.wav"});
}

// The composer saves on its main thread while its recovery thread writes:
// finding the umask must not change it, even for a moment, or a file made
// meanwhile gets mode 0666 and the umask may stay 0 for good.
TEST_F(AtomicWriter, NewFilesFromTwoThreadsGetTheUmasksMode)
{
    const mode_t saved = ::umask(022);
    std::atomic<int> wrong{0};
    auto saver = [&](const std::string& name) {
        for (int i = 0; i < 1500; ++i) {
            const std::string path = at(name + std::to_string(i % 4));
            ::unlink(path.c_str());
            if (!write_file_atomically(path, "x", 1))
                ++wrong;
            struct stat st;
            if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 07777) != 0644)
                ++wrong;
        }
    };
    std::thread a(saver, "a"), b(saver, "b");
    a.join();
    b.join();
    const mode_t after = ::umask(saved);
    EXPECT_EQ(wrong.load(), 0) << "files not made 0644";
    EXPECT_EQ(after, 022u) << "the umask was changed";
}

TEST_F(AtomicWriter, CreateOnlyLeavesEveryExistingEntryAlone)
{
    put("old.cfg", "old");
    link_to("dangling.cfg", "nowhere.cfg");
    EXPECT_EQ(save(at("old.cfg"), "new", AtomicFile::Mode::create_only), std::strerror(EEXIST));
    EXPECT_EQ(text("old.cfg"), "old");
    // A dangling link counts as an existing entry here, whereas replace mode follows it and makes
    // the file it names.
    EXPECT_EQ(save(at("dangling.cfg"), "new", AtomicFile::Mode::create_only), std::strerror(EEXIST));
    EXPECT_TRUE(is_link("dangling.cfg"));
    EXPECT_EQ(text("nowhere.cfg"), "<none>") << "nothing made through the link";
    // The length is passed on separately from the data, so eight zero bytes are written and not
    // taken for an empty string.
    EXPECT_EQ(save(at("SOUND.CFG"), std::string(8, '\0'), AtomicFile::Mode::create_only), "ok");
    EXPECT_EQ(text("SOUND.CFG"), std::string(8, '\0'));
    EXPECT_EQ(names(), (std::set<std::string>{"old.cfg", "dangling.cfg", "SOUND.CFG"}));
}

// Failures the system reports keep the old file whole, leave no temporary
// file, and name the system's cause. As root a read-only directory would
// not stop the write, so these run as nobody.
TEST_F(AtomicWriter, AFailedWriteLeavesTheOldFileAndNamesTheCause)
{
    put("song.wav", "old");
    ::chmod(dir_.c_str(), 0755);
    const std::string path = at("song.wav"), dir = dir_;
    // The directory's mode is changed inside the call and restored before it returns, so the
    // checks that follow find it writable again.
    const std::string read_only = unprivileged(dir_, [&] {
        ::chmod(dir.c_str(), 0555);
        std::string why;
        const bool ok = write_file_atomically(path, "new", 3, &why);
        ::chmod(dir.c_str(), 0755);
        return ok ? std::string("ok") : why;
    });
    EXPECT_EQ(read_only, std::strerror(EACCES)) << "read-only directory";
    EXPECT_EQ(text("song.wav"), "old");

    // A disk that fills up: a file-size limit fails the writes as a full
    // disk does, at once, after a few bytes, or after one stdio buffer.
    for (rlim_t limit : {rlim_t(0), rlim_t(7), rlim_t(5000)}) {
        const std::string full = unprivileged(dir_, [&] {
            // By default this signal would end the process at the first write over the limit.
            // Ignored, it lets the write fail with EFBIG, which is the cause the test expects.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            // Larger than each of the limits, so every round must fail before the write is
            // complete.
            const std::string big(20000, 'n');
            std::string why;
            return write_file_atomically(path, big.data(), big.size(), &why) ? std::string("ok") : why;
        });
        EXPECT_EQ(full, std::strerror(EFBIG)) << "limit " << limit;
        EXPECT_EQ(text("song.wav"), "old") << "limit " << limit;
        EXPECT_EQ(names(), std::set<std::string>{"song.wav"}) << "limit " << limit;
    }
}

// A signal that ends the program in the middle of a write takes the
// temporary file with it, and the program still ends by that signal.
TEST_F(AtomicWriter, ASignalInTheMiddleOfAWriteLeavesNoTemporaryFile)
{
    put("song.wav", "old");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // SIGXFSZ dumps core by default; the limit of 0 prevents a core file.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            // A child inherits ignored signals, for example SIGHUP when the tests run under nohup.
            // The default is restored before the open because an ignored signal would stay
            // ignored.
            std::signal(sig, SIG_DFL);
            AtomicFile f;
            if (!f.open(at("song.wav")) || !f.write("new", 3))
                ::_exit(91);
            ::raise(sig);
            ::_exit(92);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << ": status " << status;
        EXPECT_EQ(text("song.wav"), "old") << strsignal(sig);
        EXPECT_EQ(names(), std::set<std::string>{"song.wav"}) << strsignal(sig) << ": a temporary file was left";
    }
}

// A program's own handler stays its own; it removes the files with
// remove_temp_files() when it ends at once.
TEST_F(AtomicWriter, AProgramsOwnHandlerIsKeptAndCanRemoveTheFiles)
{
    put("song.wav", "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Both dispositions are set before the AtomicFile is opened, since the test is about the
        // open leaving them alone.
        struct sigaction sa {};
        sa.sa_handler = [](int) {
            remove_temp_files();
            ::_exit(42);
        };
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        std::signal(SIGHUP, SIG_IGN);
        AtomicFile f;
        if (!f.open(at("song.wav")))
            ::_exit(91);
        struct sigaction now {};
        // With a null new action the call only reads the current one.
        sigaction(SIGHUP, nullptr, &now);
        if (now.sa_handler != SIG_IGN)
            ::_exit(93); // an ignored signal must stay ignored
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        ::_exit(92);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Code 42 comes only from the program's own handler, so it proves that SIGTERM reached it and
    // that the ignored SIGHUP before it did not end the child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "status " << status;
    EXPECT_EQ(text("song.wav"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"song.wav"});
}

} // namespace
} // namespace lyrovane::test
