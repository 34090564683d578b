// The main window's menus by keyboard: every item reachable by its mnemonic within its
// menu, no shortcut bound twice, and the daily commands on the keys the menus show.
#include <QMenu>
#include <QMenuBar>

#include <map>

#include "UiTestSupport.h"
#include "ui/shell/MenuKeys.h"

namespace lockleaf::ui::test {
namespace {

// The menu and every submenu below it, the menu bar's menus included.
void CollectMenus(const QList<QAction*>& actions, std::vector<QMenu*>& out) {
  for (QAction* a : actions) {
    if (QMenu* sub = a->menu()) {
      out.push_back(sub);
      CollectMenus(sub->actions(), out);
    }
  }
}

TEST(MenuKeys, MnemonicsAreUniquePerMenuAndShortcutsUniqueOverall) {
  EditorHarness h;
  QMenuBar* bar = h.Main().menuBar();
  std::vector<std::pair<QString, QList<QAction*>>> levels{{QStringLiteral("menu bar"), bar->actions()}};
  std::vector<QMenu*> menus;
  CollectMenus(bar->actions(), menus);
  ASSERT_FALSE(menus.empty());
  for (QMenu* m : menus) levels.emplace_back(m->objectName(), m->actions());

  std::map<QString, QString> shortcutOwner;
  for (const auto& [menuName, actions] : levels) {
    std::map<QString, QString> mnemonicOwner;
    for (QAction* a : actions) {
      if (a->isSeparator()) continue;
      // The disabled "(none)" line of an empty recent list is no command.
      if (a->objectName().isEmpty() && !a->isEnabled()) continue;
      const QString name = a->objectName().isEmpty() ? a->text() : a->objectName();
      const QString mnemonic = QKeySequence::mnemonic(a->text()).toString();
      EXPECT_FALSE(mnemonic.isEmpty()) << menuName.toStdString() << ": " << a->text().toStdString();
      if (!mnemonic.isEmpty()) {
        const auto [it, fresh] = mnemonicOwner.emplace(mnemonic, name);
        EXPECT_TRUE(fresh) << menuName.toStdString() << ": " << mnemonic.toStdString() << " on "
                           << it->second.toStdString() << " and " << name.toStdString();
      }
      for (const QKeySequence& key : a->shortcuts()) {
        const auto [it, fresh] = shortcutOwner.emplace(key.toString(), name);
        EXPECT_TRUE(fresh) << key.toString().toStdString() << " on " << it->second.toStdString() << " and "
                           << name.toStdString();
      }
    }
  }
}

// The key a menu shows beside an item is its first shortcut.
TEST(MenuKeys, DailyCommandsShowTheirKeys) {
  EditorHarness h;
  const struct {
    const char* item;
    QKeySequence key;
  } cases[] = {
      {"MenuItemSaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"MenuItemWordWrap", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
      {"MenuItemShowAttachments", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
      {"MenuItemRecediverSettings", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
      {"MenuItemSend", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
      {"MenuItemExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"MenuItemGoToLine", QKeySequence(Qt::CTRL | Qt::Key_L)},
      {"MenuItemZoomIn", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
      {"MenuItemZoomOut", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
      {"MenuItemZoomReset", QKeySequence(Qt::CTRL | Qt::Key_0)},
  };
  for (const auto& c : cases) {
    QAction* a = h.Item(c.item);
    ASSERT_NE(a, nullptr) << c.item;
    EXPECT_EQ(a->shortcut().toString().toStdString(), c.key.toString().toStdString()) << c.item;
    EXPECT_EQ(a->shortcutContext(), Qt::WindowShortcut) << c.item;
  }
  EXPECT_TRUE(h.Item("MenuItemExit")->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_F4)));
  EXPECT_TRUE(h.Item("MenuItemZoomIn")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)));
}

// Whatever the platform theme makes of Quit (nothing under qt6ct, Ctrl+Q under most
// others, anything under a theme of the future), Exit is on Ctrl+Q exactly once: a
// second Ctrl+Q, on the same item or another, would make Qt drop the press.
TEST(MenuKeys, ExitIsOnCtrlQWhateverTheThemeSays) {
  const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q), altF4(Qt::ALT | Qt::Key_F4);
  const QList<QList<QKeySequence>> themes = {
      {},
      {ctrlQ},
      {ctrlQ, altF4},
      {QKeySequence(Qt::CTRL | Qt::Key_W)},
      {QKeySequence(), ctrlQ},
  };
  for (const QList<QKeySequence>& theme : themes) {
    QSet<QKeySequence> taken;
    const QList<QKeySequence> keys = ClaimKeys(ExitKeys(theme), taken);
    const std::string named = QKeySequence::listToString(theme).toStdString();
    ASSERT_FALSE(keys.isEmpty()) << named;
    EXPECT_EQ(keys.first(), ctrlQ) << named;
    EXPECT_EQ(keys.count(ctrlQ), 1) << named;
    EXPECT_EQ(keys.count(altF4), 1) << named;
    EXPECT_FALSE(keys.contains(QKeySequence())) << named;
    for (const QKeySequence& k : theme) {
      if (!k.isEmpty()) {
        EXPECT_TRUE(keys.contains(k)) << named << ": the theme's own key is kept too";
      }
    }
  }
}

TEST(MenuKeys, AKeyTakenByAnEarlierItemIsNotBoundAgain) {
  QSet<QKeySequence> taken;
  const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W), ctrlL(Qt::CTRL | Qt::Key_L);
  EXPECT_EQ(ClaimKeys({ctrlW}, taken), QList<QKeySequence>{ctrlW});
  EXPECT_EQ(ClaimKeys({ctrlW, ctrlL, ctrlL}, taken), QList<QKeySequence>{ctrlL});
  // Ctrl+Shift+= is the press of Ctrl++ on many layouts, which the keyboard layer offers
  // as both; bound beside Ctrl++ it would match that press twice and silence zoom in.
  const QList<QKeySequence> zoomIn = ZoomInKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal)});
  EXPECT_FALSE(zoomIn.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal)));
  EXPECT_TRUE(zoomIn.contains(QKeySequence(Qt::CTRL | Qt::Key_Plus)));
}

// A shortcut pressed in the editor runs its command: the editor claims none of them.
TEST(MenuKeys, ShortcutsReachTheirCommandsFromTheEditor) {
  EditorHarness h;
  h.Main().show();
  h.Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.Main()));
  h.Main().MemoMain()->setFocus();
  for (const char* item : {"MenuItemWordWrap", "MenuItemShowAttachments"}) {
    QAction* a = h.Item(item);
    const bool before = a->isChecked();
    QTest::keySequence(&h.Main(), a->shortcut());
    EXPECT_NE(a->isChecked(), before) << item;
  }
  h.prompt.windows.push_back([](QDialog&) {});
  QTest::keySequence(&h.Main(), h.Item("MenuItemRecediverSettings")->shortcut());
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Window), QStringList{"FormReceiverSettings"});
  QTest::keySequence(&h.Main(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_FALSE(h.Main().isVisible());
}

}  // namespace
}  // namespace lockleaf::ui::test
