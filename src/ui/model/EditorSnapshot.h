// How the editor stores its undo snapshots cheaply: each snapshot shares one immutable
// copy of an earlier text (the base) and keeps only what differs from it, found from the
// document's own change notifications, so a key press in a large document costs the size
// of the edited span, not the size of the document.
#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

class QTextDocument;

namespace lockleaf::ui {

// One snapshot: base[0, prefix) + middle + base[size - suffix, size) + tail, in the
// editor's raw form (paragraph separators between lines).
struct EditorSnapshot {
  std::shared_ptr<const QString> base;
  qsizetype prefix = 0;
  QString middle;
  qsizetype suffix = 0;
  QString tail;
  int caret = 0;  // the caret's position in the editor when the snapshot was taken

  bool IsEmptyText() const { return prefix == 0 && suffix == 0 && middle.isEmpty() && tail.isEmpty(); }
  qsizetype Length() const { return prefix + middle.size() + suffix + tail.size(); }
  QString Text() const;
  // Bytes this snapshot holds on its own, not counting the shared base.
  std::size_t OwnBytes() const;
};

// Follows one document and hands out snapshots of its current text.
class SnapshotTracker final : public QObject {
  Q_OBJECT
 public:
  // A new base is taken once the edited span since the last base grows beyond this.
  static constexpr qsizetype kMaxMiddle = 64 * 1024;

  explicit SnapshotTracker(QTextDocument* document, QObject* parent = nullptr);

  // The document holds `text` (in the editor's form, LF between lines), just loaded: it
  // becomes the base, so that the first snapshot of a large document copies nothing of
  // it. Ignored unless the document's text is that one character for character.
  void Adopt(const std::shared_ptr<const QString>& text);

  // The document's whole current text followed by `appended` (nothing by default).
  EditorSnapshot Take(const QString& appended = {});

 private:
  void OnContentsChange(int position, int charsRemoved, int charsAdded);

  QTextDocument* document_;
  std::shared_ptr<const QString> base_;
  bool changed_ = true;  // true: no usable base yet
  qsizetype prefixKeep_ = 0;
  qsizetype suffixKeep_ = 0;
};

}  // namespace lockleaf::ui
