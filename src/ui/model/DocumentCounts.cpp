// See DocumentCounts.h.
#include "ui/model/DocumentCounts.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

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

}  // namespace

TextCounts CountText(QStringView text) {
  TextCounts counts;
  bool inWord = false;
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
    const TextCounts c = CountText(QStringView(text).sliced(start, end - start));
    lines_.push_back({static_cast<std::int32_t>(c.words), static_cast<std::int32_t>(c.characters)});
    totals_.words += c.words;
    totals_.characters += c.characters;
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
    const TextCounts c = CountText(block.text());
    lines_.push_back({static_cast<std::int32_t>(c.words), static_cast<std::int32_t>(c.characters)});
    totals_.words += c.words;
    totals_.characters += c.characters;
  }
  totals_.characters += static_cast<std::int64_t>(lines_.size()) - 1;
}

void DocumentCounts::OnContentsChange(int from, int /*removed*/, int added) {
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
  for (std::ptrdiff_t i = start; i < start + changedOld; ++i) {
    totals_.words -= lines_[static_cast<std::size_t>(i)].words;
    totals_.characters -= lines_[static_cast<std::size_t>(i)].characters;
  }
  std::vector<LineCounts> fresh;
  fresh.reserve(static_cast<std::size_t>(changedNew));
  for (QTextBlock block = first;; block = block.next()) {
    const TextCounts c = CountText(block.text());
    fresh.push_back({static_cast<std::int32_t>(c.words), static_cast<std::int32_t>(c.characters)});
    totals_.words += c.words;
    totals_.characters += c.characters;
    if (block == last) break;
  }
  totals_.characters += newLines - oldLines;  // line breaks
  const auto at = lines_.begin() + start;
  if (changedOld == changedNew) {
    std::copy(fresh.begin(), fresh.end(), at);
  } else {
    lines_.erase(at, at + changedOld);
    lines_.insert(lines_.begin() + start, fresh.begin(), fresh.end());
  }
  emit Changed();
}

std::int64_t DocumentCounts::CodePointsBetween(int from, int to) const {
  if (to < from) std::swap(from, to);
  const QTextBlock first = document_.findBlock(from);
  const QTextBlock last = document_.findBlock(to);
  if (!first.isValid() || !last.isValid()) return 0;
  const QString firstText = first.text();
  if (first == last) return CodePoints(QStringView(firstText).mid(from - first.position(), to - from));
  std::int64_t n = CodePoints(QStringView(firstText).mid(from - first.position())) + 1;
  // Between a change and its notice the cache may lag behind: then the lines are read.
  if (static_cast<int>(lines_.size()) == document_.blockCount()) {
    for (int i = first.blockNumber() + 1; i < last.blockNumber(); ++i) {
      n += lines_[static_cast<std::size_t>(i)].characters + 1;
    }
  } else {
    for (QTextBlock block = first.next(); block.isValid() && block != last; block = block.next()) {
      n += CodePoints(block.text()) + 1;
    }
  }
  const QString lastText = last.text();
  return n + CodePoints(QStringView(lastText).left(to - last.position()));
}

}  // namespace lockleaf::ui
