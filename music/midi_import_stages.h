// The stages of import_midi, each testable alone: the notes quantized per
// voice, split into chord streams, merged, chosen, cut to what a song holds,
// encoded as a body.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "music/midi_import.h"

namespace lyrovane::music {

struct ImportNote {
    uint64_t start, end; // engine ticks from the window's start
    uint8_t pitch;
    double loudness; // velocity scaled by channel volume and expression
    uint16_t track = 0; // the source track (or part) it came from
};

struct ImportChord {
    uint64_t start, end;
    std::vector<uint8_t> pitches; // highest first
};

struct ImportStream {
    int channel, bank, program;
    int voice; // 1.. within its channel (or its score voice)
    std::vector<ImportChord> chords;
    uint32_t notes = 0;
    double pitch_sum = 0, loud_sum = 0;
    int part = 0, part_voice = 0; // a score's part and voice, 1-based; 0 from MIDI
    std::map<int, uint32_t> track_notes = {}; // notes by source track, merges included
    std::string why = {}; // why it was kept or dropped
    double mean_pitch() const { return notes ? pitch_sum / notes : 0; }
    std::string name() const;
};

// What the first stage did with one source track's notes.
struct TrackTally {
    uint32_t read = 0, drums = 0, by_keep = 0, outside = 0; // outside: range, window or reach
    uint32_t channels = 0; // bit c: notes on channel c + 1
    std::vector<int> voices = {}; // a score part's voices
};

// The notes left out by the first stage, and the largest rounding of a start.
struct NoteCounts {
    uint32_t read = 0, drums = 0, out_of_range = 0, outside = 0, shortened = 0, too_late = 0, by_keep = 0;
    long double worst = 0; // engine ticks
    std::vector<TrackTally> tracks; // by source track, 1-based (0: notes of no track)
};

// The source tracks and channels --keep chose; all when none were named.
struct KeepSet {
    bool all = true;
    std::vector<bool> tracks; // by track number
    uint32_t channels = 0; // bit c: channel c + 1
    bool wants(const MidiNote& m) const
    {
        return all || (m.track < tracks.size() && tracks[m.track]) || (channels >> m.channel & 1);
    }
};

// Each --keep item to the tracks or channels it names; false, with the one
// line, for an item that names no track, channel or name with notes.
bool resolve_keep(const MidiSong& song, const std::vector<std::string>& items, KeepSet& keep, std::string& error);

// One source voice: a channel and bank instrument in MIDI (the tracks of a
// channel are one voice there), a part's voice in a score.
struct VoiceKey {
    int channel, bank;
    int part = 0, voice = 0;
    bool operator<(const VoiceKey& o) const
    {
        return part != o.part      ? part < o.part
            : voice != o.voice     ? voice < o.voice
            : channel != o.channel ? channel < o.channel
                                   : bank < o.bank;
    }
};

// The notes of each voice, and the GM program each started with.
struct VoiceNotes {
    std::map<VoiceKey, std::vector<ImportNote>> notes;
    std::map<VoiceKey, int> program;
};

// Notes in the window, transposed, starts rounded to the grid (absolute
// times, never lengths, so nothing drifts), each on its bank instrument;
// notes keep does not want are counted and left out.
VoiceNotes quantize_notes(const MidiSong& song, const ImportOptions& o, NoteCounts& counts,
                          const KeepSet& keep = KeepSet{});

// Notes of one voice that start and end together are a chord; a chord
// overlapping another goes to another stream.
std::vector<ImportStream> chord_streams(VoiceNotes& voices);

// Streams of one instrument whose chords fit together merged, smallest first,
// while there are more than limit; a line for each merge.
void merge_streams(std::vector<ImportStream>& streams, size_t limit, std::vector<std::string>& lines);

// The limit kept: the highest voice (of those that carry a real share of the
// notes), the lowest (sparse or not), then the ones with the most notes,
// highest voice first; a line for each dropped, their notes counted. Each
// stream's why says its place; the dropped ones are left in streams.
std::vector<ImportStream> keep_streams(std::vector<ImportStream>& streams, size_t limit,
                                       std::vector<std::string>& lines, uint32_t& dropped_notes, uint32_t& dropped);

// What part_unisons changed so that no stream's release silences another's.
struct UnisonFixes {
    uint32_t shortened = 0; // chords ending earlier, before the other stream's start
    uint32_t delayed = 0; // chords starting a tick late, after a one-tick chord's release
    uint32_t doubled = 0; // notes left to the other stream that sounds the pitch already
};

// Streams on one bank instrument share a driver channel, and the driver ends
// notes by channel and pitch, tracks in table order at each tick: a release
// of a pitch another stream of the channel sounds would silence that note.
// The releasing chord ends before the other note starts (or, one tick long,
// the other waits a tick); where the other note sounds all through it, the
// other ends where this one is struck, or, struck together, holds the
// doubled pitch alone.
UnisonFixes part_unisons(std::vector<ImportStream>& kept);

// The song's length, or the largest length whose body fits a song, with
// the message of the cut in cut.
uint64_t fitting_length(const std::vector<ImportStream>& kept, std::string& cut);

// The body (table and streams up to length) into r, a line per track kept,
// in front of lines; each track's volume is its notes' mean loudness times
// level.
void write_body(const std::vector<ImportStream>& kept, uint64_t length, ImportResult& r,
                std::vector<std::string>& lines, double level = 1.0);

// The factor that takes the loudest kept track to the table's top volume, so
// a file written softly comes out as loud as one written at full velocity.
double full_level(const std::vector<ImportStream>& kept);

// A line for every source track (number, name, channels, notes) saying where
// its notes went: which tracks of the song, or why they were left out.
std::vector<std::string> source_lines(const MidiSong& song, const NoteCounts& counts,
                                      const std::vector<ImportStream>& kept, const std::vector<ImportStream>& dropped);

} // namespace lyrovane::music
