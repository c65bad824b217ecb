// The compile with its repeat unrolling, and the score files: the score
// (.lvx, to edit again) and the compiled track (.mus, a song body).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/core/editor.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/dos_names.h"

namespace lyrovane {

uint16_t Editor::compile_score()
{
    uint32_t r = kStreamStart, w = kStreamStart, element = w;
    // A repeat end goes back to just after the last repeat start read (or to
    // the beginning). pass_start is the output position where reading last
    // started from there.
    uint32_t pass_start = w;
    bool cut = false;
    // Bytes past the buffer are not written; an element reaching them ends
    // beyond kMaxSongBuffer and is dropped anyway.
    auto put = [&](uint8_t b) {
        if (w < kCompiledSize)
            compiled[w] = b;
        ++w;
    };
    while (at(r) != STREAM_END && !cut) {
        element = w;
        const uint8_t b = at(r);
        if (is_pitch(b) || b == CHORD_END) {
            // Only pitches reach the body: a code among a loaded chord's
            // pitches (never written by editing) would play as a note, or a
            // 0 would end the chord early.
            for (; at(r) != CHORD_END && at(r) != STREAM_END; ++r)
                if (is_pitch(music[r]))
                    put(music[r]);
            if (at(r) == STREAM_END) {
                // A chord without CHORD_END (never left by a load): dropped.
                w = element;
                break;
            }
            put(CHORD_END);
            put(at(r + 1));
            r += 2;
        } else if (b == REPEAT_END) {
            music[r] = REPEAT_TAKEN;
            // Going back reads the same bytes again up to here: since reading
            // last started there, no repeat start came and every repeat end
            // met was already taken. So the replay writes this pass's output
            // once more and goes on behind this repeat end; copying it keeps
            // a score of many repeat ends linear.
            const uint32_t from = pass_start, to = w;
            pass_start = w;
            for (uint32_t e = from; e < to && !cut;) {
                element = w;
                while (compiled[e] != CHORD_END)
                    put(compiled[e++]);
                put(CHORD_END);
                put(compiled[e + 1]);
                e += 2;
                if (w > kMaxSongBuffer)
                    cut = true;
            }
            ++r;
        } else if (b == REPEAT_START) {
            ++r;
            pass_start = w;
        } else {
            ++r;
        }
        if (w > kMaxSongBuffer)
            cut = true;
    }
    if (cut)
        w = element;
    compiled[w] = STREAM_END;
    compiled_end = uint16_t(w);
    uint32_t p = kStreamStart;
    while (at(p) != STREAM_END) {
        if (music[p] == REPEAT_TAKEN)
            music[p] = REPEAT_END;
        p = next_element(p);
    }
    score_end = uint16_t(p < kMusicSize ? p : kMusicSize - 1);
    return cut ? 1 : 0;
}

namespace {

// A file of that name is there: asked without opening it, so a FIFO of the
// name cannot hang the save (it is no file, and the writer refuses it).
bool file_there(const std::string& path)
{
    return probe_file(path) == ReadStatus::ok;
}

// The cause goes to stderr and to the screen; the score stays unsaved so
// that it can be saved under another name.
bool report(const AtomicFile& file, EditorPrompts& prompts)
{
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, file.path().c_str(),
                 file.why_not());
    prompts.tell_failure(file.path().c_str(), file.why_not());
    return false;
}

bool save_both(EditorPrompts& prompts, AtomicFile& mus, AtomicFile& lvx, const uint8_t* compiled, size_t compiled_n,
               const uint8_t* keys, size_t keys_n, const uint8_t* music, size_t music_n)
{
    if (!mus.write(compiled, compiled_n))
        return report(mus, prompts);
    if (!lvx.write(keys, keys_n) || !lvx.write(music, music_n))
        return report(lvx, prompts);
    if (!mus.finish())
        return report(mus, prompts);
    if (!lvx.finish())
        return report(lvx, prompts);
    if (!mus.commit())
        return report(mus, prompts);
    return lvx.commit() || report(lvx, prompts);
}

} // namespace

