// Snapshots that share one base text and keep only the span edited since that base.
#include "ui/model/EditorSnapshot.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "ui/model/DocumentText.h"

namespace lockleaf::ui {

QString EditorSnapshot::Text() const {
  QString out;
  out.reserve(Length());
  if (base) {
    out += QStringView(*base).left(prefix);
  }
  out += middle;
  if (base) {
    out += QStringView(*base).right(suffix);
  }
  out += tail;
  return out;
}

std::size_t EditorSnapshot::OwnBytes() const {
  return sizeof(EditorSnapshot) + static_cast<std::size_t>(middle.capacity() + tail.capacity()) * sizeof(QChar);
}

SnapshotTracker::SnapshotTracker(QTextDocument* document, QObject* parent) : QObject(parent), document_(document) {
  connect(document_, &QTextDocument::contentsChange, this, &SnapshotTracker::OnContentsChange);
}

void SnapshotTracker::OnContentsChange(int position, int charsRemoved, int charsAdded) {
  if (!base_) return;
  // Lengths here count the document's final paragraph separator, which no text holds.
  const qsizetype newCount = document_->characterCount();
  const qsizetype oldCount = newCount + charsRemoved - charsAdded;
  const qsizetype unchangedTail = std::max<qsizetype>(0, (oldCount - 1) - (qsizetype{position} + charsRemoved));
  if (!changed_) {
    prefixKeep_ = std::max<qsizetype>(0, position);
    suffixKeep_ = unchangedTail;
    changed_ = true;
  } else {
    prefixKeep_ = std::min<qsizetype>(prefixKeep_, std::max<qsizetype>(0, position));
    suffixKeep_ = std::min(suffixKeep_, unchangedTail);
  }
}

void SnapshotTracker::Adopt(const std::shared_ptr<const QString>& text) {
  // Characters the widget changes on the way in (a CR, a line separator, an unpaired
  // surrogate) would make the base differ from what the editor shows.
  if (!text || text->size() != document_->characterCount() - 1 || !KeepsItsCharacters(*text)) return;
  base_ = text;
  changed_ = false;
}

EditorSnapshot SnapshotTracker::Take(const QString& appended) {
  EditorSnapshot snapshot;
  snapshot.tail = appended;
  const qsizetype current = std::max<qsizetype>(0, document_->characterCount() - 1);
  if (base_ && changed_) {
    const qsizetype baseSize = base_->size();
    // Both kept ends must fit in the base and in the current text together.
    qsizetype prefix = std::min(prefixKeep_, baseSize);
    qsizetype suffix = std::min(suffixKeep_, baseSize - prefix);
    if (prefix + suffix > current) suffix = std::max<qsizetype>(0, current - prefix);
    const qsizetype middleLength = current - prefix - suffix;
    if (middleLength <= kMaxMiddle) {
      QTextCursor cursor(document_);
      cursor.setPosition(static_cast<int>(prefix));
      cursor.setPosition(static_cast<int>(prefix + middleLength), QTextCursor::KeepAnchor);
      snapshot.base = base_;
      snapshot.prefix = prefix;
      snapshot.middle = cursor.selectedText();
      snapshot.suffix = suffix;
      return snapshot;
    }
  } else if (base_ && !changed_) {
    snapshot.base = base_;
    snapshot.prefix = base_->size();
    return snapshot;
  }
  // A new base: the whole current text, shared by the snapshots that follow.
  QString text = document_->toRawText();
  text.squeeze();  // held for a long time: drop the slack of building it
  base_ = std::make_shared<const QString>(std::move(text));
  changed_ = false;
  snapshot.base = base_;
  snapshot.prefix = base_->size();
  return snapshot;
}

}  // namespace lockleaf::ui
