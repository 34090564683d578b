// The smallest single replacement that turns the editor's text into another text: the
// editor then redoes the layout of the changed lines only, not of the whole document.
#pragma once

#include <QString>
#include <QStringView>

namespace lockleaf::ui {

struct TextSplice {
  qsizetype position = 0;  // where the differing span starts in both texts
  qsizetype removed = 0;   // characters of the current text replaced
  QStringView inserted;    // what replaces them, a view into the target text
};

// `current` is the editor's raw text (paragraph separators between lines, never LF);
// `target` is a text in the editor's form with LF between lines. An LF of the target
// matches a paragraph separator of the current text, as both are one line break.
TextSplice FindSplice(QStringView current, QStringView target);

}  // namespace lockleaf::ui
