// The classic instrument files of the Sound Blaster's tools: SBI (one
// instrument) and IBK (a bank of 128). Pure decoders and one encoder over
// bytes in memory; the loading lives in bank_config.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "sound/fm/fm_bank.h"

namespace lyrovane {

// The 16-byte record both formats share: 20h, 23h, 40h, 43h, 60h, 63h, 80h,
// 83h, E0h, E3h (modulator, then carrier), C0h, then five bytes the driver
// does not use (reserved; some editors keep percussion settings there).
constexpr size_t kVoiceRecordSize = 16;
constexpr size_t kVoiceRegisterBytes = 11;

// "SBI" 1Ah, a 32-byte NUL-ended name, the record. Editors often cut the
// reserved bytes short, so a file that holds the 11 register bytes is whole.
constexpr size_t kSbiNameSize = 32;
constexpr size_t kSbiSize = 4 + kSbiNameSize + kVoiceRecordSize; // 52
constexpr size_t kSbiShortestSize = 4 + kSbiNameSize + kVoiceRegisterBytes; // 47

// "IBK" 1Ah, 128 records, then 128 NUL-ended names of 9 bytes.
constexpr int kIbkVoices = 128;
constexpr size_t kIbkNameSize = 9;
constexpr size_t kIbkSize = 4 + kIbkVoices * kVoiceRecordSize + kIbkVoices * kIbkNameSize; // 3204

// One instrument as a file holds it: the registers (ins.name is null) and
// its name, NUL-ended.
struct FileVoice {
    FmInstrument ins{};
    char name[kSbiNameSize + 1] = {};
};

// An IBK's structure: every name is NUL-ended. The records' values are
// checked when one is taken (ibk_voice), so one odd record of 128 does not
// bar the others.
struct IbkBank {
    uint8_t record[kIbkVoices][kVoiceRecordSize];
    char name[kIbkVoices][kIbkNameSize];
};

// Each reader returns false with a one-line reason in why (no file name, no
// newline) and leaves out unchanged.
bool decode_voice_record(const uint8_t* record, FmInstrument& ins, std::string& why);
bool read_sbi(const uint8_t* data, size_t size, FileVoice& out, std::string& why);
bool read_ibk(const uint8_t* data, size_t size, IbkBank& out, std::string& why);
bool ibk_voice(const IbkBank& bank, int index, FileVoice& out, std::string& why);

bool has_sbi_magic(const uint8_t* data, size_t size);
bool has_ibk_magic(const uint8_t* data, size_t size);

void encode_voice_record(const FmInstrument& ins, uint8_t* record);
// Sixteen instruments as an IBK that other tools read: records 0-15 with the
// names given (cut to 8 characters), records 16-127 empty.
void write_ibk(const FmInstrument (&voices)[kFmBankSize], const char* const (&names)[kFmBankSize],
               uint8_t (&out)[kIbkSize]);

} // namespace lyrovane
