// The clipboard that forgets: a generated password is marked secret for clipboard
// managers and removed after 30 seconds or at exit, only while the clipboard holds it.
#include <QClipboard>
#include <QDialog>
#include <QMimeData>
#include <QSpinBox>

#include <chrono>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "ui/security/ClipboardGuard.h"

namespace lockleaf::ui {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Click;
using test::EditorHarness;
using test::SecretText;

// Time moves only when a test adds to `now`, so thirty seconds pass without waiting. The clock
// handed out keeps a pointer to this struct, which therefore has to outlive the guard or program
// using it and must not be moved.
struct HandClock {
  std::chrono::milliseconds now{5'000'000};
  Clock AsClock() {
    return [this] { return now; };
  }
};

TEST(ClipboardGuard, SecretLeavesAfterThirtySecondsOrAtExitUnlessReplaced) {
  const struct {
    const char* name;
    std::chrono::milliseconds wait;
    bool userCopiedSince;
    bool leaveByExit;  // the guard is destroyed instead of its timer running
    QString clipboardAfter;  // after the wait; the exit that follows removes the secret in every case
  } cases[] = {
      {"still there one millisecond early", 30s - 1ms, false, false, QStringLiteral("S3cr3t")},
      {"removed at thirty seconds", 30s, false, false, QString()},
      {"what the user copied since stays", 31s, true, false, QStringLiteral("user text")},
      {"removed at exit", 1s, false, true, QString()},
      {"exit keeps what the user copied since", 1s, true, true, QStringLiteral("user text")},
  };
  // Each case gets a new prompt and clock, so no clipboard text or elapsed time carries over from
  // the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompt prompt;
    HandClock clock;
    {
      // The inner block ends the guard's life before the last check of the case: its destructor is
      // the exit being tested.
      ClipboardGuard guard(prompt, clock.AsClock());
      guard.Place(QStringLiteral("S3cr3t"));
      EXPECT_EQ(prompt.clipboard, QStringLiteral("S3cr3t"));
      EXPECT_TRUE(prompt.clipboardSecret);
      if (c.userCopiedSince) prompt.SetClipboardText(QStringLiteral("user text"));
      clock.now += c.wait;
      if (!c.leaveByExit) {
        // Check is called by hand because moving the hand clock fires no timer.
        guard.Check();
        EXPECT_EQ(prompt.clipboard, c.clipboardAfter);
      }
    }
    // In the first case the secret is still there after Check at 29.999 seconds, so here it is the
    // destructor that removed it.
    EXPECT_EQ(prompt.clipboard, c.userCopiedSince ? QStringLiteral("user text") : QString());
  }
}

TEST(ClipboardGuard, ANewSecretStartsItsOwnThirtySeconds) {
  ScriptedPrompt prompt;
  HandClock clock;
  ClipboardGuard guard(prompt, clock.AsClock());
  guard.Place(QStringLiteral("first"));
  clock.now += 20s;
  guard.Place(QStringLiteral("second"));
  // Now 40 seconds have passed since the first secret but 20 since the second. A deadline left
  // over from the first, at 30, would clear the clipboard here; the next 10 seconds reach the
  // second's own limit exactly.
  clock.now += 20s;
  guard.Check();
  EXPECT_EQ(prompt.clipboard, QStringLiteral("second"));
  clock.now += 10s;
  guard.Check();
  EXPECT_TRUE(prompt.clipboard.isEmpty());
  EXPECT_FALSE(guard.Holding());
}

TEST(ClipboardGuard, TheDesktopClipboardGetsTheManagersSecretHint) {
  QtPrompt prompt;
  prompt.SetSecretClipboardText(QStringLiteral("hunter2-but-longer"));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QStringLiteral("hunter2-but-longer"));
  EXPECT_EQ(data->data(QString::fromLatin1(kPasswordManagerHintFormat)), QByteArray("secret"));
  prompt.ClearClipboard();
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST(ClipboardGuard, GeneratedPasswordIsPlacedForThirtySecondsAndLeavesWithTheProgram) {
  HandClock clock;
  EditorHarness h;
  // The harness's program goes first. Assigning over it would build the new program while the old
  // one was still alive in the same folder.
  h.program.reset();
  h.program = std::make_unique<Program>(h.Dir(), h.prompt, h.random, clock.AsClock());
  h.prompt.saveFiles = {h.Dir() + QStringLiteral("g.xml")};
  QString generated;
  h.prompt.windows.push_back([&](QDialog& w) {
    Child<QSpinBox>(&w, "SpinEditPasswordLength")->setValue(20);
    Click(&w, "BitBtnGenerateRandomPassword");
    generated = QString::fromStdString(SecretText(&w, "EditMessagePassword"));
    w.close();
  });
  h.Trigger("MenuItemSave");
  EXPECT_EQ(h.prompt.Messages(),
            QStringList{QStringLiteral("Random password generated and copied to clipboard for 30 seconds.")});
  // Checked before the comparison below, which would also hold if both strings were empty.
  ASSERT_EQ(generated.size(), 20);
  EXPECT_EQ(h.prompt.clipboard, generated);
  EXPECT_TRUE(h.prompt.clipboardSecret);
  // Ten seconds is well short of the limit, so the removal further down comes from the program's
  // end and not from the time.
  clock.now += 10s;
  h.program->Clipboard().Check();
  EXPECT_EQ(h.prompt.clipboard, generated);
  h.program.reset();  // exit
  EXPECT_TRUE(h.prompt.clipboard.isEmpty());
}

}  // namespace
}  // namespace lockleaf::ui
