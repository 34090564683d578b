// See BusyDocument.h.
#include "ui/shell/BusyDocument.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QWidget>

namespace lockleaf::ui {

// Only actions enabled on entry are turned off and remembered, so one that was already off stays
// off when the destructor turns the listed ones back on.
BusyDocument::BusyDocument(QWidget& window, QPlainTextEdit& editor, QWidget& attachments)
    : editor_(&editor), attachments_(&attachments) {
  for (QAction* action : window.findChildren<QAction*>()) {
    if (!action->isEnabled()) continue;
    action->setEnabled(false);
    disabled_.emplace_back(action);
  }
  editorWasReadOnly_ = editor.isReadOnly();
  editor.setReadOnly(true);
  attachmentsWereEnabled_ = attachments.isEnabled();
  attachments.setEnabled(false);
}

// A QPointer turns null when its object is destroyed, so an action, editor or attachments widget
// deleted during the work is skipped.
BusyDocument::~BusyDocument() {
  for (const QPointer<QAction>& action : disabled_) {
    if (action) action->setEnabled(true);
  }
  if (editor_) editor_->setReadOnly(editorWasReadOnly_);
  if (attachments_) attachments_->setEnabled(attachmentsWereEnabled_);
}

}  // namespace lockleaf::ui
