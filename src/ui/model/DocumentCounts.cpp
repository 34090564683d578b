// See DocumentCounts.h.
#include "ui/model/DocumentCounts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <numeric>

namespace lockleaf::ui {

namespace {

constexpr std::ptrdiff_t kRecountWholeLines = 1024;

std::int64_t CodePoints(QStringView text) {
  std::int64_t n = 0;
  for (const QChar c : text) {
    if (!c.isLowSurrogate()) ++n;
  }
  return n;
}

// Counts `text` as it continues a run that is inside a word when `inWord` is true, and
// leaves `inWord` as the run ends.
TextCounts CountRun(QStringView text, bool& inWord) {
  TextCounts counts;
  for (const QChar c : text) {
    if (c.isLowSurrogate()) continue;
    ++counts.characters;
    // QChar::isSpace covers the paragraph and line separators of the editor's text.
    const bool space = c.isSpace();
    if (!space && !inWord) ++counts.words;
    inWord = !space;
  }
  return counts;
}

std::int32_t Narrow(std::int64_t n) { return static_cast<std::int32_t>(n); }

}  // namespace

TextCounts CountText(QStringView text) {
  bool inWord = false;
  return CountRun(text, inWord);
}

DocumentCounts::LineCounts DocumentCounts::CountLine(QStringView text) {
  LineCounts line;
  line.units = Narrow(text.size());
  bool inWord = false;
  if (text.size() < kLongLine) {
    const TextCounts c = CountRun(text, inWord);
    line.words = Narrow(c.words);
    line.characters = Narrow(c.characters);
    return line;
  }
  line.pieces = std::make_unique<std::vector<Piece>>();
  for (qsizetype at = 0; at < text.size();) {
    // Pieces of one to two times the piece size; only the piece's counting needs to
    // know where it starts, so a piece may start inside a surrogate pair.
    const qsizetype left = text.size() - at;
    const qsizetype size = left < 2 * kPiece ? left : kPiece;
    const TextCounts c = CountRun(text.sliced(at, size), inWord);
    line.pieces->push_back({Narrow(size), Narrow(c.words), Narrow(c.characters)});
    line.words += Narrow(c.words);
    line.characters += Narrow(c.characters);
    at += size;
  }
  return line;
}

DocumentCounts::DocumentCounts(QTextDocument& document, QObject* parent) : QObject(parent), document_(document) {
  connect(&document_, &QTextDocument::contentsChange, this, &DocumentCounts::OnContentsChange);
  RecountAll();
}

void DocumentCounts::RecountAll() {
  // One copy of the whole text scanned line by line is far cheaper than asking each
  // block for its text: it is what opening a large file costs.
  const QString text = document_.toRawText();
  lines_.clear();
  lines_.reserve(static_cast<std::size_t>(document_.blockCount()));
  totals_ = {};
  qsizetype start = 0;
  while (true) {
    qsizetype end = text.indexOf(QChar::ParagraphSeparator, start);
    if (end < 0) end = text.size();
    lines_.push_back(CountLine(QStringView(text).sliced(start, end - start)));
    totals_.words += lines_.back().words;
    totals_.characters += lines_.back().characters;
    if (end == text.size()) break;
    start = end + 1;
  }
  totals_.characters += static_cast<std::int64_t>(lines_.size()) - 1;
  // Should the raw text ever not split into the blocks, they are counted one by one.
  if (static_cast<int>(lines_.size()) != document_.blockCount()) RecountBlocks();
  emit Changed();
}

void DocumentCounts::RecountBlocks() {
  lines_.clear();
  totals_ = {};
  for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
    lines_.push_back(CountLine(block.text()));
    totals_.words += lines_.back().words;
    totals_.characters += lines_.back().characters;
  }
  totals_.characters += static_cast<std::int64_t>(lines_.size()) - 1;
}

