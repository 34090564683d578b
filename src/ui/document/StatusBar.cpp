// See StatusBar.h.
#include "ui/document/StatusBar.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "ui/model/DocumentCounts.h"

namespace lockleaf::ui {

namespace {

QLabel* Field(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setContentsMargins(6, 0, 6, 0);
  return label;
}

QString Plural(std::int64_t n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

}  // namespace

TStatusBar::TStatusBar(QPlainTextEdit& editor, QWidget* parent)
    : QStatusBar(parent), editor_(editor), counts_(new DocumentCounts(*editor.document(), this)) {
  setObjectName(QStringLiteral("StatusBar"));
  LabelCaret = Field("LabelCaret", this);
  LabelSelection = Field("LabelSelection", this);
  LabelCounts = Field("LabelCounts", this);
  addWidget(LabelCaret);
  addWidget(LabelSelection);
  addPermanentWidget(LabelCounts);
  // Qt paints a passing message ("Saved notes.xml") without telling screen readers; as
  // the bar's description it is read with the bar, and Qt tells them of the change.
  setAccessibleName(QStringLiteral("Status"));
  connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) { setAccessibleDescription(text); });
  connect(&editor_, &QPlainTextEdit::cursorPositionChanged, this, [this] { ShowCaret(); });
  connect(&editor_, &QPlainTextEdit::selectionChanged, this, [this] { ShowCaret(); });
  connect(counts_, &DocumentCounts::Changed, this, [this] { ShowCounts(); });
  ShowCaret();
  ShowCounts();
}

void TStatusBar::ShowCaret() {
  const QTextCursor cursor = editor_.textCursor();
  const QTextBlock block = cursor.block();
  // Columns count code points from the line's start, as the line and word counts do.
  const std::int64_t column = counts_->CodePointsBetween(block.position(), cursor.position()) + 1;
  LabelCaret->setText(QStringLiteral("Ln %1, Col %2").arg(block.blockNumber() + 1).arg(column));
  if (cursor.hasSelection()) {
    LabelSelection->setText(QString::number(counts_->CodePointsBetween(cursor.selectionStart(), cursor.selectionEnd())) +
                            QStringLiteral(" selected"));
    LabelSelection->show();
  } else {
    LabelSelection->hide();
  }
}

void TStatusBar::ShowCounts() {
  const TextCounts totals = counts_->Totals();
  LabelCounts->setText(Plural(totals.words, "word", "words") + QStringLiteral(", ") +
                       Plural(totals.characters, "character", "characters"));
}

}  // namespace lockleaf::ui
