// Marks every match of a find dialog's search text in the editor while the dialog is
// open. Only the text on screen and a margin around it is searched, again after every
// scroll, resize or edit, so that typing in a large document stays quick; the marks of
// the text further away appear when it scrolls into view. The marks are painted by a
// layer over the editor's text rather than as the widget's extra selections, whose
// painting grows with the square of the marks on a line.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>

#include <utility>
#include <vector>

class QPlainTextEdit;
class QWidget;

namespace lockleaf::ui {

class TFindDialog;

class MatchHighlighter final : public QObject {
  Q_OBJECT
 public:
  // A child of the editor, named "FindMarks".
  explicit MatchHighlighter(QPlainTextEdit& editor);
  ~MatchHighlighter() override;

  // Marks the matches of this dialog's search from now on; nullptr removes the marks.
  void Follow(TFindDialog* dialog);
  TFindDialog* Followed() const { return dialog_; }
  // Marks anew at once; a change only asks for it at the next turn of the event loop,
  // so a burst of scroll steps or keys costs one search.
  void Refresh();

  struct Mark {
    QTextCursor cursor;    // the match, moving with the text
    bool current = false;  // the match the editor has selected
  };
  const std::vector<Mark>& Marks() const { return marks_; }
  // The widget positions [from, to) of the marks.
  std::vector<std::pair<int, int>> Spans() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Schedule();
  void Clear();
  void FitLayer();

  QPlainTextEdit& editor_;
  QPointer<TFindDialog> dialog_;
  QPointer<QWidget> layer_;
  QTimer pending_;
  std::vector<Mark> marks_;
};

}  // namespace lockleaf::ui
