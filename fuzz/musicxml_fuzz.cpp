// libFuzzer target: any bytes as a MusicXML file (or, starting with PK, a
// compressed one), parsed and read into a score. The score must load into
// the editor as it is (no repair), with its end marker at 39998 or below,
// and its compiled track must come back the same through our own MusicXML.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "editor/core/editor.h"
#include "music/musicxml.h"
#include "music/staff_join.h"
#include "music/xml_reader.h"

using namespace lyrovane;
using namespace lyrovane::music;

namespace {

alignas(Editor) unsigned char storage_a[sizeof(Editor)];
alignas(Editor) unsigned char storage_b[sizeof(Editor)];

Editor* load(unsigned char* storage, const std::vector<uint8_t>& lvx)
{
    Editor* ed = new (storage) Editor();
    if (lvx.size() > sizeof ed->file_buffer || lvx.size() < kKeyFileSize + kStreamStart + 1)
        __builtin_trap();
    std::memcpy(ed->file_buffer, lvx.data(), lvx.size());
    ed->reset_score();
    std::memcpy(ed->music, lvx.data() + kKeyFileSize, lvx.size() - kKeyFileSize);
    if (ed->repair_stream(uint32_t(lvx.size() - kKeyFileSize)) || ed->stream_end() > kLastEnd)
        __builtin_trap();
    ed->take_score_file(lvx.size());
    ed->compile_score();
    return ed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string text;
    std::string error;
    if (size >= 5 && std::memcmp(data + 1, "PK\3\4", 4) == 0) {
        if (!read_mxl(data + 1, size - 1, text, error))
            return 0;
    } else {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    XmlDoc doc;
    if (!doc.parse(text, error))
        return 0;
    ScoreImportOptions o;
    o.part = 1 + data[0] % 3;
    o.voice = data[0] / 3 % 3;
    ScoreImportResult r;
    if (!musicxml_to_score(doc, o, r, error))
        return 0;
    Editor* a = load(storage_a, r.lvx);
    // Out and in again: the same compiled track.
    XmlDoc again;
    if (!again.parse(score_to_musicxml(*a, {}), error))
        __builtin_trap();
    ScoreImportResult back;
    // Read as lyrovane-score reads it: the staves' voices joined again.
    if (!read_score(again, {}, back, error))
        __builtin_trap();
    Editor* b = load(storage_b, back.lvx);
    if (a->compiled_end != b->compiled_end || std::memcmp(a->compiled, b->compiled, a->compiled_end + 1u) != 0)
        __builtin_trap();
    a->~Editor();
    b->~Editor();
    return 0;
}
