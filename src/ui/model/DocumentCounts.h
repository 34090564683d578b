// Words and characters of an editor document, kept up to date edit by edit: each line's
// counts are cached, and a change recounts only the lines it touched, so a key press
// costs the length of one line however large the document is.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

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
  // The document must outlive this object.
  explicit DocumentCounts(QTextDocument& document, QObject* parent = nullptr);

  TextCounts Totals() const { return totals_; }
  // Code points between two positions of the document (line breaks count one).
  std::int64_t CodePointsBetween(int from, int to) const;

 signals:
  void Changed();

 private:
  struct LineCounts {
    std::int32_t words;
    std::int32_t characters;
  };
  void OnContentsChange(int from, int removed, int added);
  void RecountAll();
  void RecountBlocks();

  QTextDocument& document_;
  std::vector<LineCounts> lines_;  // one per block, in order
  TextCounts totals_;
};

}  // namespace lockleaf::ui
