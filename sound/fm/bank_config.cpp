/*
 * Builds the 16 FM voices a program plays, starting from the built-in ones and replacing those
 * that a bank file supplies. The file is either an IBK, whose first 16 records become the
 * instruments, or a text description whose lines each point at a voice file or a built-in voice.
 * Bad lines and records become messages in the LoadedBank, and the instrument concerned stays as
 * it was. load_program_bank chooses the file and goes back to a fresh built-in bank when one it
 * found itself cannot be taken. Describing and dumping then work from the finished LoadedBank
 * alone.
 */
#include "sound/fm/bank_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "files/atomic_file.h"
#include "files/user_dirs.h"

namespace lyrovane {

namespace {

// Eight characters at most, for the IBK's names.
const char* const kBuiltinShortName[kFmBankSize] = {
    "piano",    "epiano",  "organ",   "strings", "brass",   "flute", "clarinet", "bass",
    "nylongtr", "marimba", "glocken", "synlead", "warmpad", "harp",  "vibes",    "pizz",
};

constexpr size_t kMaxShownName = 120;

bool blank(char c)
{
    return c == ' ' || c == '\t';
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// A name from a file or a line, safe to print: no control bytes, bounded.
std::string shown(const std::string& s)
{
    std::string out;
    for (const char c : s) {
        // The limit is tested before a character is added, so a name of exactly 120 bytes stays
        // whole and a longer one becomes 120 bytes and three dots.
        if (out.size() >= kMaxShownName) {
            out += "...";
            break;
        }
        // Without the cast, bytes from 80h up would be negative where char is signed and would
        // turn into question marks.
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

// Decimal digits only; -1 when s is not such a number. Past 9999 it stays
// 9999, out of every range here.
int small_number(const std::string& s)
{
    if (s.empty())
        return -1;
    int v = 0;
    for (const char c : s) {
        if (!digit(c))
            return -1;
        // Clamping at each step keeps the sum from overflowing: v is at most 9999, so the next
        // value is at most 99999 before the clamp. The loop still runs to the end, so a late
        // non-digit gives -1.
        v = std::min(9999, v * 10 + (c - '0'));
    }
    return v;
}

void add_message(LoadedBank& bank, std::string m)
{
    // Past the limit a message is only counted; parse_bank_description turns the count into one
    // closing line.
    if (bank.messages.size() < kMaxBankMessages)
        bank.messages.push_back(std::move(m));
    else
        ++bank.unshown;
}

// Gives a slot a built-in voice, which need not be the one of the same number. The bank keeps its
// own copy of the name text, so the pointer in the copied voice is cleared. builtin[slot]
// remembers the source for replaced(), ibk_name() and describe_bank().
void set_builtin(LoadedBank& bank, int slot, int voice)
{
    bank.voice[slot] = kFmBank[voice];
    bank.voice[slot].name = nullptr;
    std::snprintf(bank.name[slot], sizeof bank.name[slot], "%s", kFmBank[voice].name);
    bank.builtin[slot] = voice;
    bank.from[slot].clear();
}

// Gives a slot a voice read from a file; builtin becomes -1 and from says where it came from. The
// copy takes the whole name array, so v.name must be at least that large, and the zero written
// afterwards ends a name that fills its field.
void set_from_file(LoadedBank& bank, int slot, const FileVoice& v, const std::string& from)
{
    bank.voice[slot] = v.ins;
    bank.voice[slot].name = nullptr;
    std::memcpy(bank.name[slot], v.name, sizeof bank.name[slot]);
    bank.name[slot][kSbiNameSize] = 0;
    bank.builtin[slot] = -1;
    bank.from[slot] = from;
}

// "a/b.bank" gives "a", "/b.bank" gives "/", and a bare "b.bank" gives an empty string, which
// join() takes as the current directory.
std::string dir_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name)
{
    if (name.empty() || name[0] == '/' || dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// One instrument file named on a line: an SBI, or record `index` of an IBK.
// Empty on success, else the reason.
std::string take_voice_file(const std::string& file, int index, const std::string& dir, const BankReader& reader,
                            FileVoice& v)
{
    // The buffer has the size of an IBK, the larger of the two kinds, so a longer file comes back
    // as too_large instead of being cut.
    std::vector<uint8_t> bytes(kIbkSize);
    uint8_t* buf = bytes.data();
    size_t got = 0;
    const std::string path = resolve_dos_path(join(dir, file));
    const ReadStatus st = reader(path, buf, bytes.size(), got);
    const std::string name = shown(file);
    if (st == ReadStatus::too_large)
        return name + ": too long for an SBI or IBK file (" + std::to_string(got) + " bytes)";
    if (st != ReadStatus::ok)
        return name + ": " + read_status_text(st);
    std::string why;
    // The content decides the kind, not the file's extension: an IBK needs an index and an SBI
    // must not have one. An index of -1 means the line gave none.
    if (has_ibk_magic(buf, got)) {
        if (index < 0)
            return name + " is a bank of 128 instruments: name one as " + name + ":INDEX";
        IbkBank ibk;
        if (!read_ibk(buf, got, ibk, why) || !ibk_voice(ibk, index, v, why))
            return name + ": " + why;
        return {};
    }
    if (index >= 0) {
        if (has_sbi_magic(buf, got))
            return name + " is one instrument (SBI): name it without :" + std::to_string(index);
        return name + ": not an IBK file (it does not start with \"IBK\" and 1Ah)";
    }
    if (!read_sbi(buf, got, v, why))
        return name + ": " + why;
    return {};
}

// The kinds of voice a line may name.
const char kLineForms[] = "expected \"N FILE.SBI\", \"N FILE.IBK:INDEX\" or \"N builtin:M\" (N 0..15)";

// Takes one description line through comment removal, slot number and voice. Each way out adds at
// most one message, so the count of unshown messages is also a count of lines. set_on is marked
// only on success, so after a failed line a later one may still fill the same slot.
void parse_line(std::string line, int number, const std::string& display, const std::string& dir,
                const BankReader& reader, int (&set_on)[kFmBankSize], LoadedBank& bank)
{
    const std::string where = shown(display) + ":" + std::to_string(number) + ": ";
    // Lines are split at the newline only, so a file with CR LF endings leaves a CR here that
    // would become part of the file name.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.find('\0') != std::string::npos) {
        add_message(bank, where + "the line holds a NUL byte; it is skipped");
        return;
    }
    size_t i = 0;
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i == line.size() || line[i] == '#')
        return;
    // A # that starts a word starts a comment.
    for (size_t k = i + 1; k < line.size(); ++k) {
        // In "3 A#1.SBI # lead" the first # follows a letter and stays in the name; the second
        // follows a blank and cuts the line there.
        if (line[k] == '#' && blank(line[k - 1])) {
            line.resize(k);
            break;
        }
    }
    while (!line.empty() && blank(line.back()))
        line.pop_back();

    // Only the first word is split off. The rest is kept whole, inner blanks included, so "4 my
    // lead.sbi" names the file "my lead.sbi".
    size_t j = i;
    while (j < line.size() && !blank(line[j]))
        ++j;
    const std::string slot_text = line.substr(i, j - i);
    while (j < line.size() && blank(line[j]))
        ++j;
    const std::string spec = line.substr(j);
    const int slot = small_number(slot_text);
    if (slot < 0 || spec.empty()) {
        add_message(bank, where + kLineForms);
        return;
    }
    // An overlong number was clamped to 9999 and ends up here too, which is why the message quotes
    // the text and not the value.
    if (slot >= kFmBankSize) {
        add_message(bank, where + "instrument " + shown(slot_text) + " is not one of 0..15");
        return;
    }
    const std::string keeps = "; instrument " + std::to_string(slot) + " keeps its built-in voice";
    if (set_on[slot]) {
        add_message(bank,
                    where + "instrument " + std::to_string(slot) + " is already set on line "
                        + std::to_string(set_on[slot]) + "; this line is skipped");
        return;
    }

    // This must come before the split at the colon, which would read "builtin:5" as record 5 of a
    // file called "builtin". With nothing after the colon small_number gives -1, and the line is
    // refused.
    if (spec.size() >= 8 && ::strncasecmp(spec.c_str(), "builtin:", 8) == 0) {
        const int voice = small_number(spec.substr(8));
        if (voice < 0 || voice >= kFmBankSize) {
            add_message(bank, where + "builtin:" + shown(spec.substr(8)) + " is not a built-in voice (0..15)" + keeps);
            return;
        }
        set_builtin(bank, slot, voice);
        set_on[slot] = number;
        return;
    }

    std::string file = spec;
    int index = -1;
    // The last colon counts, and only with text before it and nothing but digits after it.
    // "GM.IBK:12" gives the file GM.IBK and index 12, while "a:b.sbi" stays a plain file name with
    // index -1.
    const size_t colon = spec.rfind(':');
    if (colon != std::string::npos && colon > 0 && colon + 1 < spec.size()) {
        const std::string tail = spec.substr(colon + 1);
        bool all_digits = true;
        for (const char c : tail)
            all_digits = all_digits && digit(c);
        if (all_digits) {
            index = small_number(tail);
            if (index < 0 || index >= kIbkVoices) {
                add_message(bank, where + "index " + shown(tail) + " is not one of 0..127" + keeps);
                return;
            }
            file = spec.substr(0, colon);
        }
    }
    FileVoice v;
    const std::string why = take_voice_file(file, index, dir, reader, v);
    if (!why.empty()) {
        add_message(bank, where + why + keeps);
        return;
    }
    set_from_file(bank, slot, v, index < 0 ? file : file + ":" + std::to_string(index));
    set_on[slot] = number;
}

// An IBK given as the bank: its records 0..15 are instruments 0..15.
void take_ibk_bank(const uint8_t* data, size_t size, const std::string& path, LoadedBank& bank)
{
    IbkBank ibk;
    std::string why;
    if (!read_ibk(data, size, ibk, why)) {
        bank.failed = true;
        add_message(bank, shown(path) + ": " + why);
        return;
    }
    bank.whole_ibk = true;
    // Unplayable records (empty ones, most often) make one line: the first
    // one's reason and the list of all.
    std::string first_why, kept;
    int faults = 0;
    for (int i = 0; i < kFmBankSize; ++i) {
        FileVoice v;
        // A record that cannot be played leaves the slot with the voice the bank already had. If
        // records 3 and 7 fail, the single message gives the reason for 3 and the list "3, 7".
        if (!ibk_voice(ibk, i, v, why)) {
            if (faults++ == 0)
                first_why = why;
            kept += (kept.empty() ? "" : ", ") + std::to_string(i);
            continue;
        }
        const size_t slash = path.rfind('/');
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        set_from_file(bank, i, v, base + ":" + std::to_string(i));
    }
    if (faults == 1)
        add_message(bank, shown(path) + ": " + first_why + "; instrument " + kept + " keeps its built-in voice");
    else if (faults > 1)
        add_message(bank, shown(path) + ": " + first_why + "; instruments " + kept + " keep their built-in voices");
}

bool present(const std::string& path)
{
    // lstat does not follow links, so a link that points nowhere still counts as present. It is
    // then chosen and its failure reported, instead of the next place being tried unnoticed.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// Each slot starts with the built-in voice of its own number, so the loaders need to write only
// the slots they replace.
LoadedBank::LoadedBank()
{
    for (int i = 0; i < kFmBankSize; ++i)
        set_builtin(*this, i, i);
}

int LoadedBank::replaced() const
{
    int n = 0;
    for (int i = 0; i < kFmBankSize; ++i)
        n += builtin[i] != i;
    // A slot filled from a file holds -1 and counts; so does slot 3 with built-in voice 5. Slot 3
    // set to "builtin:3" does not count.
    return n;
}

const char* LoadedBank::ibk_name(int i) const
{
    // The index wraps into 0..15, so 16 means 0. The short name follows the voice and not the
    // slot: slot 3 holding built-in voice 5 is called "flute".
    i &= 0x0F;
    return builtin[i] >= 0 ? kBuiltinShortName[builtin[i]] : name[i];
}

ReadStatus read_bank_part(const std::string& path, uint8_t* buf, size_t cap, size_t& got)
{
    // The checked reader refuses a FIFO or a device at once.
    return read_whole_file(path, buf, cap, got);
}

void parse_bank_description(const char* text, size_t size, const std::string& display, const std::string& dir,
                            const BankReader& reader, LoadedBank& bank)
{
    // Holds, for each slot, the number of the line that filled it. 0 can mean "free" because lines
    // are numbered from 1.
    int set_on[kFmBankSize] = {};
    int number = 0;
    size_t start = 0;
    while (start < size) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        const size_t end = nl ? size_t(nl - text) : size;
        parse_line(std::string(text + start, end - start), ++number, display, dir, reader, set_on, bank);
        // Without a final newline, end is size and start passes it, which ends the loop. With one,
        // start equals size, so no empty extra line is parsed.
        start = end + 1;
    }
    // Pushed directly, since add_message would only count it once the list is full.
    if (bank.unshown)
        bank.messages.push_back(shown(display) + ": " + std::to_string(bank.unshown) + " more bad lines not shown");
}

bool load_bank_file(const std::string& path, LoadedBank& bank, const BankReader& reader)
{
    std::vector<uint8_t> bytes(kMaxBankDescription);
    uint8_t* text = bytes.data();
    size_t got = 0;
    // The resolved path is used for reading and for finding the voice files beside the
    // description; messages and bank.path keep the spelling that was given.
    const std::string real = resolve_dos_path(path);
    const ReadStatus st = reader(real, text, bytes.size(), got);
    bank.path = path;
    if (st != ReadStatus::ok) {
        bank.failed = true;
        if (st == ReadStatus::too_large)
            add_message(bank,
                        shown(path) + ": too large for a bank description (" + std::to_string(got) + " bytes; at most "
                            + std::to_string(kMaxBankDescription) + ")");
        else
            add_message(bank, shown(path) + ": " + read_status_text(st));
        return false;
    }
    // The binary kinds must be ruled out first, as the line parser would take their bytes for text
    // and report nonsense lines.
    if (has_ibk_magic(text, got)) {
        take_ibk_bank(text, got, path, bank);
        return !bank.failed;
    }
    // A file of an IBK's size holding NUL bytes is an IBK with a damaged
    // head, not a description whose every line is skipped.
    if (got == kIbkSize && std::memchr(text, 0, got)) {
        take_ibk_bank(text, got, path, bank);
        return false;
    }
    if (has_sbi_magic(text, got)) {
        bank.failed = true;
        add_message(bank,
                    shown(path)
                        + ": an SBI file is one instrument: name it in a bank description as "
                          "\"N FILE.SBI\"");
        return false;
    }
    parse_bank_description(reinterpret_cast<const char*>(text), got, path, dir_of(real), reader, bank);
    // Bad lines do not fail the load: even a description with no usable line returns true, and its
    // messages tell what was skipped.
    return true;
}

BankLocation find_user_bank()
{
    // A value set here is taken without checking that the file exists, so a mistyped path is
    // reported instead of giving way to the next place.
    const char* env = std::getenv("LYROVANE_BANK");
    if (env && *env)
        return {env, "LYROVANE_BANK"};
    if (present("lyrovane.bank"))
        return {"lyrovane.bank", "the current directory"};
    const std::string dir = user_config_dir();
    if (!dir.empty()) {
        const std::string path = dir + "/lyrovane.bank";
        if (present(path))
            return {path, user_config_dir_from_xdg() ? "$XDG_CONFIG_HOME/lyrovane" : "~/.config/lyrovane"};
    }
    return {};
}

LoadedBank load_program_bank(const char* path_given)
{
    LoadedBank bank;
    // A bank asked for by path is returned as the load left it, without the fallback used below;
    // callers learn of a failure from bank.failed.
    if (path_given) {
        bank.origin = "--bank";
        load_bank_file(path_given, bank);
        return bank;
    }
    const BankLocation loc = find_user_bank();
    if (loc.path.empty())
        return bank;
    bank.origin = loc.origin;
    if (!load_bank_file(loc.path, bank)) {
        // Nothing of a bank that cannot be taken is played.
        LoadedBank builtin;
        builtin.path = bank.path;
        builtin.origin = bank.origin;
        builtin.failed = true;
        const std::string prefix = loc.origin == "LYROVANE_BANK" ? "LYROVANE_BANK=" : "";
        // front() needs a message to be there, so a new way for load_bank_file to return false
        // must add one first.
        builtin.messages.push_back(prefix + bank.messages.front() + "; the built-in bank plays");
        return builtin;
    }
    return bank;
}

void print_bank_messages(const LoadedBank& bank, const char* program)
{
    for (const std::string& m : bank.messages)
        std::fprintf(stderr, "%s: %s\n", program, m.c_str());
}

bool dump_bank_ibk(const LoadedBank& bank, const std::string& path, std::string& why)
{
    // These point into the bank or the static name table, so the bank must stay unchanged until
    // write_ibk is done.
    const char* names[kFmBankSize];
    for (int i = 0; i < kFmBankSize; ++i)
        names[i] = bank.ibk_name(i);
    uint8_t bytes[kIbkSize];
    write_ibk(bank.voice, names, bytes);
    AtomicFile out;
    // Cleared so that an old error is not reported as the cause; if a step fails without setting
    // errno, EIO stands in. A short write stops the chain before commit.
    errno = 0;
    if (!out.open(path) || std::fwrite(bytes, 1, sizeof bytes, out.file()) != sizeof bytes || !out.commit()) {
        why = std::string("cannot write: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

std::string describe_bank(const LoadedBank& bank)
{
    if (bank.path.empty())
        return "Bank in use: the built-in one (none of LYROVANE_BANK, ./lyrovane.bank, "
               "$XDG_CONFIG_HOME/lyrovane/lyrovane.bank names another)";
    if (bank.failed)
        return "Bank in use: the built-in one; " + (bank.messages.empty() ? shown(bank.path) : bank.messages.front());
    std::string s = "Bank in use: " + shown(bank.path) + " (" + bank.origin + ")";
    std::string list;
    if (bank.whole_ibk) {
        const int from_file = kFmBankSize - int(bank.messages.size());
        list = from_file == kFmBankSize ? ": instruments 0-15 from its records 0-15"
                                        : ": " + std::to_string(from_file) + " instruments from its records 0-15";
    }
    for (int i = 0; i < kFmBankSize && !bank.whole_ibk; ++i) {
        if (bank.builtin[i] == i)
            continue;
        // The first entry opens the list with a colon and later ones follow commas, as in ": 3
        // from builtin:5, 7 from GM.IBK:12".
        list += list.empty() ? ": " : ", ";
        list += std::to_string(i) + " from "
            + (bank.builtin[i] >= 0 ? "builtin:" + std::to_string(bank.builtin[i]) : shown(bank.from[i]));
    }
    s += list.empty() ? ", no instrument replaced" : list;
    // With lines left unshown, messages also holds the closing line that counts them, which is no
    // warning itself. Five unshown lines add 5 to the total and take that 1 off.
    if (const size_t bad = bank.messages.size() + bank.unshown - (bank.unshown ? 1 : 0))
        s += " (" + std::to_string(bad) + (bad == 1 ? " warning" : " warnings") + ")";
    return s;
}

} // namespace lyrovane
