// libFuzzer target: the instrument bank readers. The input is taken as an SBI,
// as an IBK and as a bank description whose lines may name the input itself
// (x.sbi, x.ibk), a good SBI (good.sbi) or anything else (missing), served
// from memory. Whatever is accepted must be a voice the OPL2 can play, and the
// bank must survive its own IBK dump.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/fm/bank_config.h"
#include "sound/fm/bank_files.h"

using namespace lyrovane;

namespace {

// A broken invariant is a crash; the line says which.
void check_at(bool ok, int line)
{
    if (!ok) {
        std::fprintf(stderr, "bank_fuzz: check on line %d failed\n", line);
        std::abort();
    }
}
#define check(ok) check_at((ok), __LINE__)

void check_voice(const FmInstrument& v)
{
    check(v.mod.wave <= 3 && v.car.wave <= 3);
    check(v.feedback_connection <= 0x0F);
    check((v.car.attack_decay >> 4) != 0 || (fm_additive(v) && (v.mod.attack_decay >> 4) != 0)); // it sounds
}

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void check_message(const std::string& m)
{
    check(!m.empty());
    for (const char c : m)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    FileVoice v;
    if (read_sbi(data, size, v, why)) {
        check(size >= kSbiShortestSize && size <= kSbiSize && has_sbi_magic(data, size));
        check(std::strlen(v.name) < kSbiNameSize);
        check_voice(v.ins);
        uint8_t r[kVoiceRecordSize];
        FmInstrument back{};
        encode_voice_record(v.ins, r);
        check(decode_voice_record(r, back, why));
        check(std::memcmp(&back.mod, &v.ins.mod, sizeof back.mod) == 0);
        check(std::memcmp(&back.car, &v.ins.car, sizeof back.car) == 0);
    } else {
        check_message(why);
    }

    IbkBank ibk;
    if (read_ibk(data, size, ibk, why)) {
        check(size == kIbkSize);
        for (int i = 0; i < kIbkVoices; ++i) {
            if (ibk_voice(ibk, i, v, why))
                check_voice(v.ins);
            else
                check_message(why);
        }
    }

    uint8_t good[kSbiSize] = {'S', 'B', 'I', 0x1A, 'g', 'o', 'o', 'd'};
    const uint8_t regs[11] = {0x21, 0x31, 0x4E, 0x04, 0xF4, 0xF2, 0xA5, 0xF6, 0x01, 0x02, 0x06};
    std::memcpy(good + 36, regs, sizeof regs);
    const BankReader reader = [&](const std::string& path, uint8_t* buf, size_t cap, size_t& got) {
        const uint8_t* src = nullptr;
        size_t n = 0;
        if (ends_with(path, "/x.sbi") || ends_with(path, "/x.ibk")) {
            src = data;
            n = size;
        } else if (ends_with(path, "/good.sbi")) {
            src = good;
            n = sizeof good;
        } else {
            got = 0;
            return ReadStatus::not_found;
        }
        got = n;
        if (n > cap)
            return ReadStatus::too_large;
        std::memcpy(buf, src, n);
        return ReadStatus::ok;
    };
    LoadedBank bank;
    parse_bank_description(reinterpret_cast<const char*>(data), size, "fuzz.bank", "/nonexistent-lyrovane-fuzz", reader,
                           bank);
    check(bank.messages.size() <= kMaxBankMessages + 1);
    for (const std::string& m : bank.messages)
        check_message(m);
    for (int i = 0; i < kFmBankSize; ++i) {
        check(bank.builtin[i] >= -1 && bank.builtin[i] < kFmBankSize);
        check(bank.name[i][kSbiNameSize] == 0);
        check_voice(bank.voice[i]);
    }

    // The bank written as an IBK reads back as the same sixteen voices.
    const char* names[kFmBankSize];
    for (int i = 0; i < kFmBankSize; ++i)
        names[i] = bank.ibk_name(i);
    static uint8_t out[kIbkSize];
    write_ibk(bank.voice, names, out);
    check(read_ibk(out, sizeof out, ibk, why));
    for (int i = 0; i < kFmBankSize; ++i) {
        check(ibk_voice(ibk, i, v, why));
        check(std::memcmp(&v.ins.mod, &bank.voice[i].mod, sizeof v.ins.mod) == 0);
        check(std::memcmp(&v.ins.car, &bank.voice[i].car, sizeof v.ins.car) == 0);
        check(v.ins.feedback_connection == bank.voice[i].feedback_connection);
    }
    return 0;
}
