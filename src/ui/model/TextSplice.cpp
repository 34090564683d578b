// The common start and end of two texts, compared a line break for a line break.
#include "ui/model/TextSplice.h"

#include <algorithm>

namespace lockleaf::ui {

namespace {

bool Same(QChar current, QChar target) {
  return current == target || (target == QLatin1Char('\n') && current == QChar::ParagraphSeparator);
}

}  // namespace

TextSplice FindSplice(QStringView current, QStringView target) {
  const qsizetype shorter = std::min(current.size(), target.size());
  const QChar* c = current.data();
  const QChar* t = target.data();
  qsizetype prefix = 0;
  while (prefix < shorter && Same(c[prefix], t[prefix])) ++prefix;
  // The end is matched only in what the start left over, so the two never overlap.
  qsizetype suffix = 0;
  const qsizetype room = shorter - prefix;
  while (suffix < room && Same(c[current.size() - 1 - suffix], t[target.size() - 1 - suffix])) ++suffix;
  return {prefix, current.size() - prefix - suffix, target.sliced(prefix, target.size() - prefix - suffix)};
}

}  // namespace lockleaf::ui
