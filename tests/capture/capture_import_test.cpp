// Captures in every format, made here from our own register writes, through
// the real lyrovane-import: the notes and the instrument come back; shipped
// songs exported as VGM (and turned into DRO) come back as their notes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "engine/song_body.h"
#include "music/capture/capture_import.h"
#include "music/capture/capture_read.h"
#include "tests/support/scratch_dir.h"

namespace lyrovane::capture {
namespace {

// About 18.2 ticks a second: the PC timer's input clock divided by 65536. Each format below turns
// ticks into its own clock with this.
constexpr double kTickHz = 1193182.0 / 65536.0;
const std::string kBin = LYROVANE_BIN_DIR;
const std::string kSrc = LYROVANE_SOURCE_DIR;

// One register write. The tick is a double because times read back from a capture can lie between
// two whole ticks.
struct Write {
    double tick; // engine ticks from the start
    uint8_t reg, value;
};

// A voice that is none of the built-in bank's: SBI order 20h, 23h, 40h, 43h,
// 60h, 63h, 80h, 83h, E0h, E3h, C0h.
const Voice kOwnVoice = {0x31, 0x02, 0x1A, 0x07, 0xF3, 0xC2, 0x54, 0x37, 0x01, 0x02, 0x0C};

// Ordered by onset, then pitch, then length, so two sorted note lists compare equal whichever
// track or channel each note came from.
struct Note {
    int onset, pitch, length;
    bool operator<(const Note& o) const
    {
        return std::tie(onset, pitch, length) < std::tie(o.onset, o.pitch, o.length);
    }
    bool operator==(const Note& o) const { return onset == o.onset && pitch == o.pitch && length == o.length; }
};

// Takes the lowest block whose F-number fits in 10 bits, which gives the finest pitch steps. With
// the OPL's usual rate of 49716 Hz, pitch 60 (261.63 Hz) gives 1380 in block 2, too large, and 690
// in block 3, which is returned. The pitch must be low enough to fit by block 7.
void fnum_for(int pitch, unsigned& fnum, unsigned& block)
{
    const double hz = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
    for (block = 0; block < 8; ++block) {
        fnum = unsigned(std::lround(hz * double(1u << (20 - block)) / kOplRate));
        if (fnum < 1024)
            return;
    }
}

// The writes of a short piece: the voice on channels 0 and 1, three notes on
// known ticks, and a key-on on a channel with F-number 0 that no player hears.
std::vector<Write> own_piece(std::vector<Note>& notes)
{
    std::vector<Write> w;
    // Waveform select has to be on, or an OPL2 ignores the voice's E0h and E3h bytes, which are
    // not zero here.
    w.push_back({0, 0x01, 0x20});
    for (int ch = 0; ch < 2; ++ch) {
        // The carrier lies three operator registers above its modulator. This simple offset from
        // the channel number holds for channels 0 to 2 only.
        const uint8_t m = uint8_t(ch), c = uint8_t(ch + 3);
        const uint8_t regs[11] = {uint8_t(0x20 + m), uint8_t(0x20 + c), uint8_t(0x40 + m), uint8_t(0x40 + c),
                                  uint8_t(0x60 + m), uint8_t(0x60 + c), uint8_t(0x80 + m), uint8_t(0x80 + c),
                                  uint8_t(0xE0 + m), uint8_t(0xE0 + c), uint8_t(0xC0 + ch)};
        for (int i = 0; i < 11; ++i)
            w.push_back({0, regs[i], kOwnVoice[size_t(i)]});
    }
    // Onset, pitch, length. The first two sound together and so need two channels; the third can
    // use channel 0 again because the first ends at tick 10. The list is not in sorted order, so
    // callers sort it before comparing.
    notes = {{2, 60, 8}, {2, 55, 8}, {12, 64, 4}};
    const int channel[3] = {0, 1, 0};
    for (size_t i = 0; i < notes.size(); ++i) {
        unsigned f = 0, b = 0;
        fnum_for(notes[i].pitch, f, b);
        const uint8_t ch = uint8_t(channel[i]);
        w.push_back({double(notes[i].onset), uint8_t(0xA0 + ch), uint8_t(f)});
        // Key-on bit, block, then the top two bits of the F-number. F-number 690 (2B2h) in block 3
        // gives B2h in the A0h register and 2Eh here; the key-off below writes 0Eh, which keeps
        // the pitch while the note releases.
        w.push_back({double(notes[i].onset), uint8_t(0xB0 + ch), uint8_t(0x20 | b << 2 | f >> 8)});
        w.push_back({double(notes[i].onset + notes[i].length), uint8_t(0xB0 + ch), uint8_t(b << 2 | f >> 8)});
    }
    w.push_back({14, 0xB2, 0x20});
    w.push_back({16, 0xB2, 0x00});
    // The sort must be stable: at one tick the voice and the low F-number byte have to stay ahead
    // of the key-on that uses them.
    std::stable_sort(w.begin(), w.end(), [](const Write& a, const Write& b) { return a.tick < b.tick; });
    // Already the latest write, so it may follow the sort. It stretches the capture to tick 20,
    // past the last key-off.
    w.push_back({20, 0xBD, 0x00});
    return w;
}

void put16(std::vector<uint8_t>& o, unsigned v)
{
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v)
{
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}
// Overwrites four bytes already in the vector, low byte first; at + 4 must not pass its end.
void set32(std::vector<uint8_t>& o, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        o[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Times in the format's own clock, each rounded from the start.
std::vector<uint8_t> make_vgm(const std::vector<Write>& w)
{
    std::vector<uint8_t> o(0x80, 0);
    std::memcpy(o.data(), "Vgm ", 4);
    set32(o, 8, 0x151);
    // This offset counts from its own place in the header, so 4Ch here means the data starts at
    // 80h.
    set32(o, 0x34, 0x80 - 0x34);
    set32(o, 0x50, 3579545);
    uint64_t now = 0;
    for (const Write& x : w) {
        // Rounding the absolute time keeps errors from adding up over many short waits. Tick 2 is
        // 4844.4 samples, so the first wait is 4844, written as 61 EC 12.
        const uint64_t at = uint64_t(std::llround(x.tick * 44100 / kTickHz));
        // One wait command holds 16 bits, so a gap over 65535 samples (about 27 ticks) becomes
        // several. The step repeats the amount just written, since now has not moved yet.
        for (; now < at; now += std::min<uint64_t>(at - now, 65535)) {
            o.push_back(0x61);
            put16(o, unsigned(std::min<uint64_t>(at - now, 65535)));
        }
        o.insert(o.end(), {0x5A, x.reg, x.value});
    }
    o.push_back(0x66);
    // Filled in last because it needs the final size, end mark included; it too counts from its
    // own position, 4.
    set32(o, 4, uint32_t(o.size() - 4));
    return o;
}

std::vector<uint8_t> make_dro1(const std::vector<Write>& w)
{
    std::vector<uint8_t> d;
    uint64_t now = 0;
    for (const Write& x : w) {
        const uint64_t at = uint64_t(std::llround(x.tick * 1000 / kTickHz));
        while (now < at) {
            // The delay is stored less one, so 65536 ms still fits in 16 bits. Tick 2 is 110 ms
            // and is written as 01 6D 00.
            const uint64_t n = std::min<uint64_t>(at - now, 65536);
            d.push_back(0x01);
            put16(d, unsigned(n - 1));
            now += n;
        }
        // Bytes 0 to 4 are command codes in this format, so a register with such a number needs
        // the escape 04 in front. The waveform select write becomes 04 01 20.
        if (x.reg <= 4)
            d.push_back(0x04);
        d.insert(d.end(), {x.reg, x.value});
    }
    std::vector<uint8_t> o = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    put16(o, 0);
    put16(o, 1);
    put32(o, uint32_t(now));
    put32(o, uint32_t(d.size()));
    put32(o, 0); // OPL2
    o.insert(o.end(), d.begin(), d.end());
    return o;
}

std::vector<uint8_t> make_dro2(const std::vector<Write>& w)
{
    std::vector<uint8_t> map, d;
    uint64_t now = 0;
    for (const Write& x : w) {
        const uint64_t at = uint64_t(std::llround(x.tick * 1000 / kTickHz));
        // Long delays count blocks of 256 ms, at most 256 of them, and the rest below 256 goes
        // into a short delay; both are stored less one. A wait of 300 ms becomes FF 00, FE 2B. The
        // subtraction is unsigned, so the writes must come in time order.
        while (at - now >= 256) {
            const uint64_t k = std::min<uint64_t>((at - now) / 256, 256);
            d.insert(d.end(), {0xFF, uint8_t(k - 1)});
            now += k * 256;
        }
        if (at > now) {
            d.insert(d.end(), {0xFE, uint8_t(at - now - 1)});
            now = at;
        }
        // Data bytes name a register by its place in this map, which grows in order of first use.
        // Places must stay clear of the delay codes FEh and FFh.
        auto it = std::find(map.begin(), map.end(), x.reg);
        if (it == map.end())
            it = map.insert(map.end(), x.reg);
        d.insert(d.end(), {uint8_t(it - map.begin()), x.value});
    }
    std::vector<uint8_t> o = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    put16(o, 2);
    put16(o, 0);
    // The length counts pairs, not bytes: a delay and a register write both take two.
    put32(o, uint32_t(d.size() / 2));
    put32(o, uint32_t(now));
    o.insert(o.end(), {0, 0, 0, 0xFE, 0xFF, uint8_t(map.size())});
    o.insert(o.end(), map.begin(), map.end());
    o.insert(o.end(), d.begin(), d.end());
    return o;
}

// IMF: each record waits after its write.
std::vector<uint8_t> make_imf(const std::vector<Write>& w, bool type1, double rate)
{
    std::vector<uint8_t> d;
    uint64_t now = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        // The last record has no write after it, so it gets a wait of four ticks.
        const double next = i + 1 < w.size() ? w[i + 1].tick : w[i].tick + 4;
        // Differences of rounded absolute times, so the total does not drift. At 560 Hz tick 10 is
        // 308 and tick 12 is 369, so the wait between them is 61.
        const uint64_t at = uint64_t(std::llround(next * rate / kTickHz));
        d.insert(d.end(), {w[i].reg, w[i].value});
        put16(d, unsigned(at - now));
        now = at;
    }
    if (!type1) {
        // Type 0 has no length word. An empty record in front makes the first word zero, which a
        // reader cannot take for a type 1 length.
        d.insert(d.begin(), 4, 0);
        return d;
    }
    std::vector<uint8_t> o;
    put16(o, unsigned(d.size()));
    o.insert(o.end(), d.begin(), d.end());
    return o;
}

// One scratch directory a test.
using Dir = test::ScratchDir;

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a program started next reads it.
void save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

std::vector<uint8_t> load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The command's exit status, or -1 if the shell did not exit normally, which no caller's expected
// 0 can match.
int run(const std::string& cmd)
{
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Every note of a song file: onset and length in ticks, pitch.
std::vector<Note> song_notes(const std::string& path)
{
    const std::vector<uint8_t> f = load(path);
    std::vector<Note> out;
    if (f.size() <= kSongHeaderSize)
        return out;
    const SongBody b{f.data() + kSongHeaderSize, uint32_t(f.size() - kSongHeaderSize)};
    // The track table ends at its first zero offset, or after kMaxTracks entries.
    for (int t = 0; t < kMaxTracks && track_entry(b, t).offset; ++t) {
        uint32_t p = track_entry(b, t).offset;
        int now = 0;
        while (b.at(p) != STREAM_END) {
            std::vector<int> pitches;
            // A chord is its pitches (bytes 11 to 127), CHORD_END, then a duration byte. With no
            // pitches it is a rest and only moves the time on. Any other byte ends the reading of
            // this track, but the notes found so far and the other tracks still count.
            while (b.at(p) > 10 && b.at(p) < 128)
                pitches.push_back(b.at(p++));
            if (b.at(p) != CHORD_END)
                break;
            const int d = chord_ticks(b.at(p + 1));
            p += 2;
            for (int pitch : pitches)
                out.push_back({now, pitch, d});
            now += d;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the eleven voice bytes, which follow the 4-byte mark and the 32-byte name. The error
// text is shorter than a voice, so it can never compare equal to one.
std::string sbi_voice(const std::string& path)
{
    const std::vector<uint8_t> f = load(path);
    if (f.size() != 52 || std::memcmp(f.data(), "SBI\x1A", 4) != 0)
        return "no SBI";
    return std::string(f.begin() + 36, f.begin() + 47);
}

struct FormatCase {
    const char* name;
    std::vector<uint8_t> (*make)(const std::vector<Write>&);
    const char* options;
};

// An IMF file does not carry its rate. 560 Hz is the rate these cases expect the importer to use
// when no option names one.
std::vector<uint8_t> imf0(const std::vector<Write>& w)
{
    return make_imf(w, false, 560);
}
std::vector<uint8_t> imf1(const std::vector<Write>& w)
{
    return make_imf(w, true, 560);
}
std::vector<uint8_t> imf1_700(const std::vector<Write>& w)
{
    return make_imf(w, true, 700);
}

class OwnCapture : public ::testing::TestWithParam<FormatCase> {};

// Named .mid on purpose: the content decides.
TEST_P(OwnCapture, ImportsToItsNotesAndItsInstrument)
{
    const FormatCase& fc = GetParam();
    Dir dir;
    std::vector<Note> expect;
    save(dir / "piece.mid", fc.make(own_piece(expect)));
    // The player sounds a song's tick 0 one tick after it starts.
    for (Note& n : expect)
        --n.onset;
    std::sort(expect.begin(), expect.end());
    // The / binds tighter than the +, so each path is built before it joins the command line. The
    // report goes to stderr and is kept for the checks below.
    ASSERT_EQ(run(kBin + "/lyrovane-import " + dir / "piece.mid" + " -o " + dir / "song.syp" + " " + fc.options
                  + " --report 2>" + dir / "report"),
              0)
        << fc.name << ": "
        << std::string(reinterpret_cast<const char*>(load(dir / "report").data()), load(dir / "report").size());
    EXPECT_EQ(song_notes(dir / "song.syp"), expect) << fc.name;
    EXPECT_EQ(sbi_voice(dir / "song-01.sbi"), std::string(kOwnVoice.begin(), kOwnVoice.end())) << fc.name;
    const std::vector<uint8_t> bank = load(dir / "lyrovane.bank");
    // Bank entries count from 0 while SBI file names count from 01.
    EXPECT_NE(std::string(bank.begin(), bank.end()).find("0  song-01.sbi"), std::string::npos) << fc.name;
    struct stat st;
    EXPECT_NE(stat((dir / "song-02.sbi").c_str(), &st), 0) << fc.name << ": one voice, one SBI";
    const std::vector<uint8_t> rep = load(dir / "report");
    EXPECT_NE(std::string(rep.begin(), rep.end()).find("1 key-ons without a pitch"), std::string::npos) << fc.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, OwnCapture,
                         ::testing::Values(FormatCase{"VGM", make_vgm, ""}, FormatCase{"DRO 1", make_dro1, ""},
                                           FormatCase{"DRO 2", make_dro2, ""}, FormatCase{"IMF 0", imf0, ""},
                                           FormatCase{"IMF 1", imf1, ""},
                                           FormatCase{"IMF 1 at 700 Hz", imf1_700, "--imf-rate 700"}));

// Seventeen voices: the sixteen used most make the bank; the seventeenth,
// one attack step from the sixth, plays as the sixth and the report says so.
TEST(CaptureBank, SeventeenthVoicePlaysOnTheNearest)
{
    std::vector<Write> w;
    double t = 1;
    // Loads the whole voice on channel 0, then plays it for one tick at F-number 158h in block 4,
    // about middle C. Each call moves t on by two ticks, so notes never overlap.
    auto note = [&](const Voice& v) {
        const uint8_t regs[11] = {0x20, 0x23, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83, 0xE0, 0xE3, 0xC0};
        for (int i = 0; i < 11; ++i)
            w.push_back({t, regs[i], v[size_t(i)]});
        w.push_back({t, 0xA0, 0x58});
        w.push_back({t, 0xB0, 0x31});
        w.push_back({t + 1, 0xB0, 0x11});
        t += 2;
    };
    auto voice = [](int i) {
        Voice v = kOwnVoice;
        v[0] = uint8_t(0x20 | i); // the modulator's multiplier
        return v;
    };
    // Twice each, so that every one of these outranks the seventeenth voice, which plays once.
    for (int i = 0; i < 16; ++i) {
        note(voice(i));
        note(voice(i));
    }
    Voice near = voice(5);
    // Attack goes from 15 to 14 and decay stays at 3. Every other voice differs in its multiplier
    // too, so voice 5 is clearly the nearest.
    near[4] = 0xE3;
    note(near);
    Dir dir;
    save(dir / "many.vgm", make_vgm(w));
    ASSERT_EQ(
        run(kBin + "/lyrovane-import " + dir / "many.vgm" + " -o " + dir / "many.syp --report 2>" + dir / "report"), 0);
    const std::vector<uint8_t> rep = load(dir / "report"), bank = load(dir / "lyrovane.bank");
    const std::string report(rep.begin(), rep.end()), bank_text(bank.begin(), bank.end());
    EXPECT_NE(report.find("SBI 17 (1 notes) is not in the bank: it plays as instrument 5, the nearest"),
              std::string::npos)
        << report;
    // A voice left out of the bank still gets its own SBI file.
    EXPECT_EQ(sbi_voice(dir / "many-17.sbi"), std::string(near.begin(), near.end()));
    const Voice sixth = voice(5);
    EXPECT_EQ(sbi_voice(dir / "many-06.sbi"), std::string(sixth.begin(), sixth.end()));
    EXPECT_NE(bank_text.find("15 many-16.sbi"), std::string::npos) << bank_text;
    EXPECT_EQ(bank_text.find("many-17.sbi"), std::string::npos) << bank_text;
}

// The writes of a VGM file, with their times turned to engine ticks.
struct Collect : WriteSink {
    uint32_t rate = 1;
    std::vector<Write> writes;
    void begin(const CaptureInfo& info) override { rate = info.rate; }
    void write(uint64_t time, uint16_t reg, uint8_t value) override
    {
        // Times go back to ticks because the DRO makers take them so. Only the low byte of the
        // register is kept.
        writes.push_back({double(time) * kTickHz / rate, uint8_t(reg), value});
    }
};

// Share of a's notes that b has on the same pitch within slack ticks.
double matched(const std::vector<Note>& a, std::vector<Note> b, int slack)
{
    size_t hit = 0;
    for (const Note& n : a) {
        auto it = std::find_if(b.begin(), b.end(), [&](const Note& m) {
            return m.pitch == n.pitch && std::abs(m.onset - n.onset) <= slack;
        });
        if (it != b.end()) {
            ++hit;
            // A matched note is taken out of the copy, so one note in b cannot stand for two in a.
            b.erase(it);
        }
    }
    return a.empty() ? 0 : double(hit) / double(a.size());
}

class ShippedSong : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedSong, ComesBackFromVgmAndDro)
{
    Dir dir;
    const std::string song = kSrc + "/assets/" + GetParam();
    ASSERT_EQ(
        run(kBin + "/lyrovane-render " + song + " -o " + dir / "a.wav" + " --vgm " + dir / "a.vgm" + " 2>/dev/null"),
        0);
    const std::vector<Note> original = song_notes(song);
    ASSERT_FALSE(original.empty());

    const std::vector<uint8_t> vgm = load(dir / "a.vgm");
    Collect c;
    CaptureInfo info;
    std::string error;
    ASSERT_TRUE(read_capture(vgm.data(), vgm.size(), 0, c, info, error)) << error;
    save(dir / "a.dro", make_dro2(c.writes));
    save(dir / "a1.dro", make_dro1(c.writes));
    for (const char* capture : {"a.vgm", "a.dro", "a1.dro"}) {
        // The importer writes the bank and SBI files beside the song, so each capture needs a
        // directory of its own or it would overwrite the last one's.
        const std::string sub = dir / (std::string(capture) + ".d");
        mkdir(sub.c_str(), 0700);
        ASSERT_EQ(run(kBin + "/lyrovane-import " + dir / capture + " -o " + sub + "/b.syp 2>/dev/null"), 0) << capture;
        const std::vector<Note> back = song_notes(sub + "/b.syp");
        // This direction finds notes that were lost, the next one notes that were added. Up to one
        // in twenty may miss.
        EXPECT_GE(matched(original, back, 1), 0.95) << GetParam() << " from " << capture;
        EXPECT_GE(matched(back, original, 1), 0.95) << GetParam() << " from " << capture;
        // On the very tick: the song's first chord sounds a tick after its start.
        EXPECT_GE(matched(original, back, 0), 0.95) << GetParam() << " from " << capture;
        // The bank comes back as the voices the song used: its voices sound
        // at the key-ons of a render of the imported song with that bank.
        ASSERT_EQ(run(kBin + "/lyrovane-render " + sub + "/b.syp -o " + sub + "/b.wav --bank " + sub
                      + "/lyrovane.bank --vgm " + sub + "/b.vgm 2>/dev/null"),
                  0);
        auto voices_of = [](const std::string& path) {
            const std::vector<uint8_t> v = load(path);
            NoteCollector n;
            CaptureInfo i;
            std::string e;
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
            // returns a vector.
            EXPECT_TRUE(read_capture(v.data(), v.size(), 0, n, i, e)) << e;
            std::vector<Voice> out = n.voices;
            // Sorted because the order in which the voices come up is not part of the comparison.
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(voices_of(sub + "/b.vgm"), voices_of(dir / "a.vgm")) << GetParam() << " from " << capture;
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, ShippedSong,
                         ::testing::Values("demo.syp", "boogie.syp", "waltz.syp", "nocturne.syp", "title.syp"));

} // namespace
} // namespace lyrovane::capture
