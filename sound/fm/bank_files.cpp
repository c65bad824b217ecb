/*
 * Turns the bytes of SBI and IBK files into FM register sets, and packs sixteen instruments back
 * into an IBK. An SBI is taken in one step by read_sbi. An IBK needs two: read_ibk checks and
 * copies the whole bank, then ibk_voice decodes one record of it. Both paths meet in
 * decode_voice_record, where the register values are judged. Results are copied out after the last
 * check, so a refused input leaves the caller's output untouched.
 */
#include "sound/fm/bank_files.h"

#include <cstring>

namespace lyrovane {

namespace {

// C0h bits 4 and 5 choose an OPL3's output channels; an OPL2 has no such bits,
// and OPL3 editors set them in files meant for either chip.
constexpr uint8_t kOpl3OutputBits = 0x30;
// Unlike the output bits above, which are dropped, these make the record refused.
constexpr uint8_t kUndefinedC0Bits = 0xC0;
constexpr uint8_t kLastOpl2Wave = 3;
constexpr uint8_t kLastOpl3Wave = 7;

// Sets why only on failure. Wave 5 is reported as an OPL3 waveform, wave 8 as no waveform at all.
bool check_wave(uint8_t wave, const char* op, std::string& why)
{
    if (wave <= kLastOpl2Wave)
        return true;
    why = std::string(op) + " waveform " + std::to_string(wave)
        + (wave <= kLastOpl3Wave ? " is an OPL3 waveform; the OPL2 has 0..3" : " is not a waveform (0..3)");
    return false;
}

bool ended_name(const uint8_t* p, size_t n)
{
    return std::memchr(p, 0, n) != nullptr;
}

} // namespace

bool has_sbi_magic(const uint8_t* data, size_t size)
{
    // The size test comes first, so memcmp never reads past a shorter buffer.
    return size >= 4 && std::memcmp(data, "SBI\x1A", 4) == 0;
}
bool has_ibk_magic(const uint8_t* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "IBK\x1A", 4) == 0;
}

// Reads r[0] to r[10] only. Up to r[9], even bytes belong to the modulator and odd ones to the
// carrier.
bool decode_voice_record(const uint8_t* r, FmInstrument& ins, std::string& why)
{
    if (!check_wave(r[8], "modulator", why) || !check_wave(r[9], "carrier", why))
        return false;
    if (r[10] & kUndefinedC0Bits) {
        why = "feedback/connection byte " + std::to_string(r[10]) + " sets bits 6-7, which no OPL chip has";
        return false;
    }
    // An attack rate of 0 never starts the envelope: such a voice (an empty
    // record, say) would play silence.
    const bool additive = (r[10] & 1) != 0;
    // The high nibble is the attack rate. In an additive voice both operators are heard, so one
    // that starts is enough: r[4] = F0h with r[5] = 00h passes when r[10] is 01h, but is refused
    // when it is 00h.
    if ((r[5] >> 4) == 0 && (!additive || (r[4] >> 4) == 0)) {
        why = additive ? "both operators' attack rates are 0: the instrument would never sound"
                       : "the carrier's attack rate is 0: the instrument would never sound";
        return false;
    }
    // Value-initialized, so name stays null and never points into the file's bytes.
    FmInstrument v{};
    v.mod = {r[0], r[2], r[4], r[6], r[8]};
    v.car = {r[1], r[3], r[5], r[7], r[9]};
    // For example, 31h becomes 01h: the additive bit survives.
    v.feedback_connection = static_cast<uint8_t>(r[10] & ~kOpl3OutputBits);
    ins = v;
    return true;
}

// Fills all 16 bytes of r, the reserved ones with zeros. The instrument's name is not stored.
void encode_voice_record(const FmInstrument& ins, uint8_t* r)
{
    const uint8_t bytes[kVoiceRecordSize] = {ins.mod.character,
                                             ins.car.character,
                                             ins.mod.level,
                                             ins.car.level,
                                             ins.mod.attack_decay,
                                             ins.car.attack_decay,
                                             ins.mod.sustain_release,
                                             ins.car.sustain_release,
                                             ins.mod.wave,
                                             ins.car.wave,
                                             ins.feedback_connection,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0};
    std::memcpy(r, bytes, kVoiceRecordSize);
}

