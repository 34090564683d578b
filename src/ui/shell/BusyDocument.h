// While long work runs for the document (a save, an open), the commands that would race
// with it are off and the editor and the attachments take no edit; afterwards everything
// is as enabled as it was. The real prompt also holds back the user's input meanwhile;
// this covers what reaches the window in other ways (a shortcut, a scripted click).
#pragma once

#include <QPointer>

#include <vector>

class QAction;
class QPlainTextEdit;
class QWidget;

namespace lockleaf::ui {

class BusyDocument {
 public:
  BusyDocument(QWidget& window, QPlainTextEdit& editor, QWidget& attachments);
  ~BusyDocument();
  BusyDocument(const BusyDocument&) = delete;
  BusyDocument& operator=(const BusyDocument&) = delete;

 private:
  std::vector<QPointer<QAction>> disabled_;
  QPointer<QPlainTextEdit> editor_;
  QPointer<QWidget> attachments_;
  bool editorWasReadOnly_ = false;
  bool attachmentsWereEnabled_ = true;
};

}  // namespace lockleaf::ui
