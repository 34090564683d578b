// The main window's side of a later start: it comes out of the task bar and to the
// front, a handed-over file opens only after the unsaved-work question, and never while
// a dialog of another command is up.
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

#include "UiTestSupport.h"
#include "ui/shell/HandOverToWindow.h"
#include "ui/shell/SingleInstance.h"

namespace lockleaf::ui::test {
namespace {

const QString kLoseWork = QStringLiteral("Do you want to proceed losing the current work?");

// Emits the signals of TSingleInstance directly, so no second process is needed to play the later
// start. The member order matters: instance is built from the path of runtime, and being declared
// last of the three objects it is destroyed first, before the directory and the window its signals
// act on.
class HandOverWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectHandOver(instance, h.Main(), h.prompt);
    h.Main().show();
    file = h.Dir() + QStringLiteral("handed.txt");
    // The file is closed when f leaves SetUp, so its contents are written out before a test hands
    // it over.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("from the later start");
  }

  QString Shown() { return h.Main().MemoMain()->toPlainText(); }
  bool Opened() { return Shown().startsWith(QStringLiteral("from the later start")); }

  EditorHarness h;
  QTemporaryDir runtime;
  TSingleInstance instance{QStringLiteral("unused"), runtime.path()};
  QString file;
};

TEST_F(HandOverWindow, AMinimisedWindowComesBack) {
  for (const bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "file" : "raise");
    h.Main().showMinimized();
    ASSERT_TRUE(h.Main().windowState() & Qt::WindowMinimized);
    if (withFile) {
      emit instance.fileHandedOver(file);
    } else {
      emit instance.raiseRequested();
    }
    EXPECT_FALSE(h.Main().windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(h.Main().isVisible());
  }
}

// The first row scripts a refusal that must go unused: without unsaved work no question is asked
// and the file opens.
TEST_F(HandOverWindow, UnsavedWorkIsAskedAboutFirst) {
  struct Case {
    bool unsaved;
    bool answer;
    bool opened;
  };
  const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "unsaved " << c.unsaved << ", answer " << c.answer);
    h.Main().MemoMain()->clear();
    // Clearing is itself an edit, so the mark comes after it; otherwise a row without a draft
    // could still count as unsaved.
    h.Main().MarkSaved();
    if (c.unsaved) h.Type(QStringLiteral("draft"));
    h.prompt.Clear();
    h.prompt.confirms = {c.answer};
    emit instance.fileHandedOver(file);
    EXPECT_EQ(Opened(), c.opened) << Shown().toStdString();
    EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question), c.unsaved ? QStringList{kLoseWork} : QStringList{});
    if (!c.opened) {
      EXPECT_EQ(Shown(), QStringLiteral("draft"));
    }
  }
}

TEST_F(HandOverWindow, AFileWaitsWhileADialogIsUp) {
  QDialog dialog(&h.Main());
  dialog.setWindowModality(Qt::ApplicationModal);
  // show() returns at once, where exec() would block the test before the file is handed over.
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  emit instance.fileHandedOver(file);
  // Keeps the event loop turning, so an opening that was merely postponed would have time to
  // happen and be noticed.
  QTest::qWait(600);
  EXPECT_FALSE(Opened());
  dialog.close();
  // Opening need not follow the close at once: this polls for up to 100 times 20 ms, about two
  // seconds, and stops as soon as the text is there.
  for (int i = 0; i < 100 && !Opened(); ++i) QTest::qWait(20);
  EXPECT_TRUE(Opened()) << Shown().toStdString();
}

}  // namespace
}  // namespace lockleaf::ui::test