bool read_sbi(const uint8_t* data, size_t size, FileVoice& out, std::string& why)
{
    if (!has_sbi_magic(data, size)) {
        why = "not an SBI file (it does not start with \"SBI\" and 1Ah)";
        return false;
    }
    if (size < kSbiShortestSize) {
        why = "too short for an SBI file (" + std::to_string(size) + " bytes; the instrument needs "
            + std::to_string(kSbiShortestSize) + ")";
        return false;
    }
    if (size > kSbiSize) {
        why = "too long for an SBI file (" + std::to_string(size) + " bytes; at most " + std::to_string(kSbiSize) + ")";
        return false;
    }
    if (!ended_name(data + 4, kSbiNameSize)) {
        why = "the instrument name is not NUL-ended within its 32 bytes";
        return false;
    }
    // The reserved bytes may be cut short: only the register bytes count.
    uint8_t record[kVoiceRecordSize] = {};
    // The size checks above keep this between 11 and 16 bytes, so the subtraction cannot wrap and
    // the copy fits record. A 47-byte file leaves the last five bytes zero.
    std::memcpy(record, data + 4 + kSbiNameSize, size - 4 - kSbiNameSize);
    FileVoice v;
    if (!decode_voice_record(record, v.ins, why))
        return false;
    std::memcpy(v.name, data + 4, kSbiNameSize);
    v.name[kSbiNameSize] = 0;
    out = v;
    return true;
}

bool read_ibk(const uint8_t* data, size_t size, IbkBank& out, std::string& why)
{
    if (!has_ibk_magic(data, size)) {
        why = "not an IBK file (it does not start with \"IBK\" and 1Ah)";
        return false;
    }
    // The size must match exactly, because the names are found at a fixed offset behind the
    // records.
    if (size != kIbkSize) {
        why = std::string(size < kIbkSize ? "too short" : "too long") + " for an IBK file (" + std::to_string(size)
            + " bytes; a bank of 128 is " + std::to_string(kIbkSize) + ")";
        return false;
    }
    // 4 + 128 * 16 = 2052, so the name of instrument i starts at 2052 + 9 * i.
    const uint8_t* names = data + 4 + kIbkVoices * kVoiceRecordSize;
    // All names are checked before anything is copied; a single unended one refuses the whole
    // bank.
    for (int i = 0; i < kIbkVoices; ++i) {
        if (!ended_name(names + i * kIbkNameSize, kIbkNameSize)) {
            why = "the name of instrument " + std::to_string(i) + " is not NUL-ended within its 9 bytes";
            return false;
        }
    }
    std::memcpy(out.record, data + 4, sizeof out.record);
    std::memcpy(out.name, names, sizeof out.name);
    return true;
}

bool ibk_voice(const IbkBank& bank, int index, FileVoice& out, std::string& why)
{
    if (index < 0 || index >= kIbkVoices) {
        why = "index " + std::to_string(index) + " is not one of 0..127";
        return false;
    }
    FileVoice v;
    // Kept apart from why so that the reason can be prefixed with the instrument's number.
    std::string bad;
    if (!decode_voice_record(bank.record[index], v.ins, bad)) {
        why = "instrument " + std::to_string(index) + ": " + bad;
        return false;
    }
    std::memcpy(v.name, bank.name[index], kIbkNameSize);
    v.name[kIbkNameSize - 1] = 0;
    out = v;
    return true;
}

void write_ibk(const FmInstrument (&voices)[kFmBankSize], const char* const (&names)[kFmBankSize],
               uint8_t (&out)[kIbkSize])
{
    // out is a reference to an array, so sizeof covers all 3204 bytes. The zeros also end every
    // name and leave records 16 to 127 empty, which decode_voice_record refuses as silent.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, "IBK\x1A", 4);
    uint8_t* name_area = out + 4 + kIbkVoices * kVoiceRecordSize;
    for (int i = 0; i < kFmBankSize; ++i) {
        encode_voice_record(voices[i], out + 4 + i * kVoiceRecordSize);
        const char* n = names[i] ? names[i] : "";
        // Copies at most 8 characters, so the ninth byte keeps its zero from the memset.
        std::memcpy(name_area + i * kIbkNameSize, n, strnlen(n, kIbkNameSize - 1));
    }
}

} // namespace lyrovane