void Editor::save_music(EditorPrompts& prompts)
{
    char typed[kPromptNameSize] = {};
    if (!prompts.ask_name("SAVE MUSIC", "Enter Name for Music", typed))
        return;
    typed[kPromptNameSize - 1] = 0;
    char name[kPromptNameSize];
    filter_file_name(typed, name);
    if (name[0] == 0)
        return; // no hidden .mus and .lvx
    // Existing files of these names in another case are the ones replaced.
    const std::string mus = resolve_dos_path(std::string(name) + ".mus");
    const std::string lvx = resolve_dos_path(std::string(name) + ".lvx");
    if ((file_there(mus) || file_there(lvx)) && prompts.ask_overwrite() != 1)
        return;
    compile_score();
    // Both files are written beside their names and renamed into place only
    // when whole: a failed save leaves the old files as they were.
    AtomicFile mus_file, lvx_file;
    if (!mus_file.open(mus)) {
        report(mus_file, prompts);
        return;
    }
    if (!lvx_file.open(lvx)) {
        report(lvx_file, prompts);
        return;
    }
    uint8_t keys[kKeyFileSize];
    key_table_to_file(keys);
    if (!save_both(prompts, mus_file, lvx_file, compiled, size_t(compiled_end) + 1, keys, sizeof keys, music,
                   size_t(score_end) + 1))
        return;
    modified = 0;
    std::memcpy(score_name, name, sizeof score_name);
}

bool Editor::repair_stream(uint32_t read)
{
    const uint32_t limit = read < kMusicSize ? read : kMusicSize;
    uint32_t p = kStreamStart;
    bool repaired = true;
    // Keep each element that the file holds whole and that leaves room for
    // the end marker at 39998 or below; the stream ends before the first
    // that does not.
    while (p < limit) {
        const uint8_t b = music[p];
        if (b == STREAM_END) {
            repaired = false;
            break;
        }
        uint32_t q = p + 1;
        if (is_pitch(b) || b == CHORD_END) {
            uint32_t c = p;
            while (c < limit && music[c] != CHORD_END && music[c] != STREAM_END)
                ++c;
            if (c >= limit || music[c] == STREAM_END)
                break; // no CHORD_END: the unfinished chord goes
            q = c + 2;
            if (q > limit)
                break; // no duration byte
        }
        if (q > kLastEnd)
            break;
        p = q;
    }
    music[p] = STREAM_END;
    return repaired;
}

void Editor::load_music(EditorPrompts& prompts)
{
    if (modified && prompts.ask_unsaved("Load Music Anyway.") != 1)
        return;
    char picked[kPromptNameSize] = {};
    if (!prompts.pick_file("*.lvx", "LOAD MUSIC", picked))
        return;
    picked[kPromptNameSize - 1] = 0;
    size_t got = 0;
    bool more = false;
    // The whole file is read before anything changes; a longer music part
    // than the buffer holds is not read. The name is the file's own: the
    // rules of a typed name do not apply to it.
    if (read_file_start(resolve_dos_path(std::string(picked) + ".lvx"), file_buffer, sizeof file_buffer, got, more)
        != ReadStatus::ok)
        return;
    take_score_file(got);
    std::memcpy(score_name, picked, sizeof score_name);
}

void Editor::take_score_file(size_t got)
{
    if (got > sizeof file_buffer)
        got = sizeof file_buffer;
    reset_score();
    key_table_from_file(file_buffer, got);
    const size_t music_bytes = got > kKeyFileSize ? got - kKeyFileSize : 0;
    std::memcpy(music, file_buffer + kKeyFileSize, music_bytes);
    repair_stream(uint32_t(music_bytes));
    sel_start = sel_end = 0;
    clipboard_len = 0;
    select_lowest_key();
}

} // namespace lyrovane
