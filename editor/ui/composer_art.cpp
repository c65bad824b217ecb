#include "editor/ui/composer_art.h"

namespace lyrovane::ui {

ComposerArt composer_art() { return {}; }

} // namespace lyrovane::ui
