// libFuzzer target: any bytes as a key file, loaded through the editor's own
// load (file, dialog, table), then key operations taken from the same input.
// The table must keep its shape (entries above 127 follow their pitch class,
// entry 255 stays 0), the selected key must stay a slot, and a table written
// out and read back must be the same table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "fuzz/fuzz_dir.h"
#include "editor/core/editor.h"

using namespace lyrovane;

namespace {

struct PickKey : EditorPrompts {
    uint16_t ask_unsaved(const char*) override { return 1; }
    bool ask_name(const char*, const char*, char (&)[kPromptNameSize]) override { return false; }
    uint16_t ask_overwrite() override { return 0; }
    bool pick_file(const char*, const char*, char (&name)[kPromptNameSize]) override
    {
        std::strcpy(name, "FUZZ");
        return true;
    }
};

void check(const Editor& ed)
{
    for (int q = 128; q < 255; ++q)
        if (ed.key_table[q] != ed.key_table[q - 12])
            __builtin_trap();
    if (ed.key_table[255] != 0)
        __builtin_trap();
    const int s = ed.selected_key;
    if (s != 0 && (s < kKeySlotLow || s > kKeySlotHigh || ed.key_table[s] == 0))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Into the scratch directory at the first run, not at start-up: a
    // -jobs launcher runs no inputs and its workers' logs go where it stands.
    static const bool in_scratch = chdir(fuzz::make_scratch_dir("key_fuzz").c_str()) == 0;
    if (!in_scratch)
        std::abort();
    // The first byte: how many of the last bytes are key operations, at most
    // 64 (note entry moves the whole music buffer).
    const size_t ops = size ? std::min<size_t>(data[0] % 65, size - 1) : 0;
    const size_t file = size ? size - 1 - ops : 0;
    std::FILE* f = std::fopen("fuzz.key", "wb");
    if (!f)
        std::abort();
    std::fwrite(data + 1, 1, file, f);
    std::fclose(f);

    // A fresh editor each run, built in place: a heap block this large
    // would be mapped and unmapped every run.
    alignas(Editor) static unsigned char storage[sizeof(Editor)];
    Editor* ed = new (storage) Editor();
    PickKey dialogs;
    ed->load_key(dialogs);
    check(*ed);
    for (size_t i = 0; i < ops; ++i) {
        const uint8_t k = data[1 + file + i];
        switch (k % 8) {
        case 0: ed->set_accidental_mode(k & 8 ? 255 : 1); break;
        case 1: ed->key_add(int16_t(ed->accidental_mode == 1 ? 1 : -1)); break;
        case 2: ed->key_next(); break;
        case 3: ed->key_remove(); break;
        case 4: ed->key_move_up(); break;
        case 5: ed->key_move_down(); break;
        case 6: ed->build_pitch_tables(); break;
        case 7: ed->insert_note(); break;
        }
        check(*ed);
    }
    // The table as its file holds it, read back.
    uint8_t bytes[kKeyFileSize];
    ed->key_table_to_file(bytes);
    // Over the same table: the read sets every entry.
    int16_t before[256];
    std::memcpy(before, ed->key_table, sizeof before);
    ed->key_table_from_file(bytes, sizeof bytes);
    if (std::memcmp(before, ed->key_table, sizeof before) != 0)
        __builtin_trap();
    ed->~Editor();
    return 0;
}
