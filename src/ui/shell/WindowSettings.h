// The main window's part of settings.ini as Qt values: the editor font and the window's
// last position and size.
#pragma once

#include <QFont>
#include <QRect>

#include <filesystem>
#include <optional>

#include "store/EditorSettings.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

// The font dialog's font from the settings record: a face named "0" and a size of 0
// leave the choice to the platform.
FontChoice FontFromSettings(const store::EditorSettings& s, const QFont& platformFont);
void FontToSettings(const FontChoice& choice, store::EditorSettings& s);

// The last position (of the frame) and size (inside the frame), as QWidget::pos() and
// size() give them; nothing when the file holds none (a first start) or
// only some of the four values.
std::optional<QRect> LoadWindowGeometry(const std::filesystem::path& dataDir);
void SaveWindowGeometry(const std::filesystem::path& dataDir, const QRect& placement);

}  // namespace lockleaf::ui
