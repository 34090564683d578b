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
