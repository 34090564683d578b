// Lays the editor's text out without the text shaper while it can look no different.
// Shaping takes most of the time of laying out a long line again after each key, and
// text of Latin letters, digits and punctuation needs it only for kerning and ligatures.
// Qt's own switch for this (QFont::PreferNoShaping) still shapes the Indic scripts but not
// Arabic, Thai, Tibetan or combining marks; so the document keeps a font with that switch
// only while its text holds nothing but characters below U+0300 and line separators, and
// takes the font as chosen for good once anything else is typed, pasted or loaded.
#pragma once

#include <QFont>
#include <QObject>
#include <QStringView>

class QTextDocument;

namespace lockleaf::ui {

// True when laying `text` out from the font's character map alone shows it as shaping
// would, but for kerning and ligatures.
bool NeedsNoShaping(QStringView text);

class UnshapedFont final : public QObject {
  Q_OBJECT
 public:
  // A child of the document, which it follows from now on.
  explicit UnshapedFont(QTextDocument& document);

  // The widget's font, at every change of it: the document takes it, with shaping left
  // out while its text allows.
  void Apply(const QFont& chosen);
  bool Shaping() const { return shaping_; }

 private:
  void OnContentsChange(int from, int removed, int added);
  void SetFont();

  QTextDocument& document_;
  QFont chosen_;
  bool shaping_ = false;
};

}  // namespace lockleaf::ui
