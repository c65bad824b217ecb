// Undo and redo of the editing keys. A step is one key that changed the music
// buffer, the key table or both; it keeps only the changed byte range of each
// (the bytes before and after), the score's name when it changed, and the
// positions around it, so a step costs about what it changed. The history holds kMaxSteps steps or kMaxBytes bytes
// of changes, whichever is reached first, dropping the oldest.
//
// Use: before_key, then the key, then after_key; undo and redo between keys.
// Nothing allocates after construction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "editor/core/editor.h"

namespace lyrovane {

// What a step gives back besides the bytes.
struct EditPositions {
    uint16_t cursor = kStartPos, view_start = kStartPos;
    uint16_t sel_start = 0, sel_end = 0;
    uint8_t current_pitch = 60, current_duration = 8;
    int16_t selected_key = 0;

    static EditPositions of(const Editor& ed);
    void apply(Editor& ed) const;
    bool operator==(const EditPositions&) const = default;
};

class EditHistory {
public:
    static constexpr uint32_t kMaxSteps = 1000;
    static constexpr size_t kMaxBytes = size_t(16) << 20;

    // About 16 MB of address space, touched only as steps fill it.
    EditHistory();

    // Takes the state before a key.
    void before_key(const Editor& ed);
    // Records a step when the key changed the music or the key table; true
    // when it did. A new step drops the steps that could be redone. The
    // modified flag as the key left it: 0 marks this state as the saved one.
    bool after_key(const Editor& ed);

    // Give back the state before the last step (after the next one); false
    // when there is none. The modified flag is 0 exactly at the saved state.
    bool undo(Editor& ed);
    bool redo(Editor& ed);

    // Forgets every step; the state now is the saved one when clean.
    void clear(bool clean);

    uint32_t undo_steps() const { return done_; }
    uint32_t redo_steps() const { return count_ - done_; }
    size_t bytes_held() const;

private:
    // One changed range: at offset, old_len bytes became new_len bytes; the
    // region that counts was old_total bytes long before and new_total after.
    struct Range {
        uint32_t offset = 0, old_len = 0, new_len = 0, old_total = 0, new_total = 0;
    };
    struct Step {
        size_t data = 0; // start of the step's bytes in the pool
        size_t size = 0;
        Range music, keys;
        // The score's name before and after, kept only when the key changed
        // it (a load): undoing a load gives the old music its own name back.
        uint16_t name_old_len = 0, name_new_len = 0;
        bool name_changed = false;
        EditPositions before, after;
    };

    Step& step(uint32_t i) { return steps_[(first_ + i) % kMaxSteps]; }
    const Step& step(uint32_t i) const { return steps_[(first_ + i) % kMaxSteps]; }
    void drop_oldest();
    // Room for n bytes behind the newest step, dropping the oldest steps it
    // needs; the position in the pool.
    size_t make_room(size_t n);
    void apply(Editor& ed, const Step& s, bool forward);

    std::unique_ptr<uint8_t[]> pool_;
    std::unique_ptr<Step[]> steps_;
    uint32_t first_ = 0; // oldest step's slot
    uint32_t count_ = 0; // steps held, done or undone
    uint32_t done_ = 0; // steps applied: the state is after step done_ - 1
    // The saved state, as the number of steps applied since the oldest held
    // one; negative when that state is no longer reachable.
    int64_t clean_ = 0;

    // The state before the key.
    std::unique_ptr<uint8_t[]> music_before_;
    int16_t keys_before_[256] = {};
    char name_before_[kPromptNameSize] = {};
    uint32_t music_len_before_ = 0;
    EditPositions pos_before_;
};

} // namespace lyrovane
