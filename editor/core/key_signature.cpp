// The key signature: its seven slots (the white keys 65-76), the operations
// at the start position and the key file (.key).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/core/editor.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/dos_names.h"
#include "base/bytes.h"

namespace lyrovane {

void Editor::set_key_class(int pitch, int16_t v)
{
    for (int q = pitch; q > 0; q -= 12)
        key_table[q] = v;
    for (int q = pitch; q < 255; q += 12)
        key_table[q] = v;
}

void Editor::clear_key_class(int pitch)
{
    for (int q = pitch; q >= 0; q -= 12)
        key_table[q] = 0;
    for (int q = pitch; q <= 255; q += 12)
        key_table[q] = 0;
}

void Editor::select_lowest_key()
{
    selected_key = 0;
    for (int p = kKeySlotLow; p <= kKeySlotHigh; ++p)
        if (key_table[p] != 0) {
            selected_key = int16_t(p);
            return;
        }
}

void Editor::set_accidental_mode(uint8_t mode)
{
    accidental_mode = mode;
    modified = 1;
}

void Editor::key_add(int16_t v)
{
    modified = 1;
    for (int b = kKeySlotLow; b <= kKeySlotHigh; ++b)
        if (!is_black_key(b) && key_table[b] == 0) {
            set_key_class(b, v);
            selected_key = int16_t(b);
            return;
        }
}

void Editor::key_next()
{
    if (selected_key == 0)
        return;
    for (int p = selected_key + 1; p <= kKeySlotHigh; ++p)
        if (key_table[p] != 0) {
            selected_key = int16_t(p);
            return;
        }
    for (int p = kKeySlotLow; p <= selected_key; ++p)
        if (key_table[p] != 0) {
            selected_key = int16_t(p);
            return;
        }
}

void Editor::key_remove()
{
    modified = 1;
    if (selected_key == 0)
        return;
    const int16_t removed = selected_key;
    key_next();
    clear_key_class(removed);
    if (selected_key == removed)
        selected_key = 0;
}

namespace {

void move_key(Editor& ed, int dir)
{
    ed.modified = 1;
    const int from = ed.selected_key;
    if (from < kKeySlotLow || from > kKeySlotHigh || is_black_key(from))
        return;
    for (int p = from + dir; p >= kKeySlotLow && p <= kKeySlotHigh; p += dir) {
        if (is_black_key(p) || ed.key_table[p] != 0)
            continue;
        ed.set_key_class(p, ed.key_table[from]);
        ed.set_key_class(from, 0);
        ed.selected_key = int16_t(p);
        return;
    }
}

// Asked without opening the file, so a FIFO of the name cannot hang a save.
bool file_exists(const std::string& path)
{
    return probe_file(resolve_dos_path(path)) == ReadStatus::ok;
}

} // namespace

void Editor::key_move_up()
{
    move_key(*this, 1);
}

void Editor::key_move_down()
{
    move_key(*this, -1);
}

void Editor::key_table_to_file(uint8_t* bytes) const
{
    for (int i = 0; i < kKeyFileSize / 2; ++i)
        put_le16(bytes + 2 * i, uint16_t(key_table[i]));
}

void Editor::key_table_from_file(const uint8_t* bytes, size_t n)
{
    if (n > kKeyFileSize)
        n = kKeyFileSize;
    // Byte by byte, as the file is read into the table: a last odd byte
    // replaces only the low half of its entry.
    for (size_t i = 0; i < n; ++i) {
        uint16_t v = uint16_t(key_table[i / 2]);
        v = i % 2 == 0 ? uint16_t((v & 0xFF00) | bytes[i]) : uint16_t((v & 0x00FF) | (bytes[i] << 8));
        key_table[i / 2] = int16_t(v);
    }
    // The files hold entries 0-127. Above, every class goes on as the key
    // operations set it (entry 255 they never set), so a table saved and
    // loaded again is the same table.
    for (int q = 128; q < 255; ++q)
        key_table[q] = key_table[q - 12];
    key_table[255] = 0;
}

void filter_file_name(const char* typed, char (&out)[kPromptNameSize])
{
    size_t n = 0;
    for (const char* c = typed; *c && n + 1 < kPromptNameSize; ++c)
        if (!std::strchr(" .\\/*?:", *c))
            out[n++] = *c;
    out[n] = 0;
}

bool usable_file_name(const char* typed)
{
    char name[kPromptNameSize];
    filter_file_name(typed, name);
    return name[0] != 0;
}

void Editor::save_key(EditorPrompts& prompts)
{
    char typed[kPromptNameSize] = {};
    if (!prompts.ask_name("SAVE KEY", "Enter Name for Key", typed))
        return;
    typed[kPromptNameSize - 1] = 0;
    char name[kPromptNameSize];
    filter_file_name(typed, name);
    if (name[0] == 0)
        return; // no hidden .key
    const std::string wanted = std::string(name) + ".key";
    if (file_exists(wanted) && prompts.ask_overwrite() != 1)
        return;
    uint8_t bytes[kKeyFileSize];
    key_table_to_file(bytes);
    // An existing file of that name in another case is the one replaced.
    std::string why;
    const std::string path = resolve_dos_path(wanted);
    if (!write_file_atomically(path, bytes, sizeof bytes, &why)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, path.c_str(), why.c_str());
        prompts.tell_failure(path.c_str(), why.c_str());
    }
}

void Editor::load_key(EditorPrompts& prompts)
{
    char name[kPromptNameSize] = {};
    if (!prompts.pick_file("*.key", "LOAD KEY", name))
        return;
    name[kPromptNameSize - 1] = 0;
    size_t got = 0;
    bool more = false;
    if (read_file_start(resolve_dos_path(std::string(name) + ".key"), file_buffer, kKeyFileSize, got, more)
        != ReadStatus::ok)
        return;
    key_table_from_file(file_buffer, got);
    modified = 1;
    select_lowest_key();
}

} // namespace lyrovane
