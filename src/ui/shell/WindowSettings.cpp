// Font and window geometry between settings.ini and the main window.
#include "ui/shell/WindowSettings.h"

#include <string>

namespace lockleaf::ui {

// Starts from platformFont and overrides only what the record sets, but the four style flags are
// applied both ways: a clear bit turns bold off even if the platform font is bold. An invalid
// QColor in the result stands for the theme's colour.
FontChoice FontFromSettings(const store::EditorSettings& s, const QFont& platformFont) {
  FontChoice choice{platformFont, QColor()};
  if (!s.fontName.empty() && s.fontName != "0") choice.font.setFamily(QString::fromStdString(s.fontName));
  if (s.fontSize > 0) choice.font.setPointSize(s.fontSize);
  choice.font.setBold((s.fontStyle & store::kFontBold) != 0);
  choice.font.setItalic((s.fontStyle & store::kFontItalic) != 0);
  choice.font.setUnderline((s.fontStyle & store::kFontUnderline) != 0);
  choice.font.setStrikeOut((s.fontStyle & store::kFontStrikeOut) != 0);
  // Values with a high byte name system colours and roles; those keep the theme's colour.
  if (s.fontColor >= 0 && s.fontColor <= 0xFFFFFF) {
    // Red sits in the low byte, not the high one as in QRgb: 0xFF8000 gives red 0, green 128, blue
    // 255.
    choice.color = QColor(s.fontColor & 0xFF, (s.fontColor >> 8) & 0xFF, (s.fontColor >> 16) & 0xFF);
  }
  return choice;
}

void FontToSettings(const FontChoice& choice, store::EditorSettings& s) {
  s.fontName = choice.font.family().toStdString();
  // pointSize() is -1 for a font sized in pixels; it is stored as 0, which loads as the platform's
  // size.
  s.fontSize = choice.font.pointSize() > 0 ? choice.font.pointSize() : 0;
  store::FontStyleSet style = 0;
  if (choice.font.bold()) style |= store::kFontBold;
  if (choice.font.italic()) style |= store::kFontItalic;
  if (choice.font.underline()) style |= store::kFontUnderline;
  if (choice.font.strikeOut()) style |= store::kFontStrikeOut;
  s.fontStyle = style;
  // Without a chosen colour the record keeps its old value, so a system colour that loaded as
  // invalid survives being saved again.
  if (choice.color.isValid()) {
    s.fontColor = choice.color.red() | (choice.color.green() << 8) | (choice.color.blue() << 16);
  }
}

std::optional<QRect> LoadWindowGeometry(const std::filesystem::path& dataDir) {
  int values[4] = {};
  const std::string_view keys[4] = {store::kWindowLeftKey, store::kWindowTopKey, store::kWindowWidthKey,
                                    store::kWindowHeightKey};
  // All or nothing: one absent or non-integer value drops the whole geometry.
  for (int i = 0; i < 4; ++i) {
    const std::optional<std::string> text = store::ReadSettingsValue(dataDir, keys[i]);
    if (!text) return std::nullopt;
    bool ok = false;
    values[i] = QString::fromStdString(*text).toInt(&ok);
    if (!ok) return std::nullopt;
  }
  // Only the size is checked; a negative position is valid, as on a screen left of the primary
  // one.
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

// Writes the size unchecked; LoadWindowGeometry turns down an empty one.
void SaveWindowGeometry(const std::filesystem::path& dataDir, const QRect& placement) {
  store::WriteSettingsValues(dataDir, {{std::string(store::kWindowLeftKey), std::to_string(placement.x())},
                                       {std::string(store::kWindowTopKey), std::to_string(placement.y())},
                                       {std::string(store::kWindowWidthKey), std::to_string(placement.width())},
                                       {std::string(store::kWindowHeightKey), std::to_string(placement.height())}});
}

}  // namespace lockleaf::ui
