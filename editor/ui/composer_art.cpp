/*
 * Bundles the editor's pictures into one ComposerArt.
 */
#include "editor/ui/private/composer_art.h"

#include "assets/art.h"

namespace lyrovane::ui {

ComposerArt composer_art()
{
    // Follows ComposerArt's field order; all are gfx::Bytes, so a swap still compiles.
    return {art::editor_font(), art::staff_strip(), art::figure(), art::help_page(1), art::help_page(2)};
}

} // namespace lyrovane::ui
