/*
 * Checks how lengthening, shortening and dotting rewrite the duration byte that ends a note or
 * rest, and what they leave in current_duration. Durations count in thirty-seconds, with a whole
 * at 32, and a dot adds half. The element keeps its size in bytes throughout.
 */
#include "tests/editor/editor_fixture.h"

namespace lyrovane::test {
namespace {

TEST(Durations, LongerShorterAndDots)
{
    // At the limits the element stays as it is, yet the current duration still takes on its
    // length, 32 for a whole. A dotted sixteenth, 3, has no dotted half in whole units and becomes
    // a plain 1.
    struct Case {
        const char* what;
        Bytes element; // at 36, the cursor on its first byte
        void (*op)(Editor&);
        uint8_t duration_after;
        // Kept without the dot: a dotted quarter of 12 doubles to 24, and this becomes 16.
        // Toggling a dot leaves it at 8.
        uint8_t current_after; // current duration (starts at 8)
    } cases[] = {
        {"longer dotted quarter", bytes({60, 1, 12}), [](Editor& e) { e.duration_longer(); }, 24, 16},
        {"longer whole", bytes({60, 1, 32}), [](Editor& e) { e.duration_longer(); }, 32, 32},
        {"longer dotted whole", bytes({60, 1, 48}), [](Editor& e) { e.duration_longer(); }, 48, 32},
        {"longer thirty-second", bytes({60, 1, 1}), [](Editor& e) { e.duration_longer(); }, 2, 2},
        {"longer rest of 32", bytes({1, 32}), [](Editor& e) { e.duration_longer(); }, 32, 32},
        {"longer rest of 4", bytes({1, 4}), [](Editor& e) { e.duration_longer(); }, 8, 8},
        {"shorter dotted quarter", bytes({60, 1, 12}), [](Editor& e) { e.duration_shorter(); }, 6, 4},
        {"shorter dotted sixteenth", bytes({60, 1, 3}), [](Editor& e) { e.duration_shorter(); }, 1, 1},
        {"shorter thirty-second", bytes({60, 1, 1}), [](Editor& e) { e.duration_shorter(); }, 1, 1},
        {"shorter half", bytes({60, 1, 16}), [](Editor& e) { e.duration_shorter(); }, 8, 8},
        {"dot on a quarter", bytes({60, 1, 8}), [](Editor& e) { e.toggle_dot(); }, 12, 8},
        {"dot off", bytes({60, 1, 24}), [](Editor& e) { e.toggle_dot(); }, 16, 8},
        {"no dot on a thirty-second", bytes({60, 1, 1}), [](Editor& e) { e.toggle_dot(); }, 1, 8},
        {"no dot on a rest", bytes({1, 8}), [](Editor& e) { e.toggle_dot(); }, 8, 8},
    };
    for (const Case& c : cases) {
        auto ed = make_editor();
        std::memcpy(ed->music + 36, c.element.data(), c.element.size());
        // The table's elements carry no end marker, so it is added here; the size check below
        // counts it.
        ed->music[36 + c.element.size()] = STREAM_END;
        ed->cursor = 36;
        c.op(*ed);
        EXPECT_EQ(ed->music[36 + c.element.size() - 1], c.duration_after) << c.what;
        EXPECT_EQ(ed->current_duration, c.current_after) << c.what;
        EXPECT_EQ(stream(*ed).size(), c.element.size() + 1) << c.what;
    }
}

TEST(Durations, DotResult)
{
    auto ed = make_editor();
    set_stream(*ed, {60, 64, 1, 8, 2});
    // From the second pitch the toggle still reaches the chord's duration at 39, which goes from 8
    // to 12 and back.
    ed->cursor = 37;
    EXPECT_EQ(ed->toggle_dot(), 1);
    EXPECT_EQ(ed->toggle_dot(), 0);
    EXPECT_EQ(ed->music[39], 8);
}

} // namespace
} // namespace lyrovane::test
