/*
 * Reads a MusicXML part into a score and, when the composer's line was spread over two staves,
 * folds it back into one stream. read_score converts the part once; with no voice asked for,
 * lower_staff_voice looks for a second voice on staff 2, that voice is converted by itself, and
 * join_staves merges the two streams by onset time. When the layout or the join does not fit, the
 * first conversion stands, so a failed join does not fail the read.
 */
#include "music/staff_join.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "editor/core/editor.h"

namespace lyrovane::music {

namespace {

constexpr size_t kStreamAt = kKeyFileSize + kStreamStart;

// The whole text must be a number from 1 to 1000; empty text, trailing characters or a value out
// of range give 0, which callers take as no voice.
int voice_number(const std::string& v)
{
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    return end != v.c_str() && !*end && n >= 1 && n <= 1000 ? int(n) : 0;
}

// n counts from 1. Gives -1 when there are fewer elements or parent is -1, so a failed lookup can
// be passed straight in.
int32_t nth(const XmlDoc& doc, int32_t parent, const char* name, int n)
{
    int32_t e = parent >= 0 ? doc.child(parent, name) : -1;
    for (int i = 1; i < n && e >= 0; ++i)
        e = doc.next_named(e);
    return e;
}

} // namespace

// The n-th score-part is taken to describe the n-th part, so this leans on the part-list being in
// the order of the parts.
bool composer_part(const XmlDoc& doc, int n)
{
    const int32_t list = doc.root() >= 0 ? doc.child(doc.root(), "part-list") : -1;
    const int32_t sp = nth(doc, list, "score-part", n);
    return sp >= 0 && doc.child_text(sp, "part-name") == "Composer";
}

std::vector<std::string> split_chord_orders(const XmlDoc& doc, int n)
{
    std::vector<std::string> out;
    const int32_t part = nth(doc, doc.root(), "part", n);
    if (part < 0)
        return out;
    for (int32_t m = doc.child(part, "measure"); m >= 0; m = doc.next_named(m))
        for (int32_t e = doc.child(m, "note"); e >= 0; e = doc.next_named(e)) {
            const std::string* id = doc.attr(e, "id");
            if (!id || id->compare(0, 5, "chord") != 0)
                continue;
            // An id "chord7-ulu" gives "ulu"; without a hyphen substr starts at the end and gives
            // an empty order, which is skipped.
            const std::string order = id->substr(id->find('-') == std::string::npos ? id->size() : id->find('-') + 1);
            if (!order.empty() && order.find_first_not_of("ul") == std::string::npos)
                out.push_back(order);
        }
    return out;
}

int lower_staff_voice(const XmlDoc& doc, int n)
{
    const int32_t part = nth(doc, doc.root(), "part", n);
    if (part < 0)
        return 0;
    std::string first, second;
    for (int32_t m = doc.child(part, "measure"); m >= 0; m = doc.next_named(m))
        for (int32_t e = doc.child(m, "note"); e >= 0; e = doc.next_named(e)) {
            // Absent, each is 1. (assign: GCC 12 at -O3 warns of a false overlap.)
            std::string v = doc.child_text(e, "voice"), staff = doc.child_text(e, "staff");
            if (v.empty())
                v.assign(1, '1');
            if (staff.empty())
                staff.assign(1, '1');
            // The voice of the part's first note is the upper one; the next different voice
            // becomes the lower.
            if (first.empty())
                first = v;
            if (v == first) {
                if (staff != "1")
                    return 0;
            } else if (second.empty() || v == second) {
                second = v;
                if (staff != "2")
                    return 0;
            } else {
                return 0; // a third voice
            }
        }
    // A part with a single voice leaves second empty, which reads as 0.
    return voice_number(second);
}

bool join_staves(std::vector<uint8_t>& upper, const std::vector<uint8_t>& lower, const std::vector<std::string>& orders,
                 int& chords, int& rests)
{
    // The lower staff's chords by onset.
    struct Chord {
        std::vector<uint8_t> pitches;
        uint32_t duration;
    };
    std::map<uint32_t, Chord> low;
    uint32_t t = 0;
    for (size_t p = kStreamAt; p < lower.size() && lower[p] != STREAM_END;) {
        // Bytes between chords that are no pitch take no time here and are dropped from the lower
        // stream.
        if (!is_pitch(lower[p]) && lower[p] != CHORD_END) {
            ++p;
            continue;
        }
        std::vector<uint8_t> pitches;
        for (; p < lower.size() && lower[p] != CHORD_END; ++p)
            if (is_pitch(lower[p]))
                pitches.push_back(lower[p]);
        if (p + 1 >= lower.size())
            return false;
        // A rest is a CHORD_END with no pitch before it: it moves the time on but needs no match
        // in the upper stream.
        if (!pitches.empty())
            low[t] = {pitches, lower[p + 1]};
        t += lower[p + 1];
        p += 2;
    }
    std::vector<uint8_t> out(upper.begin(), upper.begin() + long(std::min(upper.size(), kStreamAt)));
    chords = rests = 0;
    t = 0;
    size_t used = 0, split = 0;
    size_t p = kStreamAt;
    for (; p < upper.size() && upper[p] != STREAM_END;) {
        if (!is_pitch(upper[p]) && upper[p] != CHORD_END) {
            // Kept in place, as the joined stream replaces the upper one whole.
            out.push_back(upper[p++]);
            continue;
        }
        std::vector<uint8_t> chord;
        for (; p < upper.size() && upper[p] != CHORD_END; ++p)
            chord.push_back(upper[p]);
        bool any = false;
        for (uint8_t b : chord)
            any = any || is_pitch(b);
        if (p + 1 >= upper.size())
            return false;
        uint32_t d = upper[p + 1];
        p += 2;
        const auto it = low.find(t);
        if (it != low.end()) {
            // A rest the upper staff wrote in tied values (a low note of 5
            // 32nds over an eighth and a 32nd rest) is one chord again.
            if (!any) {
                // Adds up the rests that follow directly. They are taken just when the sum meets
                // the low chord's length: for a length of 5, rests of 4 and 1 become one, while 4
                // and 2 stay apart.
                uint32_t sum = d;
                size_t q = p;
                while (sum < it->second.duration && q + 1 < upper.size() && upper[q] == CHORD_END) {
                    sum += upper[q + 1];
                    q += 2;
                }
                if (sum == it->second.duration)
                    d = sum, p = q;
            }
            const std::vector<uint8_t>& lp = it->second.pitches;
            std::vector<uint8_t> up;
            for (uint8_t b : chord)
                if (is_pitch(b))
                    up.push_back(b);
            // An order is used up even when it does not fit, so later chords still get their own.
            const std::string order = !up.empty() && split < orders.size() ? orders[split++] : "";
            // Reordering is for a chord of pitches alone, as other bytes in it would be lost.
            // Order "ulu" with upper C, G and lower E gives C, E, G.
            if (!up.empty() && up.size() == chord.size() && order.size() == up.size() + lp.size()
                && size_t(std::count(order.begin(), order.end(), 'u')) == up.size()) {
                chord.clear();
                size_t a = 0, b = 0;
                for (char c : order)
                    chord.push_back(c == 'u' ? up[a++] : lp[b++]);
            } else {
                chord.insert(chord.end(), lp.begin(), lp.end());
            }
            any = true;
            ++used;
        }
        ++(any ? chords : rests);
        out.insert(out.end(), chord.begin(), chord.end());
        out.push_back(CHORD_END);
        out.push_back(uint8_t(d));
        t += d;
    }
    out.push_back(STREAM_END);
    // used falls short of low.size() when a lower chord began at a time no upper one did. upper is
    // replaced after this test, so a refusal leaves it whole.
    if (used != low.size() || out.size() - kKeyFileSize - 1 > kLastEnd)
        return false;
    upper = std::move(out);
    return true;
}

namespace {

// The composer's part, written one voice per staff (as --musicxml writes a
// chord across both staves), reads back as the one line it was, when no
// voice is asked for and every lower chord starts with an upper one.
void join_lower_staff(const XmlDoc& doc, const ScoreImportOptions& io, ScoreImportResult& r)
{
    const int lower = lower_staff_voice(doc, io.part);
    if (!lower || !r.cut.empty() || !composer_part(doc, io.part))
        return;
    // The same options but for the voice, so both streams are read alike.
    ScoreImportOptions lo = io;
    lo.voice = lower;
    ScoreImportResult lr;
    std::string error;
    int chords = 0, rests = 0;
    if (!musicxml_to_score(doc, lo, lr, error) || !lr.cut.empty()
        || !join_staves(r.lvx, lr.lvx, split_chord_orders(doc, io.part), chords, rests))
        return;
    // "part N voice V: C chords, R rests, ...; K notes of other voices left out"
    std::string& sum = r.summary;
    const size_t colon = sum.find(": "), counts = sum.find(" rests");
    if (colon == std::string::npos || counts == std::string::npos)
        return;
    std::string tail = sum.substr(counts);
    // The notes left out were those of the lower voice, now joined, so that clause goes.
    const size_t left = tail.find(" notes of other voices left out");
    if (left != std::string::npos) {
        const size_t from = tail.rfind("; ", left);
        tail.erase(from, left + std::strlen(" notes of other voices left out") - from);
    }
    std::string joined = sum.substr(0, colon);
    joined.append(" and voice ").append(std::to_string(lower)).append(" (the lower staff, joined): ");
    // tail begins at " rests", so the new count goes right before it: "part 1 voice 1 and voice 5
    // (the lower staff, joined): 40 chords, 3 rests".
    joined.append(std::to_string(chords)).append(" chords, ").append(std::to_string(rests)).append(tail);
    sum = joined;
}

} // namespace

bool read_score(const XmlDoc& doc, const ScoreImportOptions& io, ScoreImportResult& r, std::string& error)
{
    if (!musicxml_to_score(doc, io, r, error))
        return false;
    if (!io.voice)
        join_lower_staff(doc, io, r);
    return true;
}

} // namespace lyrovane::music
