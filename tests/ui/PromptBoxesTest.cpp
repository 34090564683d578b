// The real prompt's message boxes as the keyboard meets them: every button answers to
// an Alt key of its own, and a box is wide enough for its caption even when its text
// is short. The boxes run their own event loop; each check runs inside it.
#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "ui/seam/Prompt.h"

namespace lockleaf::ui {
namespace {

// Runs `examine` on the box the call opens, then closes it with its last button.
void WhileBoxShows(const std::function<void()>& call, const std::function<void(QMessageBox&)>& examine) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "no message box opened";
    seen = true;
    examine(*box);
    box->buttons().constLast()->click();
  });
  call();
  EXPECT_TRUE(seen);
}

TEST(PromptBoxes, EveryButtonHasAMnemonicOfItsOwn) {
  QtPrompt prompt;
  const struct {
    const char* kind;
    std::function<void()> call;
    int buttons;
  } cases[] = {
      {"information", [&] { prompt.Information(QStringLiteral("Saved.")); }, 1},
      {"warning", [&] { prompt.Warning(QStringLiteral("Careful.")); }, 1},
      {"error", [&] { prompt.Error(QStringLiteral("File IO error")); }, 1},
      {"question", [&] { prompt.Confirm(QStringLiteral("Do you want to proceed?")); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    WhileBoxShows(c.call, [&](QMessageBox& box) {
      EXPECT_EQ(box.buttons().size(), c.buttons);
      QSet<QString> keys;
      for (QAbstractButton* button : box.buttons()) {
        const QString key = QKeySequence::mnemonic(button->text()).toString();
        EXPECT_FALSE(key.isEmpty()) << button->text().toStdString();
        EXPECT_FALSE(keys.contains(key)) << button->text().toStdString();
        keys.insert(key);
      }
    });
  }
}

// A question's caption says what is at stake; cut off in the title bar it says nothing.
TEST(PromptBoxes, ABoxWithAShortTextIsAsWideAsItsLongCaption) {
  QtPrompt prompt;
  const QString caption = QStringLiteral("Save the document without encryption, readable by anyone");
  bool answer = true;
  WhileBoxShows([&] { answer = prompt.Ask(caption, QStringLiteral("Sure?")); },
                [&](QMessageBox& box) {
                  const int titleButtons = 3 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
                  EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance(caption) + titleButtons)
                      << "box " << box.width() << " wide";
                  EXPECT_EQ(box.windowTitle(), caption);
                });
  EXPECT_FALSE(answer) << "the last button is No";
}

}  // namespace
}  // namespace lockleaf::ui
