// The dialogs by keyboard alone, with the keys going where a real key goes (to the
// focused control first): the Alt keys the captions underline do what the buttons and
// labels do, and Escape from a password field is the window's Cancel.
#include <QDialog>
#include <QDoubleSpinBox>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/print/FormPageSetup.h"

namespace lockleaf::ui::test {
namespace {

// The window active, as under a window manager: an Alt key only reaches the active window.
void Activate(QWidget& window) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << window.objectName().toStdString();
}

void PressIn(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
  QTest::keyClick(target, key, modifiers);
}

// A button's Alt key shows the button pressed for a moment before it clicks.
bool ClosesSoon(QWidget& window) {
  return QTest::qWaitFor([&] { return !window.isVisible(); }, 2000);
}

// Opens a program window by objectName through the prompt and runs `keys` while it shows.
void WithProgramWindow(EditorHarness& h, const char* name, const std::function<void(QDialog&)>& keys) {
  h.program->MakeEveryWindow();
  auto* window = h.Main().findChild<QDialog*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  ASSERT_NE(window, nullptr) << name;
  h.prompt.windows.push_back([&](QDialog& shown) {
    Activate(shown);
    keys(shown);
  });
  h.prompt.ShowModal(*window);
}

TEST(DialogKeys, AltKeysPressTheButtonsOfThePasswordWindows) {
  const struct {
    const char* window;
    const char* field;
    Qt::Key key;
    int result;
  } cases[] = {
      {"FormGiveMessagePassword", "EditMessagePassword", Qt::Key_G, QDialog::Accepted},
      {"FormGiveMessagePassword", "EditMessagePassword", Qt::Key_C, QDialog::Rejected},
      {"FormGiveProgramPassword", "EditProgramPassword", Qt::Key_G, QDialog::Accepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " Alt+" + QKeySequence(c.key).toString().toStdString());
    EditorHarness h;
    bool closedByKey = false;
    WithProgramWindow(h, c.window, [&](QDialog& w) {
      EXPECT_EQ(w.focusWidget(), Child<QWidget>(&w, c.field)) << "the field has the keyboard";
      SetField(&w, c.field, QStringLiteral("typed"));
      PressIn(w, c.key, Qt::AltModifier);
      closedByKey = ClosesSoon(w);
      EXPECT_EQ(w.result(), c.result);
    });
    EXPECT_TRUE(closedByKey);
  }
}

TEST(DialogKeys, EscapeFromThePasswordFieldCancelsTheSaveWithItsNotice) {
  EditorHarness h;
  WithProgramWindow(h, "FormSetMessagePassword", [&](QDialog& w) {
    ASSERT_EQ(w.focusWidget(), Child<QWidget>(&w, "EditMessagePassword"));
    SetField(&w, "EditMessagePassword", QStringLiteral("typed"));
    PressIn(w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(SecretText(&w, "EditMessagePassword"), "") << "closing empties the field";
  });
  EXPECT_EQ(h.prompt.Messages(), QStringList{QStringLiteral("File NOT saved.")});
}

// A label's Alt key takes the keyboard to its field: the four margins are told apart.
TEST(DialogKeys, PageSetupLabelsLeadToTheirMargins) {
  EditorHarness h;
  WithProgramWindow(h, "FormPageSetup", [&](QDialog& w) {
    for (const auto& [key, field] : {std::pair{Qt::Key_B, "FloatSpinEditBottom"}, {Qt::Key_R, "FloatSpinEditRight"},
                                     {Qt::Key_L, "FloatSpinEditLeft"}, {Qt::Key_T, "FloatSpinEditTop"}}) {
      PressIn(w, key, Qt::AltModifier);
      ASSERT_NE(w.focusWidget(), nullptr);
      EXPECT_EQ(w.focusWidget()->objectName().toStdString(), field);
    }
    PressIn(w, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(ClosesSoon(w)) << "Close";
  });
}

// The editor takes Tab as a character, so Shift+Tab is the way out of it to the panel.
TEST(DialogKeys, ShiftTabLeavesTheEditorThatKeepsTab) {
  EditorHarness h;
  h.Main().show();
  Activate(h.Main());
  QWidget* memo = h.Main().MemoMain();
  memo->setFocus(Qt::TabFocusReason);
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), memo);
  EXPECT_EQ(h.Main().DocumentText(), "\t");
  QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "BitBtnSaveAs");
  EXPECT_EQ(h.Main().DocumentText(), "\t") << "Shift+Tab typed nothing";
  h.Main().hide();
}

}  // namespace
}  // namespace lockleaf::ui::test
