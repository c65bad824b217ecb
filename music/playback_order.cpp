// Measures in the order they are played.
#include "music/playback_order.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

namespace lyrovane::music {

namespace {

constexpr int kMaxTimes = 64; // as a repeat's times are bounded where they are read

struct Span {
    int32_t first, last;
    std::vector<int> numbers;
    bool last_of_group; // no ending follows it at once
};

// Where the segnos or the codas stand, by label, for a jump to find its
// target at once however many there are.
class Targets {
public:
    Targets(const std::vector<MeasureMarks>& marks, int32_t n, bool coda)
    {
        for (int32_t j = 0; j < n; ++j) {
            const MeasureMarks& m = marks[size_t(j)];
            if (coda ? m.coda : m.segno) {
                all_.push_back(j);
                by_label_[coda ? m.coda_label : m.segno_label].push_back(j);
            }
        }
    }
    // The first of the label (a target without one matches any) after
    // measure after, else the first of it anywhere; -1 when none.
    int32_t find(const std::string& label, int32_t after) const
    {
        if (label.empty())
            return pick({&all_}, after);
        const auto named = by_label_.find(label), open = by_label_.find("");
        return pick(
            {named == by_label_.end() ? nullptr : &named->second, open == by_label_.end() ? nullptr : &open->second},
            after);
    }

private:
    std::vector<int32_t> all_;
    std::map<std::string, std::vector<int32_t>> by_label_;

    static int32_t pick(std::initializer_list<const std::vector<int32_t>*> lists, int32_t after)
    {
        int32_t later = -1, first = -1;
        for (const std::vector<int32_t>* v : lists) {
            if (!v || v->empty())
                continue;
            const auto it = std::upper_bound(v->begin(), v->end(), after);
            if (it != v->end() && (later < 0 || *it < later))
                later = *it;
            if (first < 0 || v->front() < first)
                first = v->front();
        }
        return later >= 0 ? later : first;
    }
};

class Walk {
public:
    explicit Walk(const std::vector<MeasureMarks>& marks);
    std::vector<int32_t> run();

private:
    const std::vector<MeasureMarks>& marks_;
    int32_t n_;
    std::vector<Span> spans_;
    std::vector<int32_t> span_at_, start_of_;
    std::vector<int> pass_, taken_;
    std::vector<int32_t> next_end_; // the backward repeat ahead in the same section, or -1
    std::vector<char> jump_done_, tocoda_done_;
    Targets segnos_, codas_;
    int32_t cur_start_ = 0;
    bool jumped_ = false;

