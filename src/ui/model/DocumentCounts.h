// Words and characters of an editor document, kept up to date edit by edit: each line's
// counts are cached, and a change recounts only the lines it touched. A long line is
// cached in pieces of about a thousand characters, and an edit inside it recounts only
// the pieces it touched, so a key press costs the size of the edit, not of its line nor
// of the document.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace lockleaf::ui {

struct TextCounts {
  std::int64_t words = 0;       // runs of characters between white space
  std::int64_t characters = 0;  // code points; a line break counts as one
  bool operator==(const TextCounts&) const = default;
};

// The counts of one piece of text, from scratch.
TextCounts CountText(QStringView text);

class DocumentCounts final : public QObject {
  Q_OBJECT
 public:
  // Lines of at least this many UTF-16 units are kept in pieces.
  static constexpr std::int32_t kLongLine = 4096;
  static constexpr std::int32_t kPiece = 1024;

  // The document must outlive this object.
  explicit DocumentCounts(QTextDocument& document, QObject* parent = nullptr);

  TextCounts Totals() const { return totals_; }
  // Code points between two positions of the document (line breaks count one).
  std::int64_t CodePointsBetween(int from, int to) const;

 signals:
  void Changed();

 private:
  // A stretch of a long line: its words are the word starts inside it, each judged
  // against the character before it, which may lie in the previous piece.
  struct Piece {
    std::int32_t units;
    std::int32_t words;
    std::int32_t characters;
  };
  struct LineCounts {
    std::int32_t words = 0;
    std::int32_t characters = 0;
    std::int32_t units = 0;                       // UTF-16 length, without the line break
    std::unique_ptr<std::vector<Piece>> pieces;  // long lines only, in order
  };
  void OnContentsChange(int from, int removed, int added);
  void RecountAll();
  void RecountBlocks();
  bool EditInsideLongLine(std::size_t line, const QTextBlock& block, int offset, int removed, int added);
  bool Synced(int line, const QTextBlock& block) const;
  // Code points of the block before `offset` (UTF-16 units from the block's start).
  std::int64_t CodePointsBefore(const QTextBlock& block, int offset) const;
  QString TextAt(int from, int to) const;

  static LineCounts CountLine(QStringView text);

  QTextDocument& document_;
  std::vector<LineCounts> lines_;  // one per block, in order
  TextCounts totals_;
};

}  // namespace lockleaf::ui