void DocumentCounts::OnContentsChange(int from, int removed, int added) {
  const auto oldLines = static_cast<std::ptrdiff_t>(lines_.size());
  const std::ptrdiff_t newLines = document_.blockCount();
  QTextBlock first = document_.findBlock(from);
  QTextBlock last = document_.findBlock(from + added);
  if (!first.isValid()) first = document_.lastBlock();
  if (!last.isValid()) last = document_.lastBlock();
  // The lines from `first` to `last` replace as many old lines as the block count says.
  const std::ptrdiff_t start = first.blockNumber();
  const std::ptrdiff_t changedNew = last.blockNumber() - start + 1;
  const std::ptrdiff_t changedOld = changedNew - (newLines - oldLines);
  // A change of many lines (a file loaded, a large paste) is cheaper counted whole, unless
  // it is a small part of the document (a large text filled in slices).
  if (start < 0 || changedOld < 1 || start + changedOld > oldLines ||
      (changedNew > kRecountWholeLines && changedNew * 4 > newLines)) {
    RecountAll();
    return;
  }
  if (changedOld == 1 && changedNew == 1 &&
      EditInsideLongLine(static_cast<std::size_t>(start), first, from - first.position(), removed, added)) {
    emit Changed();
    return;
  }
  for (std::ptrdiff_t i = start; i < start + changedOld; ++i) {
    totals_.words -= lines_[static_cast<std::size_t>(i)].words;
    totals_.characters -= lines_[static_cast<std::size_t>(i)].characters;
  }
  std::vector<LineCounts> fresh;
  fresh.reserve(static_cast<std::size_t>(changedNew));
  for (QTextBlock block = first;; block = block.next()) {
    fresh.push_back(CountLine(block.text()));
    totals_.words += fresh.back().words;
    totals_.characters += fresh.back().characters;
    if (block == last) break;
  }
  totals_.characters += newLines - oldLines;  // line breaks
  const auto at = lines_.begin() + start;
  if (changedOld == changedNew) {
    std::move(fresh.begin(), fresh.end(), at);
  } else {
    lines_.erase(at, at + changedOld);
    lines_.insert(lines_.begin() + start, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  }
  emit Changed();
}

// Recounts the pieces that hold the edited span and the character after it (whose word
// start depends on the character before it), and keeps the rest. False when the line
// has no pieces or the change does not add up, for a recount of the whole line.
bool DocumentCounts::EditInsideLongLine(std::size_t index, const QTextBlock& block, int offset, int removed,
                                        int added) {
  LineCounts& line = lines_[index];
  if (!line.pieces || line.pieces->empty()) return false;
  const std::int32_t units = block.length() - 1;
  if (offset < 0 || removed < 0 || added < 0 || offset + removed > line.units ||
      line.units - removed + added != units) {
    return false;
  }
  std::vector<Piece>& pieces = *line.pieces;
  // The piece holding `offset` (the last one for an edit at the line's end), then the
  // one holding the old position just past the removed span.
  std::size_t a = 0;
  std::int32_t begin = 0;
  while (a + 1 < pieces.size() && begin + pieces[a].units <= offset) begin += pieces[a++].units;
  std::size_t b = a;
  std::int32_t end = begin + pieces[a].units;
  while (b + 1 < pieces.size() && end <= offset + removed) end += pieces[++b].units;
  const int base = block.position();
  auto newEnd = [&] { return end - removed + added; };
  // A small span takes its neighbour in, so that deletions leave no crumbs; a span that
  // ends in a low surrogate takes the next piece, whose first word start looks past it.
  while (b + 1 < pieces.size() &&
         (newEnd() - begin < kPiece / 2 || document_.characterAt(base + newEnd() - 1).isLowSurrogate())) {
    end += pieces[++b].units;
  }
  // Inside a word before the span: the last character before it that is not a low
  // surrogate is not white space.
  bool inWord = false;
  for (int at = base + begin - 1; at >= base; --at) {
    const QChar c = document_.characterAt(at);
    if (c.isLowSurrogate()) continue;
    inWord = !c.isSpace();
    break;
  }
  const QString text = TextAt(base + begin, base + newEnd());
  std::vector<Piece> fresh;
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype left = text.size() - at;
    const qsizetype size = left < 2 * kPiece ? left : kPiece;
    const TextCounts c = CountRun(QStringView(text).sliced(at, size), inWord);
    fresh.push_back({Narrow(size), Narrow(c.words), Narrow(c.characters)});
    at += size;
  }
  if (fresh.empty() && pieces.size() == b - a + 1) fresh.push_back({0, 0, 0});
  const auto old = std::accumulate(pieces.begin() + static_cast<std::ptrdiff_t>(a),
                                   pieces.begin() + static_cast<std::ptrdiff_t>(b) + 1, Piece{0, 0, 0},
                                   [](Piece s, const Piece& p) {
                                     return Piece{s.units + p.units, s.words + p.words, s.characters + p.characters};
                                   });
  std::int32_t words = 0, characters = 0;
  for (const Piece& p : fresh) {
    words += p.words;
    characters += p.characters;
  }
  pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(a), pieces.begin() + static_cast<std::ptrdiff_t>(b) + 1);
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(a), fresh.begin(), fresh.end());
  line.units = units;
  line.words += words - old.words;
  line.characters += characters - old.characters;
  totals_.words += words - old.words;
  totals_.characters += characters - old.characters;
  return true;
}

