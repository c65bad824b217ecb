/*
 * Checks that a file written through AtomicFile either replaces its target whole at the commit or
 * leaves the old file as it was, with no temporary file beside it. The first fixture walks through
 * the steps of the class, open, write, finish and commit, and drops the object at different
 * points. The second writes through write_file_atomically() and covers special targets, modes,
 * links and create-only. The last tests fork or give up privileges, so that failed writes and
 * signals can be real ones.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"
#include "files/temp_files.h"
#include "tests/files/files_fixture.h"

namespace lyrovane {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time apart. The directory is
        // removed first in case an earlier run with the same id left one behind.
        dir_ = testing::TempDir() + "lyrovane_atomic_" + std::to_string(getpid());
        std::system(("rm -rf '" + dir_ + "'").c_str());
        ::mkdir(dir_.c_str(), 0755);
        std::ofstream(dir_ + "/old.txt") << "old contents";
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    // A file that cannot be opened gives an empty string, the same as an empty file.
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
        // Names that begin with a dot are not counted, which also leaves out "." and "..".
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
        return n;
    }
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

// An old file keeps its mode with 0600 added, so 0444 becomes 0644, and the umask plays no part. A
// new file gets 0666 without the umask's bits, again with 0600 added: umask 0277 leaves 0400,
// which becomes 0600.
TEST_F(AtomicWriter, KeepsTheModeAndAlwaysLetsTheOwnerReadAndWrite)
{
    struct Case {
        const char* what;
        bool old;
        mode_t old_mode;
        mode_t umask;
        mode_t want;
    };
    const Case cases[] = {
        {"old 0640", true, 0640, 022, 0640},
        {"old 0000 (a SOUND.CFG nobody could read)", true, 0000, 022, 0600},
        {"old 0444", true, 0444, 022, 0644},
        {"old 0604 keeps its bits whatever the umask", true, 0604, 077, 0604},
        {"new, umask 022", false, 0, 022, 0644},
        {"new, umask 077", false, 0, 077, 0600},
        {"new, umask 0277", false, 0, 0277, 0600},
    };
    for (const Case& c : cases) {
        ::unlink(at("f").c_str());
        if (c.old)
            put("f", "old", c.old_mode);
        // The umask belongs to the whole process, so it is changed only around the save and put
        // back before the checks.
        const mode_t saved = ::umask(c.umask);
        EXPECT_EQ(save(at("f"), "new"), "ok") << c.what;
        ::umask(saved);
        EXPECT_EQ(text("f"), "new") << c.what;
        EXPECT_EQ(mode_of("f"), c.want) << c.what;
    }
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
