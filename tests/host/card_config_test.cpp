/*
 * Checks how the card and the OPL core are chosen from text: parse_card_config directly, then
 * card_config_from_env and opl_core_from_env through LYROVANE_CARD and LYROVANE_OPL. Tables of
 * cases drive the parser and the core choice. EnvVar has to be built before the function under
 * test runs, and it puts the variable back when the test ends. Captured stderr shows whether a bad
 * value drew its one-line warning or, with the quiet argument true, nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/card/card_config.h"

namespace lyrovane {
namespace {

struct CardCase {
    const char* text;
    bool present;
    uint16_t port;
    bool fm;
    bool dsp;
};

class ParseCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(ParseCard, Decodes)
{
    const CardCase& c = GetParam();
    CardConfig got;
    ASSERT_TRUE(parse_card_config(c.text, got)) << c.text;
    EXPECT_EQ(got.present, c.present);
    // The port means nothing without a card, so the 0 in the "none" row is not compared.
    if (c.present) {
        EXPECT_EQ(got.port, c.port);
    }
    EXPECT_EQ(got.fm, c.fm);
    EXPECT_EQ(got.dsp, c.dsp);
}

// The digits are read as hex, so "240" gives 0x240. A suffix keeps the half it names and turns the
// other off, and FM counts as fm.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCard,
    ::testing::Values(CardCase{"220", true, 0x220, true, true}, CardCase{"210", true, 0x210, true, true},
                      CardCase{"260", true, 0x260, true, true}, CardCase{"240:fm", true, 0x240, true, false},
                      CardCase{"230:dsp", true, 0x230, false, true}, CardCase{"250:FM", true, 0x250, true, false},
                      CardCase{"none", false, 0, false, false}));

class RejectCard : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectCard, LeavesOutputAlone)
{
    CardConfig got;
    // A port that no accepted text gives, so a parser that stores before it has checked the whole
    // text shows.
    got.port = 0x999;
    EXPECT_FALSE(parse_card_config(GetParam(), got)) << GetParam();
    EXPECT_EQ(got.port, 0x999);
}

// 200 and 270 sit one step outside 210..260; the rest fail on range, length, notation, spacing or
// suffix.
INSTANTIATE_TEST_SUITE_P(Table, RejectCard,
                         ::testing::Values("200", "270", "388", "220h", "0x220", "22", "2200", "220:", "220:opl", ":fm",
                                           "fm", "", " 220", "220:fm:dsp"));

TEST(ParseCard, NullIsRejected)
{
    CardConfig c;
    EXPECT_FALSE(parse_card_config(nullptr, c));
}

class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        // Copied at once, since setenv may invalidate getenv's pointer. had_ tells a variable set
        // to empty text from one that was unset.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(CardFromEnv, UnsetGivesDefaultSilently)
{
    EnvVar e("LYROVANE_CARD", nullptr);
    testing::internal::CaptureStderr();
    const CardConfig c = card_config_from_env();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(c.present && c.fm && c.dsp);
    EXPECT_EQ(c.port, 0x220);
}

TEST(CardFromEnv, GoodValueIsUsed)
{
    EnvVar e("LYROVANE_CARD", "260:dsp");
    const CardConfig c = card_config_from_env();
    EXPECT_EQ(c.port, 0x260);
    EXPECT_FALSE(c.fm);
    EXPECT_TRUE(c.dsp);
}

TEST(CardFromEnv, BadValueWarnsOnceAndGivesDefault)
{
    // Three digits like a good port, but above 260, so only the range check can refuse it.
    EnvVar e("LYROVANE_CARD", "330");
    testing::internal::CaptureStderr();
    const CardConfig c = card_config_from_env(false);
    // Fetching the text also ends the capture, so it is kept for the several checks below.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.port, 0x220);
    EXPECT_TRUE(c.present && c.fm && c.dsp);
    EXPECT_NE(err.find("330"), std::string::npos);
    for (const char* form : {"210..260", "PORT:fm", "PORT:dsp", "none"})
        EXPECT_NE(err.find(form), std::string::npos) << form;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(CardFromEnv, QuietBadValueSaysNothing)
{
    EnvVar e("LYROVANE_CARD", "bogus");
    testing::internal::CaptureStderr();
    const CardConfig c = card_config_from_env(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(c.port, 0x220);
}

struct CoreEnvCase {
    const char* value;
    OplCoreKind kind;
    bool warns;
};

class CoreFromEnv : public ::testing::TestWithParam<CoreEnvCase> {};

TEST_P(CoreFromEnv, Selects)
{
    const CoreEnvCase& c = GetParam();
    EnvVar e("LYROVANE_OPL", c.value);
    testing::internal::CaptureStderr();
    EXPECT_EQ(opl_core_from_env(false), c.kind);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!c.warns) {
        EXPECT_EQ(err, "");
        return;
    }
    for (const char* name : {"nuked", "woody", "satoh", "ken"})
        EXPECT_NE(err.find(name), std::string::npos) << name;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    testing::internal::CaptureStderr();
    opl_core_from_env(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Unknown names fall back to nuked, the same kind "nuked" itself selects, so warns is what tells
// them apart. "nuked3" shows that a matching start is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreFromEnv,
    ::testing::Values(CoreEnvCase{nullptr, OplCoreKind::nuked, false}, CoreEnvCase{"nuked", OplCoreKind::nuked, false},
                      CoreEnvCase{"woody", OplCoreKind::woody, false}, CoreEnvCase{"satoh", OplCoreKind::satoh, false},
                      CoreEnvCase{"ken", OplCoreKind::ken, false}, CoreEnvCase{"dosbox", OplCoreKind::nuked, true},
                      CoreEnvCase{"nuked3", OplCoreKind::nuked, true}));

} // namespace
} // namespace lyrovane
