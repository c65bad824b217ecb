// The driver's built-in bank: 16 two-operator OPL2 instruments.
#pragma once
#include <cstdint>

namespace lyrovane {

struct FmOperator {
    uint8_t character; // 20h: AM, VIB, EG-type (sustain), KSR, MULT
    uint8_t level;     // 40h: KSL, TL
    uint8_t attack_decay;   // 60h: AR, DR
    uint8_t sustain_release; // 80h: SL, RR
    uint8_t wave;      // E0h
};

struct FmInstrument {
    const char* name;
    FmOperator mod;
    FmOperator car;
    uint8_t feedback_connection; // C0h: FB in bits 1-3, bit 0 set = additive
};

constexpr int kFmBankSize = 16;
extern const FmInstrument kFmBank[kFmBankSize];

constexpr bool fm_additive(const FmInstrument& i) { return (i.feedback_connection & 1) != 0; }

} // namespace lyrovane
