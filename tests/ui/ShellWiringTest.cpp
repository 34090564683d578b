// How the program body wires the windows to the models: every lock, whatever its source,
// is one count on the epoch and closes the windows that were open; the caption follows
// the key store.
#include <QDialog>

#include "ui/model/LockEpoch.h"
#include "ui/security/AutoLock.h"
#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;

TEST(ShellWiring, AutoLockCountsOnTheEpochAndClosesTheOpenWindow) {
  EditorHarness h;
  bool openAtLock = false;
  bool openAfterLock = true;
  h.prompt.whileOpen = [&](Kind kind, const QString& what) {
    if (kind != Kind::Window || what != QStringLiteral("FormAboutBox")) return;
    QDialog* about = h.Main().findChild<QDialog*>(QStringLiteral("FormAboutBox"));
    ASSERT_NE(about, nullptr);
    openAtLock = about->isVisible();
    h.program->Lock().LockNow();
    openAfterLock = about->isVisible();
  };
  h.prompt.windows.push_back([](QDialog&) {});
  h.Trigger("MenuItemAbout");
  EXPECT_TRUE(openAtLock);
  EXPECT_FALSE(openAfterLock);
  EXPECT_EQ(h.program->Epoch().Count(), 1u);
}

// Start-up builds the main window alone; each other window is made when first used, and
// once (the lock above closes such a window too).
TEST(ShellWiring, OtherWindowsAreMadeWhenFirstUsedAndOnlyOnce) {
  EditorHarness h;
  const QStringList others = {"FormReceiverSettings", "FormSetMessagePassword", "FormGiveMessagePassword",
                              "FormSend", "FormGiveProgramPassword", "FormAboutBox", "FormPageSetup"};
  for (QDialog* dialog : h.Main().findChildren<QDialog*>()) {
    EXPECT_FALSE(others.contains(dialog->objectName())) << dialog->objectName().toStdString() << " made at start";
  }
  std::vector<QDialog*> shown;
  for (int i = 0; i < 2; ++i) h.prompt.windows.push_back([&](QDialog& w) { shown.push_back(&w); });
  h.Trigger("MenuItemAbout");
  h.Trigger("MenuItemAbout");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(h.Main().findChildren<QDialog*>(QStringLiteral("FormAboutBox")).size(), 1);
}

// A key store without a user name leaves the caption without a dangling separator.
TEST(ShellWiring, StoreWithoutUserNameLeavesThePlainCaption) {
  EditorHarness h;  // the initial store: default password, no user name
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditProgramPassword", QString::fromUtf8(config::DefaultProgramPassword.data(),
                                                          static_cast<qsizetype>(config::DefaultProgramPassword.size())));
    Click(&w, "BitBtnGO");
  });
  h.prompt.openFiles = {TestData(QStringLiteral("msg_type0_to_alice.xml"))};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(h.prompt.Texts(Kind::Window), QStringList{"FormGiveProgramPassword"});
  EXPECT_EQ(h.Main().windowTitle(), QStringLiteral("Untitled \u2013 Lockleaf"));
}

}  // namespace
}  // namespace lockleaf::ui::test
