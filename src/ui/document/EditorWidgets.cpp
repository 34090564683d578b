// The editor and attachment list widgets of the main window.
#include "ui/document/EditorWidgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <QUrl>

#include "ui/document/EditorNavigation.h"
#include "ui/document/LongLineLayout.h"
#include "ui/document/UnshapedFont.h"

namespace lockleaf::ui {

QStringList DroppedFilePaths(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  // A document of the widget's own rather than its control's: the control deletes its own
  // document when another is set, and LoadPlainText briefly sets a placeholder.
  auto* own = new QTextDocument(this);
  own->setDocumentLayout(new QPlainTextDocumentLayout(own));
  setDocument(own);
  new LongLineLayout(*own);
  unshaped_ = new UnshapedFont(*own);
  unshaped_->Apply(font());
  // The window keeps its own history of whole-text snapshots; the widget's would only
  // cost memory and answer Ctrl+Z differently.
  setUndoRedoEnabled(false);
  setTabChangesFocus(false);
  setAcceptDrops(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { ++edits_; });
}

void TMemo::LoadPlainText(const QString& text) {
  // Filling the document while the view follows it costs a view update per line; with a
  // placeholder in view the view lays the text out once, which opens large files in about
  // two thirds of the time. The result is the same as setPlainText.
  QTextDocument* own = document();
  QTextDocument placeholder;
  placeholder.setDocumentLayout(new QPlainTextDocumentLayout(&placeholder));
  setDocument(&placeholder);
  own->setPlainText(text);
  setDocument(own);
  emit textChanged();
}

bool TMemo::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    // Tab types a tab character; its Ctrl form is the way out to the other controls.
    if (const std::optional<bool> forward = LeavesEditor(*static_cast<QKeyEvent*>(e))) {
      QWidget::focusNextPrevChild(*forward);
      return true;
    }
  }
  if (e->type() == QEvent::ShortcutOverride) {
    // Undo and redo belong to the window's menu, not to the widget.
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
      e->ignore();
      return false;
    }
  }
  return QPlainTextEdit::event(e);
}

// At a font change the editor's own handling gives its document the widget's font, which
// lays the whole text out; here the document takes it once, maybe without shaping (see
// UnshapedFont.h). The widget's font, which printing and the font dialog take, stays as
// chosen.
void TMemo::changeEvent(QEvent* e) {
  const bool font = e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange;
  if (!font || unshaped_ == nullptr) {
    QPlainTextEdit::changeEvent(e);
    return;
  }
  QAbstractScrollArea::changeEvent(e);
  unshaped_->Apply(this->font());
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  QString ch;
  if (!isReadOnly()) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (mods == Qt::NoModifier) ch = QString(QChar(13));
    } else if (e->key() == Qt::Key_Tab) {
      if (mods == Qt::NoModifier) ch = QString(QChar(9));
    } else if (!e->text().isEmpty() && (mods == Qt::NoModifier || mods == Qt::AltModifier ||
                                       mods == (Qt::ControlModifier | Qt::AltModifier))) {
      // One code point: a character outside the basic plane arrives as a surrogate pair.
      const QString text = e->text();
      const qsizetype units = text.front().isHighSurrogate() && text.size() >= 2 ? 2 : 1;
      const QString first = text.left(units);
      if (first.front().isPrint() || units == 2) ch = first;
    }
  }
  if (onBeforeKey) onBeforeKey();
  const quint64 before = edits_;
  QPlainTextEdit::keyPressEvent(e);
  if (edits_ == before) {
    if (onKeyWithoutEdit) onKeyWithoutEdit();
    return;
  }
  if (!ch.isEmpty()) {
    if (onCharacterKey) onCharacterKey(ch);
  } else if (onKeyEdit) {
    onKeyEdit();
  }
}

void TMemo::dragEnterEvent(QDragEnterEvent* e) {
  if (!DroppedFilePaths(e->mimeData()).isEmpty()) {
    e->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragEnterEvent(e);
}

void TMemo::dragMoveEvent(QDragMoveEvent* e) {
  if (!DroppedFilePaths(e->mimeData()).isEmpty()) {
    e->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragMoveEvent(e);
}

void TMemo::dropEvent(QDropEvent* e) {
  const QStringList paths = DroppedFilePaths(e->mimeData());
  if (!paths.isEmpty()) {
    e->acceptProposedAction();
    if (onFilesDropped) onFilesDropped(paths);
    return;
  }
  QPlainTextEdit::dropEvent(e);
}

TAttachmentList::TAttachmentList(QWidget* parent) : QTreeWidget(parent) {
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

void TAttachmentList::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
    if (onDeleteKey) onDeleteKey();
    e->accept();
    return;
  }
  QTreeWidget::keyPressEvent(e);  // Ctrl+A selects every row there
}

void TAttachmentList::dragEnterEvent(QDragEnterEvent* e) {
  if (!DroppedFilePaths(e->mimeData()).isEmpty()) e->acceptProposedAction();
  else e->ignore();
}

void TAttachmentList::dragMoveEvent(QDragMoveEvent* e) {
  if (!DroppedFilePaths(e->mimeData()).isEmpty()) e->acceptProposedAction();
  else e->ignore();
}

void TAttachmentList::dropEvent(QDropEvent* e) {
  const QStringList paths = DroppedFilePaths(e->mimeData());
  e->acceptProposedAction();
  if (!paths.isEmpty() && onFilesDropped) onFilesDropped(paths);
}

}  // namespace lockleaf::ui