    const MeasureMarks& at(int32_t i) const { return marks_[size_t(i)]; }
    int times(int32_t e) const;
    bool last_pass(int32_t i) const;
    int32_t enter(int32_t i, bool by_repeat);
};

Walk::Walk(const std::vector<MeasureMarks>& marks)
    : marks_(marks), n_(int32_t(std::min(marks.size(), kMaxPlayedMeasures))), span_at_(size_t(n_), -1),
      start_of_(size_t(n_), 0), pass_(size_t(n_), 1), taken_(size_t(n_), 0), jump_done_(size_t(n_), 0),
      tocoda_done_(size_t(n_), 0), segnos_(marks, n_, false), codas_(marks, n_, true)
{
    // An ending runs from its start to its stop, or up to the next ending's
    // start, or to the end.
    for (int32_t i = 0; i < n_; ++i) {
        if (at(i).ending.empty())
            continue;
        int32_t j = i;
        while (at(j).ending_end == EndingEnd::none && j + 1 < n_ && at(j + 1).ending.empty())
            ++j;
        span_at_[size_t(i)] = int32_t(spans_.size());
        spans_.push_back({i, j, at(i).ending, true});
        i = j;
    }
    for (size_t k = 0; k + 1 < spans_.size(); ++k)
        spans_[k].last_of_group = spans_[k + 1].first != spans_[k].last + 1;
    // A backward repeat goes back to the nearest forward repeat, else to the
    // first measure (an earlier backward repeat does not stop it).
    int32_t forward = 0;
    for (int32_t e = 0; e < n_; ++e) {
        if (at(e).forward)
            forward = e;
        start_of_[size_t(e)] = forward;
    }
    next_end_.assign(size_t(n_), -1);
    for (int32_t i = n_ - 1; i >= 0; --i) {
        if (at(i).backward)
            next_end_[size_t(i)] = i;
        else if (i + 1 < n_ && !at(i + 1).forward)
            next_end_[size_t(i)] = next_end_[size_t(i) + 1];
    }
}

int Walk::times(int32_t e) const
{
    return std::clamp(at(e).backward, 1, kMaxTimes);
}

// Whether the repeat that measure i stands in (if any) is on its last pass.
bool Walk::last_pass(int32_t i) const
{
    const int32_t e = next_end_[size_t(i)];
    return jumped_ || e < 0 || taken_[size_t(e)] + 1 >= times(e);
}

// Arrives at measure i; the measure played there (endings not played on
// this pass are stepped over), n_ past the end.
int32_t Walk::enter(int32_t i, bool by_repeat)
{
    while (i < n_) {
        // A pass is counted from where the repeat goes back to.
        if (by_repeat || at(i).forward || i == 0)
            cur_start_ = i;
        by_repeat = false;
        const int32_t k = span_at_[size_t(i)];
        if (k < 0)
            return i;
        const Span& sp = spans_[size_t(k)];
        const int pass = pass_[size_t(cur_start_)];
        if (jumped_ ? sp.last_of_group : std::find(sp.numbers.begin(), sp.numbers.end(), pass) != sp.numbers.end())
            return i;
        i = sp.last + 1;
    }
    return n_;
}

std::vector<int32_t> Walk::run()
{
    std::vector<int32_t> out;
    int32_t i = enter(0, false);
    while (i < n_ && out.size() < kMaxPlayedMeasures) {
        out.push_back(i);
        const MeasureMarks& m = at(i);
        if (m.backward && !jumped_) {
            const int32_t s = start_of_[size_t(i)];
            if (taken_[size_t(i)] + 1 < times(i)) {
                ++taken_[size_t(i)];
                ++pass_[size_t(s)];
                i = enter(s, true);
                continue;
            }
        }
        if (jumped_ && m.fine)
            break;
        if (jumped_ && m.tocoda && !tocoda_done_[size_t(i)]) {
            const int32_t to = codas_.find(m.tocoda_label, i);
            tocoda_done_[size_t(i)] = 1; // a sign without its coda stays one
            if (to >= 0) {
                i = enter(to, false);
                continue;
            }
        }
        if ((m.dacapo || m.dalsegno) && !jump_done_[size_t(i)] && last_pass(i)) {
            int32_t to = m.dalsegno ? segnos_.find(m.dalsegno_label, -1) : -1;
            if (to < 0 && m.dacapo)
                to = 0;
            jump_done_[size_t(i)] = 1; // a D.S. without its segno stays none
            if (to >= 0) {
                jumped_ = true;
                i = enter(to, false);
                continue;
            }
        }
        i = enter(i + 1, false);
    }
    return out;
}

std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The ending numbers of number="1, 2" (or "1 2", "1,2"), each 1..63.
std::vector<int> ending_numbers(const std::string& text)
{
    std::vector<int> out;
    const char* p = text.c_str();
    while (*p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        p = end;
        if (v >= 1 && v < kMaxTimes && std::find(out.begin(), out.end(), int(v)) == out.end())
            out.push_back(int(v));
    }
    if (out.empty())
        out.push_back(1);
    return out;
}

void read_barline(const XmlDoc& doc, int32_t e, MeasureMarks& mk)
{
    const int32_t rep = doc.child(e, "repeat");
    if (rep >= 0) {
        const std::string* dir = doc.attr(rep, "direction");
        if (dir && *dir == "forward") {
            mk.forward = true;
        } else if (dir && *dir == "backward") {
            const std::string* times = doc.attr(rep, "times");
            char* end = nullptr;
            double t = times ? std::strtod(times->c_str(), &end) : 2;
            if (times && (end == times->c_str() || *end || !std::isfinite(t) || t < 1))
                t = 2;
            mk.backward = int(std::min(t, double(kMaxTimes)));
        }
    }
    const int32_t end = doc.child(e, "ending");
    if (end < 0)
        return;
    const std::string* type = doc.attr(end, "type");
    const std::string* number = doc.attr(end, "number");
    if (type && *type == "start")
        mk.ending = ending_numbers(number ? *number : "");
    else if (type && *type == "stop")
        mk.ending_end = EndingEnd::stop;
    else if (type && *type == "discontinue")
        mk.ending_end = EndingEnd::discontinue;
}

// Words that are a jump or its target by themselves ("D.S. al Coda", "To
// Coda", "Fine"), read without case, spaces or dots; other text is not.
void read_words(const std::string& text, MeasureMarks& mk)
{
    std::string w;
    for (char c : text)
        if (c != ' ' && c != '.' && c != '\t' && c != '\n' && c != '\r')
            w += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* tail : {"", "alfine", "alcoda"}) {
        if (w == std::string("dc") + tail || w == std::string("dacapo") + tail)
            mk.dacapo = true;
        if (w == std::string("ds") + tail || w == std::string("dalsegno") + tail)
            mk.dalsegno = true;
    }
    if (w == "fine")
        mk.fine = true;
    if (w == "tocoda")
        mk.tocoda = true;
    if (w == "segno")
        mk.segno = true;
    if (w == "coda")
        mk.coda = true;
}

void read_sound(const XmlDoc& doc, int32_t s, MeasureMarks& mk)
{
    auto set = [&](const char* name, bool& flag, std::string* label) {
        const std::string* v = doc.attr(s, name);
        if (!v)
            return;
        flag = true;
        if (label)
            *label = trimmed(*v);
    };
    set("segno", mk.segno, &mk.segno_label);
    set("coda", mk.coda, &mk.coda_label);
    set("tocoda", mk.tocoda, &mk.tocoda_label);
    set("dalsegno", mk.dalsegno, &mk.dalsegno_label);
    set("fine", mk.fine, nullptr);
    const std::string* dc = doc.attr(s, "dacapo");
    if (dc && trimmed(*dc) == "yes")
        mk.dacapo = true;
}

void read_direction(const XmlDoc& doc, int32_t d, MeasureMarks& mk)
{
    MeasureMarks here;
    bool coda_sign = false;
    for (int32_t t = doc.child(d, "direction-type"); t >= 0; t = doc.next_named(t)) {
        if (doc.child(t, "segno") >= 0)
            here.segno = true;
        if (doc.child(t, "coda") >= 0)
            coda_sign = true;
        for (int32_t w = doc.child(t, "words"); w >= 0; w = doc.next_named(w))
            read_words(doc.node(w).text, here);
    }
    const int32_t s = doc.child(d, "sound");
    if (s >= 0)
        read_sound(doc, s, here);
    // A coda sign beside "To Coda" is where the jump is taken, not its target.
    if (coda_sign && !here.tocoda)
        here.coda = true;
    mk.segno = mk.segno || here.segno;
    mk.coda = mk.coda || here.coda;
    mk.tocoda = mk.tocoda || here.tocoda;
    mk.dacapo = mk.dacapo || here.dacapo;
    mk.dalsegno = mk.dalsegno || here.dalsegno;
    mk.fine = mk.fine || here.fine;
    for (auto [from, to] : {std::pair{&here.segno_label, &mk.segno_label},
                            {&here.coda_label, &mk.coda_label},
                            {&here.tocoda_label, &mk.tocoda_label},
                            {&here.dalsegno_label, &mk.dalsegno_label}})
        if (to->empty())
            *to = *from;
}

} // namespace

std::vector<int32_t> playback_order(const std::vector<MeasureMarks>& marks)
{
    return Walk(marks).run();
}

MeasureMarks read_measure_marks(const XmlDoc& doc, int32_t measure)
{
    MeasureMarks mk;
    for (int32_t e = doc.child(measure, nullptr); e >= 0; e = doc.node(e).next_sibling) {
        const std::string& name = doc.node(e).name;
        if (name == "barline")
            read_barline(doc, e, mk);
        else if (name == "direction")
            read_direction(doc, e, mk);
        else if (name == "sound")
            read_sound(doc, e, mk);
    }
    return mk;
}

bool has_order_marks(const MeasureMarks& m)
{
    return m.forward || m.backward || !m.ending.empty() || m.ending_end != EndingEnd::none || m.segno || m.coda
        || m.tocoda || m.dacapo || m.dalsegno || m.fine;
}

} // namespace lyrovane::music
