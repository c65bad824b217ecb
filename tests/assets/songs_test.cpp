// The bundled songs and the example score as files: their layout, what they
// hold and how long they play. (How they sound: tests/e2e/assets_songs.sh.)
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read(const std::string& name)
{
    std::ifstream f(std::string(LYROVANE_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

int word(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

struct Track {
    int channel = 0, volume = 0;
    long ticks = 0;
    int max_voices = 0;
};

// Walks a song body's table and streams; fails the test on any byte that
// breaks the stream rules.
std::vector<Track> tracks_of(const std::vector<uint8_t>& body, const std::string& name)
{
    std::vector<Track> out;
    for (int i = 0; i < 6; ++i) {
        const size_t e = 6u * static_cast<size_t>(i);
        if (e + 6 > body.size())
            break;
        const int off = word(body, e);
        if (off == 0)
            break;
        Track t;
        t.channel = word(body, e + 2);
        t.volume = static_cast<int16_t>(word(body, e + 4));
        size_t p = static_cast<size_t>(off);
        bool ended = false;
        while (p < body.size()) {
            if (body[p] == 2) {
                ended = true;
                break;
            }
            int n = 0;
            while (p < body.size() && body[p] != 1) {
                EXPECT_GE(body[p], 11) << name << " track " << i << " at " << p;
                EXPECT_LE(body[p], 127) << name;
                ++n;
                ++p;
            }
            if (p + 1 >= body.size())
                break;
            const int d = body[p + 1];
            EXPECT_GE(d, 1) << name;
            EXPECT_LE(d, 127) << name;
            t.ticks += d;
            t.max_voices = std::max(t.max_voices, n);
            p += 2;
        }
        EXPECT_TRUE(ended) << name << " track " << i << " has no end";
        out.push_back(t);
    }
    return out;
}

constexpr double kTickSeconds = 65536.0 / 1193182.0;

struct SongCase {
    const char* file;
    int min_tracks, max_tracks;
    double min_seconds, max_seconds;
};

TEST(BundledSongs, LayoutTracksAndLength)
{
    const SongCase cases[] = {
        {"title.syp", 3, 6, 60, 120},  {"demo.syp", 3, 6, 20, 120},     {"waltz.syp", 3, 6, 20, 120},
        {"boogie.syp", 3, 6, 20, 120}, {"nocturne.syp", 3, 6, 20, 120},
    };
    for (const SongCase& c : cases) {
        const std::vector<uint8_t> file = read(c.file);
        ASSERT_GT(file.size(), 84u) << c.file;
        EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "LVS") << c.file;
        for (size_t i = 3; i < 84; ++i)
            EXPECT_EQ(file[i], 0) << c.file;
        const std::vector<uint8_t> body(file.begin() + 84, file.end());
        EXPECT_LE(body.size(), 60000u);
        const std::vector<Track> t = tracks_of(body, c.file);
        EXPECT_GE(static_cast<int>(t.size()), c.min_tracks) << c.file;
        EXPECT_LE(static_cast<int>(t.size()), c.max_tracks) << c.file;
        std::set<int> channels;
        long longest = 0;
        int voices = 0;
        for (const Track& k : t) {
            channels.insert(k.channel);
            longest = std::max(longest, k.ticks);
            voices += k.max_voices;
            // The driver takes a velocity's low seven bits: above 127 a
            // lower global volume would wrap and play loud again, so the
            // bundled songs keep to 1..127 and only ever grow softer.
            EXPECT_GE(k.volume, 1) << c.file;
            EXPECT_LE(k.volume, 127) << c.file;
        }
        EXPECT_EQ(channels.size(), t.size()) << c.file << ": every track its own instrument";
        // Never more notes at once than the chip has voices.
        EXPECT_LE(voices, 9) << c.file;
        const double seconds = static_cast<double>(longest) * kTickSeconds;
        EXPECT_GE(seconds, c.min_seconds) << c.file;
        EXPECT_LE(seconds, c.max_seconds) << c.file;
    }
}

TEST(ExampleScore, IsAScoreFileWithEverythingTheEditorCanWrite)
{
    const std::vector<uint8_t> f = read("example.lvx");
    ASSERT_GT(f.size(), 256u + 36u + 1u);
    // The key table: every octave of a class alike, sharps and flats only.
    int marked = 0;
    for (int p = 0; p < 128; ++p) {
        const int v = static_cast<int16_t>(word(f, 2u * static_cast<size_t>(p)));
        EXPECT_TRUE(v == 0 || v == 1 || v == -1) << p;
        if (p >= 12) {
            EXPECT_EQ(v, static_cast<int16_t>(word(f, 2u * static_cast<size_t>(p - 12)))) << p;
        }
        marked += v != 0;
    }
    EXPECT_GT(marked, 0) << "a key signature";
    // G major, as the editor keeps it: the sharp on F (every F, class 5),
    // nothing else; F sharp's own entries are 0, so the editor draws F sharp
    // without an accidental.
    for (int p = 0; p < 128; ++p)
        EXPECT_EQ(static_cast<int16_t>(word(f, 2u * static_cast<size_t>(p))), p % 12 == 5 ? 1 : 0) << "pitch " << p;
    // The track table as the editor keeps it.
    EXPECT_EQ(word(f, 256), 36);
    EXPECT_EQ(word(f, 258), 14);
    EXPECT_EQ(word(f, 260), 255);
    for (size_t i = 262; i < 292; ++i)
        EXPECT_EQ(f[i], 0);
    // The stream: chords, rests and marks through the end marker, which is
    // the file's last byte.
    int chords = 0, rests = 0, dotted = 0, bars = 0, opens = 0, closes = 0;
    const std::set<int> durations = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48};
    size_t p = 292;
    while (p < f.size() && f[p] != 2) {
        const uint8_t b = f[p];
        if (b == 4 || b == 5 || b == 6) {
            bars += b == 4;
            closes += b == 5;
            opens += b == 6;
            EXPECT_LE(closes, opens) << "a repeat ends after it starts";
            ++p;
            continue;
        }
        int n = 0;
        while (p < f.size() && f[p] != 1) {
            EXPECT_GE(f[p], 28) << p;
            EXPECT_LE(f[p], 93) << p;
            ++n;
            ++p;
        }
        ASSERT_LT(p + 1, f.size());
        const int d = f[p + 1];
        EXPECT_EQ(durations.count(d), 1u) << "duration " << d << " at " << p;
        dotted += d == 3 || d == 6 || d == 12 || d == 24 || d == 48;
        chords += n >= 2;
        rests += n == 0;
        p += 2;
    }
    EXPECT_EQ(p, f.size() - 1) << "the end marker closes the file";
    EXPECT_GT(chords, 0);
    EXPECT_GT(rests, 0);
    EXPECT_GT(dotted, 0);
    EXPECT_GT(bars, 0);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);
}

} // namespace
