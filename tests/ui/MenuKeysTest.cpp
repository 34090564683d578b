// The main window's menus by keyboard: every item reachable by its mnemonic within its
// menu, no shortcut bound twice, and the daily commands on the keys the menus show.
#include <QMenu>
#include <QMenuBar>

#include <map>

#include "UiTestSupport.h"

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
  };
  for (const auto& c : cases) {
    QAction* a = h.Item(c.item);
    ASSERT_NE(a, nullptr) << c.item;
    EXPECT_EQ(a->shortcut().toString().toStdString(), c.key.toString().toStdString()) << c.item;
    EXPECT_EQ(a->shortcutContext(), Qt::WindowShortcut) << c.item;
  }
  EXPECT_TRUE(h.Item("MenuItemExit")->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_F4)));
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
