/*
 * Drives an FmDriver with an FmTrace attached and compares the trace file's whole text with the
 * lines expected. The fixture links the two and a tick counter, so a test sets ticks, calls the
 * driver and reads the file back while the trace is still open. A line must therefore have reached
 * the file before the driver call returns. Later tests use FmTrace without a driver, to check what
 * opening does with paths it must refuse and with the environment variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/fm/fm_driver.h"
#include "sound/fm/fm_trace.h"
#include "tests/sound/fake_opl_port.h"

namespace lyrovane {
namespace {

// The names of parameterized tests contain slashes, as in
// "Ops/TraceOp.WritesOneLineBeforeReturning/init", which would point into directories that do not
// exist. The process id keeps test processes running side by side out of each other's files.
std::string temp_path(const char* tag)
{
    std::string name = tag;
    for (char& c : name)
        if (c == '/')
            c = '_';
    return ::testing::TempDir() + "fm_trace_" + name + "_" + std::to_string(::getpid()) + ".txt";
}

std::string slurp(const std::string& path)
{
    // A file that cannot be opened also reads as "", so an empty result does not tell a missing
    // file from an empty one.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TraceFixture : ::testing::Test {
    test::FakeOplPort card{0x228};
    FmDriver fm;
    FmTrace trace;
    uint32_t ticks = 0;
    std::string path;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = temp_path((std::string(info->test_suite_name()) + "." + info->name()).c_str());
        ::unlink(path.c_str());
        // The trace appends, so a file left by an earlier run had to be removed first or its lines
        // would be compared too.
        ASSERT_TRUE(trace.open(path.c_str()));
        trace.set_tick_counter(&ticks);
        fm.set_trace(&trace);
    }
    void TearDown() override { ::unlink(path.c_str()); }
};

struct OpCase {
    const char* name;
    std::function<void(FmDriver&)> call;
    const char* line;
    // GoogleTest finds this by its name and prints the case's name on a failure instead of the
    // object's raw bytes.
    friend void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }
};

class TraceOp : public TraceFixture, public ::testing::WithParamInterface<OpCase> {};

TEST_P(TraceOp, WritesOneLineBeforeReturning)
{
    // A tick other than 0 shows that the number in the line comes from the counter and not from
    // the default.
    ticks = 17;
    GetParam().call(fm);
    EXPECT_EQ(slurp(path), std::string(GetParam().line) + "\n");
}

// Ports are written in lower-case hex, the rest in decimal. Only the channel is cut to its low
// four bits: 0x1A gives 10 and 0x2F gives 15, while program 200 and velocity 255 stay whole. A
// MIDI call is logged as the operation it leads to, so 0x94 becomes "on 4".
INSTANTIATE_TEST_SUITE_P(
    Ops, TraceOp,
    ::testing::Values(
        OpCase{"init", [](FmDriver& d) { d.fm_init(0x220); }, "17 init 220"},
        OpCase{"init_hex", [](FmDriver& d) { d.fm_init(0x2F8); }, "17 init 2f8"},
        OpCase{"control_init", [](FmDriver& d) { d.fm_control(0, 0x240); }, "17 init 240"},
        OpCase{"reset", [](FmDriver& d) { d.fm_reset(); }, "17 reset"},
        OpCase{"control_reset", [](FmDriver& d) { d.fm_control(3, 0); }, "17 reset"},
        OpCase{"alloff", [](FmDriver& d) { d.fm_all_notes_off(); }, "17 alloff"},
        OpCase{"prog", [](FmDriver& d) { d.fm_program_change(3, 12); }, "17 prog 3 12"},
        OpCase{"prog_masked_channel", [](FmDriver& d) { d.fm_program_change(0x1A, 200); }, "17 prog 10 200"},
        OpCase{"on", [](FmDriver& d) { d.fm_note_on(0, 60, 127); }, "17 on 0 60 127"},
        OpCase{"on_masked_channel", [](FmDriver& d) { d.fm_note_on(0x2F, 200, 255); }, "17 on 15 200 255"},
        OpCase{"on_zero", [](FmDriver& d) { d.fm_note_on(1, 60, 0); }, "17 on 1 60 0"},
        OpCase{"off", [](FmDriver& d) { d.fm_note_off(9, 72, 64); }, "17 off 9 72 64"},
        OpCase{"midi_on", [](FmDriver& d) { d.fm_midi(0x94, 61, 90); }, "17 on 4 61 90"},
        OpCase{"midi_off", [](FmDriver& d) { d.fm_midi(0x84, 61, 0); }, "17 off 4 61 0"},
        OpCase{"midi_prog", [](FmDriver& d) { d.fm_midi(0xC4, 7, 0); }, "17 prog 4 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceFixture, NoLineForCallsOutsideTheSixOperations)
{
    fm.fm_control(1, 0);
    fm.fm_control(9, 0);
    fm.fm_midi(0xB0, 103, 1);
    EXPECT_EQ(slurp(path), "");
}

TEST_F(TraceFixture, RefusedCallsAreLoggedAsBusyInCallOrder)
{
    // Same order as the calls in inner, since one index picks both the call and the name expected
    // after "busy".
    const char* inner_names[] = {"init", "reset", "alloff", "prog", "on", "off"};
    const std::function<void()> inner[] = {
        [&] { fm.fm_init(0x220); },         [&] { fm.fm_reset(); },
        [&] { fm.fm_all_notes_off(); },     [&] { fm.fm_program_change(1, 2); },
        [&] { fm.fm_note_on(1, 60, 100); }, [&] { fm.fm_note_off(1, 60, 0); },
    };
    std::string want;
    for (int i = 0; i < 6; ++i) {
        // A sounding note, so that the outer call has a register to write.
        card.on_value = nullptr;
        // Each round has its own tick, 1 to 6, so a line that is missing or out of place shows
        // which inner call it belongs to.
        ticks = static_cast<uint32_t>(i + 1);
        fm.fm_note_on(0, 60, 100);
        want += std::to_string(i + 1) + " on 0 60 100\n";
        // Lets only the first register write make the inner call. Without it a second write would
        // add another busy line.
        bool fired = false;
        card.on_value = [&](uint8_t, uint8_t) {
            if (!fired) {
                fired = true;
                inner[i]();
            }
        };
        fm.fm_all_notes_off();
        // The outer call's line comes first: it is written on entry.
        want += std::to_string(i + 1) + " alloff\n";
        want += std::to_string(i + 1) + " busy " + inner_names[i] + "\n";
    }
    EXPECT_EQ(slurp(path), want);
}

TEST_F(TraceFixture, TickIsReadAtEachCallAndZeroWithoutACounter)
{
    ticks = 0;
    fm.fm_init(0x220);
    ticks = 1;
    fm.fm_note_on(0, 60, 100);
    fm.fm_note_on(0, 64, 100);
    // Above the largest signed 32-bit value, so a tick printed as signed would come out negative.
    ticks = 4000000000u;
    fm.fm_note_off(0, 60, 100);
    // ticks still holds 4000000000 here, so the 0 in the last line can only come from having no
    // counter.
    trace.set_tick_counter(nullptr);
    fm.fm_reset();
    EXPECT_EQ(slurp(path), "0 init 220\n1 on 0 60 100\n1 on 0 64 100\n4000000000 off 0 60 100\n0 reset\n");
}

TEST_F(TraceFixture, AppendsToAnExistingFileCreatedWithMode0644)
{
    fm.fm_reset();
    trace.close();
    EXPECT_FALSE(trace.is_open());
    fm.fm_reset(); // closed: no line, no harm
    FmTrace second;
    ASSERT_TRUE(second.open(path.c_str()));
    fm.set_trace(&second);
    ticks = 2;
    fm.fm_all_notes_off();
    EXPECT_EQ(slurp(path), "0 reset\n0 alloff\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 027 the file's mode would be 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST(FmTraceOpen, FailsWithAMessageForAnUnwritablePath)
{
    FmTrace trace;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(trace.open("/nonexistent-dir/trace.txt"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("/nonexistent-dir/trace.txt"), std::string::npos);
    EXPECT_FALSE(trace.is_open());
    trace.line("reset"); // harmless when closed
}

TEST(FmTraceOpen, AFifoNobodyReadsFailsAtOnceInsteadOfHanging)
{
    const std::string path = temp_path("fifo");
    ::unlink(path.c_str());
    // Opening a FIFO for writing normally waits until some process opens it for reading, and here
    // none does.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    FmTrace trace;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(trace.open(path.c_str()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(path), std::string::npos);
    ::unlink(path.c_str());
}

TEST(FmTraceOpen, FromEnvironment)
{
    const std::string path = temp_path("env");
    ::unlink(path.c_str());
    {
        ::unsetenv("LYROVANE_TRACE");
        // Each trace lives in its own block, so the second is destroyed before the file is read.
        // It has no tick counter, hence tick 0.
        FmTrace trace;
        EXPECT_FALSE(fm_trace_open_from_env(trace));
        EXPECT_FALSE(trace.is_open());
    }
    {
        ::setenv("LYROVANE_TRACE", path.c_str(), 1);
        FmTrace trace;
        EXPECT_TRUE(fm_trace_open_from_env(trace));
        trace.line("alloff");
        ::unsetenv("LYROVANE_TRACE");
    }
    EXPECT_EQ(slurp(path), "0 alloff\n");
    ::unlink(path.c_str());
}

} // namespace
} // namespace lyrovane
