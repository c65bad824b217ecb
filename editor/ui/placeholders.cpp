// Stand-ins for the dialogs until they land: questions that answer at once.
#include "editor/ui/dialogs.h"
namespace lyrovane::ui {
ScreenDialogs::ScreenDialogs(Editor& ed, gfx::Gfx& g, PcKeySource& keys, uint8_t* f, size_t fs, const DialogArt& art, CloseRequest* c)
    : ed_(ed), g_(g), keys_(keys), figure_(f), figure_size_(fs), art_(art), close_(c), files_(nullptr) {}
uint16_t ScreenDialogs::ask_unsaved(const char*) { return 1; }
// Returns false and leaves name as the caller set it; pick_file does the same.
bool ScreenDialogs::ask_name(const char*, const char*, char (&)[kDialogNameSize]) { return false; }
uint16_t ScreenDialogs::ask_overwrite() { return 0; }
bool ScreenDialogs::pick_file(const char*, const char*, char (&)[kDialogNameSize]) { return false; }
uint16_t ScreenDialogs::ask_exit()
{
    // Shows a frame per pass until a key waits. The comparison then gives 1 for a lower-case y and
    // 0 for other keys, Y included.
    while (!keys_.key_waiting())
        g_.SHOWPAGE();
    return keys_.read_key() == 'y';
}
void ScreenDialogs::show_help() {}
}
