#include "music/gm_map.h"

#include "sound/fm/fm_bank.h"

namespace lyrovane::music {

namespace {

// Bank: 0 piano, 1 electric piano, 2 organ, 3 strings, 4 brass, 5 flute,
// 6 clarinet, 7 bass, 8 nylon guitar, 9 marimba, 10 glockenspiel,
// 11 synth lead, 12 warm pad, 13 harp, 14 vibraphone, 15 pizzicato.
constexpr uint8_t kBankToGm[16] = {0, 4, 16, 48, 61, 73, 71, 32, 24, 12, 9, 80, 89, 46, 11, 45};

// By GM family of eight, with the members that sound unlike their family
// moved to a closer instrument.
constexpr uint8_t kGmToBank[128] = {
    0,  0,  0,  0,  1,  1,  0,  1, // pianos; electric pianos and clavinet
    10, 10, 10, 14, 9,  9,  10, 13, // chromatic percussion
    2,  2,  2,  2,  2,  2,  6,  2, // organs; harmonica as a reed
    8,  8,  8,  8,  8,  11, 11, 8, // guitars; overdrive and distortion as a lead
    7,  7,  7,  7,  7,  7,  7,  7, // basses
    3,  3,  3,  3,  3,  15, 13, 7, // strings; pizzicato, harp, timpani
    3,  3,  3,  3,  12, 12, 12, 4, // ensembles; voices as a pad, the hit as brass
    4,  4,  4,  4,  4,  4,  4,  4, // brass
    6,  6,  6,  6,  6,  6,  6,  6, // reeds
    5,  5,  5,  5,  5,  5,  5,  5, // pipes
    11, 11, 11, 11, 11, 11, 11, 11, // synth leads
    12, 12, 12, 12, 12, 12, 12, 12, // synth pads
    12, 12, 10, 12, 12, 12, 12, 12, // synth effects; crystal as a bell
    8,  8,  8,  13, 9,  6,  3,  6, // ethnic: plucked, koto, kalimba, bagpipe, fiddle, shanai
    10, 9,  9,  9,  7,  7,  7,  12, // percussive
    12, 12, 12, 12, 12, 12, 12, 12, // sound effects
};

const char* const kGmNames[128] = {
    "Acoustic Grand Piano",
    "Bright Acoustic Piano",
    "Electric Grand Piano",
    "Honky-tonk Piano",
    "Electric Piano 1",
    "Electric Piano 2",
    "Harpsichord",
    "Clavinet",
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    "Acoustic Guitar (nylon)",
    "Acoustic Guitar (steel)",
    "Electric Guitar (jazz)",
    "Electric Guitar (clean)",
    "Electric Guitar (muted)",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar Harmonics",
    "Acoustic Bass",
    "Electric Bass (finger)",
    "Electric Bass (pick)",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Orchestral Harp",
    "Timpani",
    "String Ensemble 1",
    "String Ensemble 2",
    "Synth Strings 1",
    "Synth Strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "Synth Brass 1",
    "Synth Brass 2",
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    "Lead 1 (square)",
    "Lead 2 (sawtooth)",
    "Lead 3 (calliope)",
    "Lead 4 (chiff)",
    "Lead 5 (charang)",
    "Lead 6 (voice)",
    "Lead 7 (fifths)",
    "Lead 8 (bass + lead)",
    "Pad 1 (new age)",
    "Pad 2 (warm)",
    "Pad 3 (polysynth)",
    "Pad 4 (choir)",
    "Pad 5 (bowed)",
    "Pad 6 (metallic)",
    "Pad 7 (halo)",
    "Pad 8 (sweep)",
    "FX 1 (rain)",
    "FX 2 (soundtrack)",
    "FX 3 (crystal)",
    "FX 4 (atmosphere)",
    "FX 5 (brightness)",
    "FX 6 (goblins)",
    "FX 7 (echoes)",
    "FX 8 (sci-fi)",
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bagpipe",
    "Fiddle",
    "Shanai",
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko Drum",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

} // namespace

uint8_t bank_to_gm(int bank)
{
    return kBankToGm[bank & 15];
}
uint8_t gm_to_bank(int program)
{
    return kGmToBank[program & 127];
}
const char* bank_name(int bank)
{
    return kFmBank[bank & 15].name;
}
const char* gm_name(int program)
{
    return kGmNames[program & 127];
}

} // namespace lyrovane::music
