// The editor's artwork: font, strip, figure and help pages.
#pragma once
#include "editor/ui/composer_app.h"

namespace lyrovane::ui {

ComposerArt composer_art();

} // namespace lyrovane::ui
