// Marks every match of a find dialog's search text in the editor while the dialog is
// open. Only the text on screen and a margin around it is searched, again after every
// scroll, resize or edit, so that typing in a large document stays quick; the marks of
// the text further away appear when it scrolls into view.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

class QPlainTextEdit;

namespace lockleaf::ui {

class TFindDialog;

class MatchHighlighter final : public QObject {
  Q_OBJECT
 public:
  explicit MatchHighlighter(QPlainTextEdit& editor);
  ~MatchHighlighter() override;

  // Marks the matches of this dialog's search from now on; nullptr removes the marks.
  void Follow(TFindDialog* dialog);
  TFindDialog* Followed() const { return dialog_; }
  // Marks anew at once; a change only asks for it at the next turn of the event loop,
  // so a burst of scroll steps or keys costs one search.
  void Refresh();

  // The widget positions [first, last) searched by the latest refresh.
  int SearchedFrom() const { return searchedFrom_; }
  int SearchedTo() const { return searchedTo_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Schedule();
  void Clear();

  QPlainTextEdit& editor_;
  QPointer<QPlainTextEdit> editorAlive_;  // the editor may go first when the window closes
  QPointer<TFindDialog> dialog_;
  QTimer pending_;
  // The marks last given to the editor. Their cursors move with the text, so after an
  // edit that made or broke no match they still equal a fresh search and the editor
  // need not be told again.
  QList<QTextEdit::ExtraSelection> marks_;
  bool marked_ = false;  // the editor's extra selections are ours
  int searchedFrom_ = 0;
  int searchedTo_ = 0;
};

}  // namespace lockleaf::ui
