#include "sound/fm/fm_driver.h"

#include "base/pit.h"
#include "host/card/opl_registers.h"
#include "host/card/port_bus.h"
#include "sound/fm/fm_bank.h"
#include "sound/fm/fm_tables.h"
#include "sound/fm/fm_trace.h"

namespace lyrovane {

namespace {

// The nine melodic voices are the chip's nine channels.
static_assert(FmDriver::kVoices == opl::kChannels);

// Status reads that give the chip time to latch, as on the real card:
// 3.3 us after the register number, 23 us after the value.
constexpr int kReadsAfterRegister = 6;
constexpr int kReadsAfterValue = 35;

uint8_t add_tl(uint8_t level, int extra)
{
    int tl = (level & opl::kTotalLevel) + extra;
    if (tl > opl::kTotalLevel)
        tl = opl::kTotalLevel;
    return static_cast<uint8_t>((level & ~opl::kTotalLevel) | tl);
}

// A release falls at a fixed rate in dB: at release rate 1 the envelope
// takes about 28 s for its 96 dB (measured on every core), each rate step
// halves it. A release counts as over 60 dB (80 level steps of 0.75 dB) below
// the note's full level, where restarting the voice leaves no audible step.
// The envelope is taken at its top when the key goes off (a note released
// before it decayed), and key scaling is left out: both only make a release
// shorter, so the estimate errs long.
constexpr uint64_t kRelease96UsAtRate1 = 28000000;
constexpr int kQuietSteps = 80;
constexpr uint16_t kRingsForever = 0xFFFF; // release rate 0: never ends

uint16_t release_ticks(const FmOperator& op, uint8_t level)
{
    const int rate = op.sustain_release & 0x0F;
    if (rate == 0)
        return kRingsForever;
    const int steps = kQuietSteps - (level & opl::kTotalLevel);
    if (steps <= 0)
        return 1;
    // 96 dB are 128 level steps.
    const uint64_t us = (kRelease96UsAtRate1 >> (rate - 1)) * static_cast<uint64_t>(steps) / 128;
    const uint64_t ticks = pit_ticks_for_us(us);
    return static_cast<uint16_t>(ticks < 1 ? 1 : ticks);
}

} // namespace

FmDriver::FmDriver()
{
    set_bank(kFmBank);
    for (int i = 0; i < 16; ++i)
        state_.program[i] = static_cast<uint8_t>(i);
    forget_chip();
}

void FmDriver::set_trace(FmTrace* trace)
{
    trace_ = trace;
}

void FmDriver::set_clock(const uint64_t* ticks)
{
    clock_ = ticks;
}

void FmDriver::set_bank(const FmInstrument (&bank)[kFmBankSize])
{
    for (int i = 0; i < kFmBankSize; ++i)
        bank_[i] = bank[i];
}

// Test-and-set of the shared busy flag; a refused call leaves its trace line.
bool FmDriver::enter(const char* op)
{
    if (busy_.test_and_set(std::memory_order_acquire)) {
        if (trace_ && op)
            trace_->line_busy(op);
        return false;
    }
    return true;
}

void FmDriver::leave()
{
    busy_.clear(std::memory_order_release);
}

// A value the chip already holds is not sent again: writing it would change
// nothing but cost the delays. After the register number and after the value
// the status port is read for the chip's latch times; nobody looks at those
// reads, so the bus takes them in one call.
void FmDriver::write_reg(uint8_t reg, uint8_t value)
{
    if (chip_[reg] == value)
        return;
    chip_[reg] = value;
    port_out(state_.reg_port, reg);
    port_in_discard(state_.reg_port, kReadsAfterRegister);
    port_out(state_.value_port, value);
    port_in_discard(state_.reg_port, kReadsAfterValue);
}

void FmDriver::forget_chip()
{
    for (uint16_t& r : chip_)
        r = kUnknown;
}

// With levels_follow (a note-on), the levels that set_levels writes next
// are left out here.
void FmDriver::load_instrument(int v, uint8_t program, bool levels_follow)
{
    const FmInstrument& ins = bank_[program & 0x0F];
    const uint8_t m = opl::modulator(v);
    const uint8_t c = opl::carrier(v);
    write_reg(opl::reg(opl::kCharacter, m), ins.mod.character);
    if (!levels_follow || !fm_additive(ins))
        write_reg(opl::reg(opl::kLevel, m), ins.mod.level);
    write_reg(opl::reg(opl::kAttackDecay, m), ins.mod.attack_decay);
    write_reg(opl::reg(opl::kSustainRelease, m), ins.mod.sustain_release);
    write_reg(opl::reg(opl::kWave, m), ins.mod.wave);
    write_reg(opl::reg(opl::kCharacter, c), ins.car.character);
    if (!levels_follow)
        write_reg(opl::reg(opl::kLevel, c), ins.car.level);
    write_reg(opl::reg(opl::kAttackDecay, c), ins.car.attack_decay);
    write_reg(opl::reg(opl::kSustainRelease, c), ins.car.sustain_release);
    write_reg(opl::reg(opl::kWave, c), ins.car.wave);
    write_reg(opl::reg(opl::kFeedback, v), ins.feedback_connection);
    state_.voice[v].loaded = static_cast<uint8_t>(program & 0x0F);
}

// Velocity attenuates what is heard: the carrier, and in additive
// instruments the modulator too.
void FmDriver::set_levels(int v, uint8_t program, uint8_t velocity)
{
    const FmInstrument& ins = bank_[program & 0x0F];
    const int atten = kFmVelocityAtten.e[velocity & 0x7F];
    write_reg(opl::reg(opl::kLevel, opl::carrier(v)), add_tl(ins.car.level, atten));
    if (fm_additive(ins))
        write_reg(opl::reg(opl::kLevel, opl::modulator(v)), add_tl(ins.mod.level, atten));
}

// The level of the loudest operator heard, in steps of 0.75 dB below full.
uint8_t FmDriver::heard_level(uint8_t program, uint8_t velocity) const
{
    const FmInstrument& ins = bank_[program & 0x0F];
    const int atten = kFmVelocityAtten.e[velocity & 0x7F];
    uint8_t level = add_tl(ins.car.level, atten) & opl::kTotalLevel;
    if (fm_additive(ins)) {
        const uint8_t mod = add_tl(ins.mod.level, atten) & opl::kTotalLevel;
        if (mod < level)
            level = mod;
    }
    return level > kQuietSteps ? static_cast<uint8_t>(kQuietSteps) : level;
}

// How many ticks a note of this level is heard after its key goes off, never
// fewer than one: within its own tick a release has only begun.
uint16_t FmDriver::ring_ticks(uint8_t program, uint8_t velocity) const
{
    const FmInstrument& ins = bank_[program & 0x0F];
    const int atten = kFmVelocityAtten.e[velocity & 0x7F];
    uint16_t ticks = release_ticks(ins.car, add_tl(ins.car.level, atten));
    if (fm_additive(ins)) {
        const uint16_t mod = release_ticks(ins.mod, add_tl(ins.mod.level, atten));
        if (mod > ticks)
            ticks = mod;
    }
    return ticks;
}

// Clears KEY-ON only: the frequency stays, so the release keeps its pitch.
void FmDriver::key_off(int v)
{
    Voice& voice = state_.voice[v];
    voice.b0 = static_cast<uint8_t>(voice.b0 & ~opl::kKeyOn);
    write_reg(opl::reg(opl::kKeyBlock, v), voice.b0);
    if (voice.keyed) {
        voice.released = state_.starts;
        voice.off_tick = now();
        voice.quiet_tick = voice.ring == kRingsForever ? UINT64_MAX : voice.off_tick + voice.ring;
    }
    voice.keyed = false;
}

// How far a free voice's release has fallen by tick t, in level steps of
// 0.75 dB below full: from the note's own level to kQuietSteps, linearly in
// dB over its ring time.
int FmDriver::faded(const Voice& c, uint64_t t) const
{
    if (t >= c.quiet_tick)
        return kQuietSteps;
    if (c.ring == kRingsForever)
        return c.level;
    const uint64_t gone = t - c.off_tick;
    return c.level + static_cast<int>((kQuietSteps - c.level) * gone / c.ring);
}

// Voice allocation:
//  1. a free (keyed-off) voice whose release is over, first one that already
//     holds the instrument (no reload), else another; among them the one
//     released longest ago, on a tie the lowest number;
//  2. else the free voice whose release has fallen furthest (restarting a
//     voice that still rings is a step in the output, and its tail is lost),
//     or one that holds the instrument and is within 6 dB of it, since a
//     reload lengthens the tick's burst of writes (or, among voices released
//     together, the holder); on a tie the one released longest ago;
//  3. otherwise steal the voice whose note started earliest. Start stamps
//     count note-ons, so every note of the chord now being started is newer
//     than any note of an older chord: a tenth note takes a voice of an older
//     chord, never one of its own chord while an older voice is sounding.
int FmDriver::pick_voice(uint8_t program) const
{
    constexpr int kHolderSlack = 8;
    const uint64_t t = now();
    auto earlier = [](const Voice& a, const Voice& b) {
        return a.off_tick != b.off_tick ? a.off_tick < b.off_tick : a.released < b.released;
    };
    int quiet = -1; // best of rule 1
    bool quiet_holds = false;
    int ringing = -1, ringing_fade = -1; // best of rule 2
    int holder = -1, holder_fade = -1; // best of rule 2 among the holders
    for (int v = 0; v < kVoices; ++v) {
        const Voice& c = state_.voice[v];
        if (c.keyed)
            continue;
        const bool holds = c.loaded == program;
        if (t >= c.quiet_tick) {
            if (quiet < 0 || (holds && !quiet_holds) || (holds == quiet_holds && earlier(c, state_.voice[quiet]))) {
                quiet = v;
                quiet_holds = holds;
            }
            continue;
        }
        const int f = faded(c, t);
        if (f > ringing_fade || (f == ringing_fade && earlier(c, state_.voice[ringing]))) {
            ringing = v;
            ringing_fade = f;
        }
        if (holds && (f > holder_fade || (f == holder_fade && earlier(c, state_.voice[holder])))) {
            holder = v;
            holder_fade = f;
        }
    }
    if (quiet >= 0)
        return quiet;
    if (holder >= 0
        && (holder_fade + kHolderSlack >= ringing_fade || !earlier(state_.voice[ringing], state_.voice[holder])))
        return holder;
    if (ringing >= 0)
        return ringing;
    int best = 0;
    for (int v = 1; v < kVoices; ++v)
        if (state_.voice[v].started < state_.voice[best].started)
            best = v;
    return best;
}

void FmDriver::reset_voices()
{
    for (int v = 0; v < kVoices; ++v) {
        key_off(v);
        load_instrument(v, 0, false);
        // A release keeps its pitch and rings on: what it started with stays.
        const Voice was = state_.voice[v];
        state_.voice[v] = Voice{};
        state_.voice[v].b0 = was.b0;
        state_.voice[v].off_tick = was.off_tick;
        state_.voice[v].quiet_tick = was.quiet_tick;
        state_.voice[v].ring = was.ring;
        state_.voice[v].level = was.level;
        state_.voice[v].loaded = 0;
    }
    state_.starts = 0;
    // Channel i plays instrument i until a program change says otherwise,
    // the same mapping the sequencer sets after every init and reset.
    for (int i = 0; i < 16; ++i)
        state_.program[i] = static_cast<uint8_t>(i);
}

uint16_t FmDriver::fm_init(uint16_t port)
{
    if (!enter("init"))
        return kRefused;
    if (trace_)
        trace_->line_init(port);
    // The 8 is added to the low byte only, as callers expect: 2F8h gives 200h.
    state_.reg_port = static_cast<uint16_t>((port & 0xFF00) | ((port + 8) & 0x00FF));
    state_.value_port = static_cast<uint16_t>(state_.reg_port + 1);
    forget_chip(); // detection, or another chip, was there before

    write_reg(opl::kTest, opl::kWaveSelectEnable);
    write_reg(opl::kCsmKeySplit, 0x00); // no CSM, no note-select split
    write_reg(opl::kRhythm, 0x00); // melodic mode, shallow AM/vibrato
    // Timers (02h-04h) are left alone: nothing here uses them.
    for (int v = 0; v < kVoices; ++v) {
        write_reg(opl::reg(opl::kKeyBlock, v), 0x00);
        write_reg(opl::reg(opl::kFnumLow, v), 0x00);
        state_.voice[v].b0 = 0;
    }
    reset_voices();
    leave();
    return 0;
}

uint16_t FmDriver::fm_all_notes_off()
{
    if (!enter("alloff"))
        return kRefused;
    if (trace_)
        trace_->line("alloff");
    for (int v = 0; v < kVoices; ++v)
        key_off(v);
    leave();
    return 0;
}

uint16_t FmDriver::fm_reset()
{
    if (!enter("reset"))
        return kRefused;
    if (trace_)
        trace_->line("reset");
    forget_chip(); // a reset puts everything in place, whatever was there
    write_reg(opl::kRhythm, 0x00);
    reset_voices();
    leave();
    return 0;
}

void FmDriver::note_off_locked(uint8_t channel, uint8_t note)
{
    for (int v = 0; v < kVoices; ++v) {
        const Voice& voice = state_.voice[v];
        if (voice.keyed && voice.channel == channel && voice.note == note) {
            key_off(v);
            return;
        }
    }
}

uint16_t FmDriver::fm_note_on(uint8_t channel, uint8_t note, uint8_t velocity)
{
    if (!enter("on"))
        return kRefused;
    channel &= 0x0F;
    if (trace_)
        trace_->line("on", channel, note, velocity);
    note &= 0x7F;
    if ((velocity & 0x7F) == 0) {
        note_off_locked(channel, note);
        leave();
        return 0;
    }
    const uint8_t program = state_.program[channel];

    int v = -1;
    for (int i = 0; i < kVoices; ++i) {
        const Voice& voice = state_.voice[i];
        if (voice.keyed && voice.channel == channel && voice.note == note) {
            v = i; // retrigger the same note on its own voice
            break;
        }
    }
    if (v < 0)
        v = pick_voice(program);
    if (state_.voice[v].keyed)
        key_off(v); // the old note ends before its voice is reprogrammed
    if (state_.voice[v].loaded != program)
        load_instrument(v, program, true);
    set_levels(v, program, velocity);

    const FmPitch p = kFmPitch.e[note];
    Voice& voice = state_.voice[v];
    write_reg(opl::reg(opl::kFnumLow, v), static_cast<uint8_t>(p.fnum & 0xFF));
    voice.b0 = static_cast<uint8_t>(opl::kKeyOn | (p.block << 2) | ((p.fnum >> 8) & 0x03));
    write_reg(opl::reg(opl::kKeyBlock, v), voice.b0);
    voice.keyed = true;
    voice.channel = channel;
    voice.note = note;
    voice.started = ++state_.starts;
    voice.ring = ring_ticks(program, velocity);
    voice.level = heard_level(program, velocity);
    leave();
    return 0;
}

uint16_t FmDriver::fm_note_off(uint8_t channel, uint8_t note, uint8_t velocity)
{
    if (!enter("off"))
        return kRefused;
    channel &= 0x0F;
    if (trace_)
        trace_->line("off", channel, note, velocity);
    note_off_locked(channel, static_cast<uint8_t>(note & 0x7F));
    leave();
    return 0;
}

uint16_t FmDriver::fm_program_change(uint8_t channel, uint8_t program)
{
    if (!enter("prog"))
        return kRefused;
    channel &= 0x0F;
    if (trace_)
        trace_->line("prog", channel, program);
    // Any byte is taken; masking keeps it inside the 16-entry bank.
    state_.program[channel] = static_cast<uint8_t>(program & 0x0F);
    leave();
    return 0;
}

uint16_t FmDriver::fm_control(uint16_t code, uint16_t arg)
{
    switch (code) {
    case 0: return fm_init(arg);
    case 1: // select another bank: there is only the built-in one
        if (!enter(nullptr))
            return kRefused;
        leave();
        return 0;
    case 2: return fm_all_notes_off();
    case 3: return fm_reset();
    default: return kRefused;
    }
}

uint16_t FmDriver::fm_midi(uint8_t status, uint8_t data1, uint8_t data2)
{
    const uint8_t channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80: return fm_note_off(channel, data1, data2);
    case 0x90: return fm_note_on(channel, data1, data2);
    case 0xC0: return fm_program_change(channel, data1);
    case 0xB0: // control change, rhythm mode (103) included: accepted, ignored
        if (!enter(nullptr))
            return kRefused;
        leave();
        return 0;
    default: return 0;
    }
}

} // namespace lyrovane