QString DocumentCounts::TextAt(int from, int to) const {
  if (to <= from) return {};
  QTextCursor cursor(&document_);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  return cursor.selectedText();
}

// Between a change and its notice the cache may lag behind: then the line is read.
bool DocumentCounts::Synced(int line, const QTextBlock& block) const {
  return static_cast<int>(lines_.size()) == document_.blockCount() && line >= 0 &&
         lines_[static_cast<std::size_t>(line)].units == block.length() - 1;
}

std::int64_t DocumentCounts::CodePointsBefore(const QTextBlock& block, int offset) const {
  const int index = block.blockNumber();
  if (Synced(index, block)) {
    const LineCounts& line = lines_[static_cast<std::size_t>(index)];
    // As many code points as units: no surrogate pair, the offset is the count.
    if (line.characters == line.units) return offset;
    if (line.pieces) {
      std::int64_t n = 0;
      std::int32_t begin = 0;
      for (const Piece& p : *line.pieces) {
        if (begin + p.units > offset) break;
        n += p.characters;
        begin += p.units;
      }
      return n + CodePoints(TextAt(block.position() + begin, block.position() + offset));
    }
  }
  const QString text = block.text();
  return CodePoints(QStringView(text).left(offset));
}

std::int64_t DocumentCounts::CodePointsBetween(int from, int to) const {
  if (to < from) std::swap(from, to);
  const QTextBlock first = document_.findBlock(from);
  const QTextBlock last = document_.findBlock(to);
  if (!first.isValid() || !last.isValid()) return 0;
  const int fromOffset = from - first.position();
  const int toOffset = to - last.position();
  if (first == last) return CodePointsBefore(last, toOffset) - CodePointsBefore(first, fromOffset);
  const bool synced = static_cast<int>(lines_.size()) == document_.blockCount();
  const auto characters = [&](const QTextBlock& block) -> std::int64_t {
    if (synced && Synced(block.blockNumber(), block)) return lines_[static_cast<std::size_t>(block.blockNumber())].characters;
    return CodePoints(block.text());
  };
  std::int64_t n = characters(first) - CodePointsBefore(first, fromOffset) + 1;
  if (synced) {
    for (int i = first.blockNumber() + 1; i < last.blockNumber(); ++i) {
      n += lines_[static_cast<std::size_t>(i)].characters + 1;
    }
  } else {
    for (QTextBlock block = first.next(); block.isValid() && block != last; block = block.next()) {
      n += CodePoints(block.text()) + 1;
    }
  }
  return n + CodePointsBefore(last, toOffset);
}

}  // namespace lockleaf::ui
