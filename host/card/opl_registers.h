// The OPL2's register map, named once for everything that writes or decodes
// it: the FM driver, detection, the emulated card, the VGM writer, the tests.
// Header only and free of any platform, so the sound layer may include it.
#pragma once
#include <cstdint>

namespace lyrovane::opl {

// ---- registers of the whole chip ---------------------------------------------

inline constexpr uint8_t kTest = 0x01; // test register; bit 5 allows the waveform select
inline constexpr uint8_t kTimer1 = 0x02; // counts up from this value in 80 us steps
inline constexpr uint8_t kTimer2 = 0x03; // the same in 320 us steps
inline constexpr uint8_t kTimerControl = 0x04; // the bits below
inline constexpr uint8_t kCsmKeySplit = 0x08; // CSM mode, note-select split
inline constexpr uint8_t kRhythm = 0xBD; // AM and vibrato depth, rhythm mode and drums

// Bit 5 of the test register: the operators' wave select registers take effect.
inline constexpr uint8_t kWaveSelectEnable = 0x20;

// ---- bits of the timer control register (04h) --------------------------------

inline constexpr uint8_t kTimer1Start = 0x01;
inline constexpr uint8_t kTimer2Start = 0x02;
inline constexpr uint8_t kTimer2Mask = 0x20; // a masked timer sets no flag
inline constexpr uint8_t kTimer1Mask = 0x40;
inline constexpr uint8_t kFlagsReset = 0x80; // clears both flags; the other bits are ignored

// ---- bits of the status register ----------------------------------------------

inline constexpr uint8_t kStatusIrq = 0x80; // either timer's flag
inline constexpr uint8_t kStatusTimer1 = 0x40;
inline constexpr uint8_t kStatusTimer2 = 0x20;
inline constexpr uint8_t kStatusFlags = kStatusIrq | kStatusTimer1 | kStatusTimer2;
inline constexpr uint8_t kStatusLowBits = 0x06; // what an OPL2's unused low bits read

// ---- per-operator registers: base plus the operator's offset --------------------

inline constexpr uint8_t kCharacter = 0x20; // AM, VIB, EG-type, KSR, MULT
inline constexpr uint8_t kLevel = 0x40; // KSL, TL
inline constexpr uint8_t kAttackDecay = 0x60; // AR, DR
inline constexpr uint8_t kSustainRelease = 0x80; // SL, RR
inline constexpr uint8_t kWave = 0xE0; // wave select

inline constexpr uint8_t kTotalLevel = 0x3F; // TL bits of the level register (KSL above)

// ---- per-channel registers: base plus the channel (0-8) -------------------------

inline constexpr uint8_t kFnumLow = 0xA0; // F-number bits 0-7
inline constexpr uint8_t kKeyBlock = 0xB0; // KEY-ON, block, F-number bits 8-9
inline constexpr uint8_t kFeedback = 0xC0; // FB in bits 1-3, connection in bit 0

inline constexpr uint8_t kKeyOn = 0x20; // in the channel's B0h register
inline constexpr uint8_t kAdditive = 0x01; // connection bit of C0h: both operators heard

// ---- which operators make up each channel ----------------------------------------

inline constexpr int kChannels = 9;
// Operator offset of each channel's modulator; its carrier is kCarrierStep above.
inline constexpr uint8_t kModulatorOffset[kChannels] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
inline constexpr uint8_t kCarrierStep = 3;

constexpr uint8_t modulator(int channel)
{
    return kModulatorOffset[channel];
}
constexpr uint8_t carrier(int channel)
{
    return static_cast<uint8_t>(kModulatorOffset[channel] + kCarrierStep);
}
// A per-operator (base + operator offset) or per-channel (base + channel) register.
constexpr uint8_t reg(uint8_t base, int offset)
{
    return static_cast<uint8_t>(base + offset);
}

} // namespace lyrovane::opl
