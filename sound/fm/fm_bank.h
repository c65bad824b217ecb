// The driver's built-in bank: 16 two-operator OPL2 instruments.
#pragma once
#include <cstdint>
#include "host/card/opl_registers.h"

namespace lyrovane {

// Each field is the value of one operator register (opl_registers.h).
struct FmOperator {
    uint8_t character; // opl::kCharacter (20h): AM, VIB, EG-type (sustain), KSR, MULT
    uint8_t level; // opl::kLevel (40h): KSL, TL
    uint8_t attack_decay; // opl::kAttackDecay (60h): AR, DR
    uint8_t sustain_release; // opl::kSustainRelease (80h): SL, RR
    uint8_t wave; // opl::kWave (E0h)
};

struct FmInstrument {
    const char* name;
    FmOperator mod;
    FmOperator car;
    uint8_t feedback_connection; // opl::kFeedback (C0h): FB in bits 1-3, bit 0 set = additive
};

constexpr int kFmBankSize = 16;
extern const FmInstrument kFmBank[kFmBankSize];

constexpr bool fm_additive(const FmInstrument& i)
{
    return (i.feedback_connection & opl::kAdditive) != 0;
}

} // namespace lyrovane
