// The windows as a screen reader, the keyboard alone and a large font meet them:
// named controls, mnemonics, Tab order, layouts that make room for their text,
// warning texts readable on a dark theme, and spoken status changes. One table of
// window cases drives the checks; a window added to it gets them all. Every window the
// program builds is also walked without being listed, for names, mnemonics and Tab.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "AccessibleTree.h"
#include "UiTestSupport.h"
#include "ui/document/FindDialogs.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/PasswordGate.h"
#include "ui/shell/FormAboutBox.h"

namespace lockleaf::ui {
namespace {

using test::EditorHarness;

void UnlockPanel(QWidget& window) {
  auto* gate = window.findChild<TPanelGate*>(QStringLiteral("PanelGate"));
  ASSERT_NE(gate, nullptr);
  test::SetSecretText(*gate->EditPassword, QStringLiteral("mango"));
  gate->BitBtnActivate->click();
  ASSERT_TRUE(gate->isHidden()) << "the default password did not open the store";
}

// Shows a window of the harness's program and runs the given check while it shows.
using WindowOpener = std::function<void(EditorHarness&, const std::function<void(QWidget&)>&)>;

// A modal window opened from its menu item, through the prompt seam.
WindowOpener ByMenu(const char* menuItem) {
  return [menuItem](EditorHarness& h, const std::function<void(QWidget&)>& whileShown) {
    h.Main().MarkSaved();  // Send opens without the unsaved-work question
    h.prompt.windows.push_back([whileShown](QDialog& window) { whileShown(window); });
    h.Trigger(menuItem);
  };
}

// A window of the program found by its objectName, shown modally through the prompt
// as the commands that need it show it.
WindowOpener ByName(const char* objectName) {
  return [objectName](EditorHarness& h, const std::function<void(QWidget&)>& whileShown) {
    h.program->MakeEveryWindow();
    auto* window = h.Main().findChild<QDialog*>(QString::fromLatin1(objectName), Qt::FindDirectChildrenOnly);
    ASSERT_NE(window, nullptr) << objectName;
    h.prompt.windows.push_back([whileShown](QDialog& shown) { whileShown(shown); });
    h.prompt.ShowModal(*window);
  };
}

// A modeless dialog of the main window, opened by its menu item and closed afterwards.
WindowOpener Modeless(const char* menuItem, const char* objectName) {
  return [menuItem, objectName](EditorHarness& h, const std::function<void(QWidget&)>& whileShown) {
    h.Trigger(menuItem);
    h.program->MakeEveryWindow();
    auto* window = h.Main().findChild<QDialog*>(QString::fromLatin1(objectName), Qt::FindDirectChildrenOnly);
    ASSERT_NE(window, nullptr) << objectName;
    ASSERT_TRUE(window->isVisible()) << objectName;
    whileShown(*window);
    window->close();
  };
}

// The main window itself, with its menus.
void ShowMain(EditorHarness& h, const std::function<void(QWidget&)>& whileShown) {
  h.Main().show();
  whileShown(h.Main());
  h.Main().hide();
}

// One window in one state: how to open it, what to do once it shows, and the
// objectNames Tab visits from its first field. A window added here gets every check.
struct WindowCase {
  const char* label;
  WindowOpener open;
  std::function<void(QWidget&)> prepare;
  QStringList tabOrder;
};

const std::vector<WindowCase>& WindowCases() {
  static const std::vector<WindowCase> cases = {
      {"ReceiverSettingsLocked", ByMenu("MenuItemRecediverSettings"), nullptr, {"EditPassword", "BitBtnActivate"}},
      {"ReceiverSettingsUnlocked",
       ByMenu("MenuItemRecediverSettings"),
       UnlockPanel,
       {"EditCurrentPassword", "EditNewPassword", "EditConfirmNewPassword", "BitBtnChangePassword",
        "EditUsernameNickname", "ComboBoxKeysize", "BitBtnGenerate", "BitBtnExportPublicKey", "EditFingerprint",
        "SpinEditAutoLockMinutes", "BitBtnCancel", "BitBtnSave"}},
      {"SendLocked", ByMenu("MenuItemSend"), nullptr, {"EditPassword", "BitBtnActivate"}},
      {"SendUnlocked",
       ByMenu("MenuItemSend"),
       UnlockPanel,
       {"ListViewFriends", "BitBtnAddFriend", "BitBtnCheckAll", "BitBtnRemove", "BitBtnExportFriendsKeys",
        "BitBtnEncryptMessage", "BitBtnClose"}},
      {"About",
       ByMenu("MenuItemAbout"),
       nullptr,
       {"ImageCorvaneLogo", "ImageDonate", "MemoInfo", "BitBtnOfficialPage", "BitBtnSWDocumentation",
        "BitBtnDownloadLatestVersion"}},
      // The editor keeps Tab for the tab character: the walk starts after it and ends in
      // it (Shift+Tab leaves it, see the keyboard tests).
      {"Main", ShowMain, nullptr, {"ListViewAttachments", "BitBtnAddFiles", "BitBtnRemove", "BitBtnClearAll",
                                   "BitBtnSaveAs", "MemoMain"}},
      {"GiveMessagePassword", ByName("FormGiveMessagePassword"), nullptr,
       {"EditMessagePassword", "BitBtnCancel", "BitBtnGO"}},
      {"GiveProgramPassword", ByName("FormGiveProgramPassword"), nullptr,
       {"EditProgramPassword", "BitBtnCancel", "BitBtnGO"}},
      {"SetMessagePassword",
       ByName("FormSetMessagePassword"),
       nullptr,
       {"CheckBoxSetPassword", "EditMessagePassword", "EditConfirmMessagePassword", "CheckBoxShowPassword",
        "SpinEditPasswordLength", "BitBtnGenerateRandomPassword", "BitBtnCancel", "BitBtnSet"}},
      {"SetMessagePasswordWithout",
       ByName("FormSetMessagePassword"),
       [](QWidget& w) { test::Child<QCheckBox>(&w, "CheckBoxSetPassword")->setChecked(false); },
       {"CheckBoxSetPassword", "RadioButtonUnformattedRAWInput", "BitBtnCancel", "BitBtnSet"}},
      {"PageSetup",
       ByName("FormPageSetup"),
       [](QWidget& w) { test::Child<QCheckBox>(&w, "CheckBoxInsertTitleH")->setChecked(true); },
       {"FloatSpinEditTop", "FloatSpinEditLeft", "FloatSpinEditRight", "FloatSpinEditBottom",
        "CheckBoxInsertPageNumberH", "CheckBoxInsertFilenameH", "CheckBoxInsertDateTimeH", "CheckBoxInsertTitleH",
        "EditHeaderCaption", "BitBtnClose"}},
      {"Find",
       Modeless("MenuItemFind", "FindDialog"),
       nullptr,
       {"EditFindText", "CheckBoxCaseSensitive", "RadioButtonForward", "ButtonFind", "ButtonCancel"}},
      {"Replace",
       Modeless("MenuItemReplace", "ReplaceDialog"),
       nullptr,
       {"EditFindText", "EditReplaceText", "CheckBoxCaseSensitive", "RadioButtonForward", "ButtonFind",
        "ButtonReplace", "ButtonReplaceAll", "ButtonCancel"}},
  };
  return cases;
}

// Opens the case's window, brings it into the case's state and runs `check` while it shows.
void WithWindow(EditorHarness& h, const WindowCase& c, const std::function<void(QWidget&)>& check) {
  bool ran = false;
  c.open(h, [&](QWidget& window) {
    if (c.prepare) c.prepare(window);
    if (window.layout() != nullptr) window.layout()->activate();
    QApplication::processEvents();  // the resizes and layout requests the activation posted
    check(window);
    ran = true;
  });
  EXPECT_TRUE(ran) << c.label << " did not open";
  EXPECT_TRUE(h.prompt.unexpected.empty()) << h.prompt.unexpected.join(QStringLiteral("; ")).toStdString();
}

// The application's font and palette for one test, put back afterwards.
class AppLook {
 public:
  AppLook() : font_(QApplication::font()), palette_(QApplication::palette()) {}
  ~AppLook() {
    QApplication::setFont(font_);
    QApplication::setPalette(palette_);
  }
  static void PointSize(int points) {
    QFont font = QApplication::font();
    font.setPointSize(points);
    QApplication::setFont(font);
  }
  static QPalette Dark() {
    QPalette dark;
    for (const auto& [role, colour] :
         {std::pair{QPalette::Window, QColor(45, 45, 48)}, {QPalette::WindowText, QColor(230, 230, 230)},
          {QPalette::Base, QColor(30, 30, 30)}, {QPalette::AlternateBase, QColor(50, 50, 50)},
          {QPalette::Text, QColor(230, 230, 230)}, {QPalette::Button, QColor(60, 60, 64)},
          {QPalette::ButtonText, QColor(230, 230, 230)}, {QPalette::Highlight, QColor(38, 79, 120)},
          {QPalette::HighlightedText, QColor(255, 255, 255)}}) {
      dark.setColor(role, colour);
    }
    return dark;
  }

 private:
  QFont font_;
  QPalette palette_;
};

// The contrast ratio of two colours as the web accessibility guidelines define it.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a) + 0.05;
  const double lb = luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

class AccessibleWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AccessibleWindows, EveryControlHasItsOwnNameAndEveryButtonItsOwnMnemonic) {
  EditorHarness h;
  WithWindow(h, GetParam(), [](QWidget& window) {
    EXPECT_FALSE(test::VisibleControls(&window).empty());
    EXPECT_EQ(test::Lines(test::NamingProblems(&window)), "");
    EXPECT_EQ(test::Lines(test::MnemonicProblems(&window)), "");
  });
}

TEST_P(AccessibleWindows, TabVisitsEveryControlInReadingOrder) {
  EditorHarness h;
  WithWindow(h, GetParam(), [](QWidget& window) {
    const QStringList expected = GetParam().tabOrder;
    auto* first = window.findChild<QWidget*>(expected.first());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(test::Lines(test::TabOrder(first)), test::Lines(expected));
  });
}

TEST_P(AccessibleWindows, AtTwelvePointsNothingIsClippedAndTheWindowFitsASmallScreen) {
  AppLook look;
  AppLook::PointSize(12);
  EditorHarness h;
  // Shown once before, locked: what it sized itself for then must not stick.
  WithWindow(h, {"First", GetParam().open, nullptr, {}}, [](QWidget& window) { window.grab(); });
  WithWindow(h, GetParam(), [](QWidget& window) {
    EXPECT_EQ(window.font().pointSize(), 12);
    EXPECT_EQ(test::Lines(test::ClippingProblems(&window, 12)), "") << "at the window's own size";
    EXPECT_EQ(test::Lines(test::ScrollingAreas(&window)), "") << "at the window's own size";
    // A netbook screen: the window gets no bigger than it and still shows all its text
    // (scrolling where it must).
    window.resize(window.size().boundedTo(QSize(1024, 600)));
    if (window.layout() != nullptr) window.layout()->activate();
    QApplication::processEvents();
    EXPECT_LE(window.width(), 1024);
    EXPECT_LE(window.height(), 600);
    EXPECT_EQ(test::Lines(test::ClippingProblems(&window, 12)), "") << "at 1024x600";
  });
}

INSTANTIATE_TEST_SUITE_P(Windows, AccessibleWindows, ::testing::ValuesIn(WindowCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Every window the program builds, found without a list of them: the dialogs and main
// windows among the top-level widgets that were not there before the program was built
// (parented to the main window or not). A window another part of the program adds is
// walked as soon as the program builds it; the table above adds its Tab order and
// states. Other top-level widgets are no windows of their own: menus and a combo box's
// list belong to the control that opens them, and a widget that only keeps others
// out of sight is never shown.
std::vector<QWidget*> WindowsAddedSince(const QWidgetList& before) {
  std::vector<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const bool window = qobject_cast<QDialog*>(w) != nullptr || qobject_cast<QMainWindow*>(w) != nullptr;
    if (before.contains(w) || !window) continue;
    windows.push_back(w);
  }
  std::sort(windows.begin(), windows.end(),
            [](const QWidget* a, const QWidget* b) { return a->objectName() < b->objectName(); });
  return windows;
}

TEST(AccessibleProgram, EveryWindowNamesItsControlsAndTheKeyboardReachesThem) {
  const QWidgetList before = QApplication::topLevelWidgets();
  EditorHarness h;
  h.program->MakeEveryWindow();
  QStringList found;
  std::vector<QWidget*> windows = WindowsAddedSince(before);
  const std::size_t unlocked = windows.size();
  // Locked, the main window shows what stands in for the document: walked once more.
  windows.push_back(&h.Main());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    QWidget* window = windows[i];
    const bool locked = i >= unlocked;
    if (locked) h.program->Epoch().Lock();
    const std::string who = (QString::fromLatin1(window->metaObject()->className()) + u' ' + window->objectName() +
                             (locked ? QStringLiteral(" (locked)") : QString()))
                                .toStdString();
    found << window->objectName();
    EXPECT_FALSE(window->objectName().isEmpty()) << who << ": tests and settings find windows by name";
    window->show();
    if (window->layout() != nullptr) window->layout()->activate();
    QApplication::processEvents();
    EXPECT_FALSE(test::VisibleControls(window).empty()) << who;
    EXPECT_EQ(test::Lines(test::NamingProblems(window)), "") << who;
    EXPECT_EQ(test::Lines(test::GroupNamingProblems(window)), "") << who;
    EXPECT_EQ(test::Lines(test::MnemonicProblems(window)), "") << who;
    EXPECT_EQ(test::Lines(test::UntabbableControls(window)), "") << who;
    window->hide();
  }
  // The search found the program's windows, not an empty list.
  for (const char* name : {"FormMain", "FormReceiverSettings", "FormSetMessagePassword", "FormGiveMessagePassword",
                           "FormSend", "FormGiveProgramPassword", "FormAboutBox", "FormPageSetup", "FindDialog",
                           "ReplaceDialog"}) {
    EXPECT_TRUE(found.contains(QString::fromLatin1(name))) << name << " not among " << test::Lines(found);
  }
  EXPECT_EQ(test::Lines(test::MenuNamingProblems(h.Main().menuBar())), "");
}

TEST(AccessibleWarnings, RedTextsStayReadableOnLightAndDarkThemes) {
  for (const bool dark : {false, true}) {
    AppLook look;
    if (dark) QApplication::setPalette(AppLook::Dark());
    EditorHarness h;  // the default password and no key pair: every warning shows
    WithWindow(h, WindowCases()[1], [dark](QWidget& window) {
      for (const char* name : {"LabelInfo", "LabelInfo2", "LabelDefaultPasswordHint"}) {
        auto* label = test::Child<QLabel>(&window, name);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisibleTo(&window)) << name;
        const QColor text = label->palette().color(QPalette::WindowText);
        const QColor back = label->palette().color(QPalette::Window);
        EXPECT_GE(Contrast(text, back), 4.5) << name << (dark ? " on dark" : " on light");
        EXPECT_GT(text.red(), text.green() + 60) << name << " is no longer red";
      }
    });
  }
}

// The offscreen platform has no accessibility bridge, so the change events cannot
// be watched here; what a screen reader reads on a change is the description.
TEST(AccessibleStatus, StrengthAndRefusedPasswordAreSpoken) {
  EditorHarness h;
  WithWindow(h, WindowCases()[1], [&](QWidget& window) {
    auto& w = static_cast<TFormReceiverSettings&>(window);
    auto* bar = w.GroupBoxSetChangePassword->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleDescription(), "weak");
    test::SetSecretText(*w.EditNewPassword, QStringLiteral("Juniper*Falls*31 and a long tail"));
    EXPECT_EQ(bar->accessibleDescription(), "strong");
  });

  WithWindow(h, WindowCases()[0], [&](QWidget& window) {
    auto* gate = window.findChild<TPanelGate*>(QStringLiteral("PanelGate"));
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->LabelWrongPassword->isHidden());
    test::SetSecretText(*gate->EditPassword, QStringLiteral("not the password"));
    gate->BitBtnActivate->click();
    EXPECT_FALSE(gate->LabelWrongPassword->isHidden());
    EXPECT_EQ(gate->LabelWrongPassword->accessibleDescription(), "Wrong password");
    // Typing again is a new try: the old verdict goes.
    test::SetSecretText(*gate->EditPassword, QStringLiteral("mango"));
    EXPECT_TRUE(gate->LabelWrongPassword->isHidden());
    gate->BitBtnActivate->click();
    EXPECT_TRUE(gate->isHidden());
  });
}

// The strength word of the message password window goes with its bar; a search note
// with the find dialog and, as a passing message, with the main window's status bar;
// each goes away with the text it described.
TEST(AccessibleStatus, StrengthAndSearchNotesAreDescriptionsThatFollowTheText) {
  EditorHarness h;
  WithWindow(h, {"SetMessagePassword", ByName("FormSetMessagePassword"), nullptr, {}}, [](QWidget& window) {
    auto* bar = test::Child<QProgressBar>(&window, "ProgressBarStrength");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleName(), "Message password strength");
    EXPECT_EQ(bar->accessibleDescription(), "weak");
    test::SetField(&window, "EditMessagePassword", QStringLiteral("Juniper*Falls*31 and a long tail"));
    EXPECT_EQ(bar->accessibleDescription(), "strong");
  });

  h.Main().SetDocumentText("ab");
  h.Trigger("MenuItemFind");
  TFindDialog* find = h.Main().FindDialog();
  find->SetFindText(QStringLiteral("ab"));
  test::Click(find, "ButtonFind");
  test::Click(find, "ButtonFind");  // the only match again: round from the start, with a note
  auto* note = test::Child<QLabel>(find, "LabelNote");
  ASSERT_NE(note, nullptr);
  ASSERT_FALSE(note->text().isEmpty());
  EXPECT_EQ(note->accessibleDescription(), note->text());
  EXPECT_EQ(h.Main().statusBar()->accessibleDescription(), note->text());
  find->SetFindText(QStringLiteral("b"));
  EXPECT_EQ(note->accessibleDescription(), "");
  h.Main().statusBar()->clearMessage();
  EXPECT_EQ(h.Main().statusBar()->accessibleDescription(), "");
  find->close();
}

// Pictures of every window at 12 points and on a dark theme, for a person to look
// at; written only when LOCKLEAF_SCREENSHOT_DIR names a folder.
TEST(AccessibleScreenshots, WindowsAtTwelvePointsAndDark) {
  const QString folder = qEnvironmentVariable("LOCKLEAF_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "LOCKLEAF_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    AppLook look;
    AppLook::PointSize(12);
    if (dark) QApplication::setPalette(AppLook::Dark());
    EditorHarness h;
    for (const WindowCase& c : WindowCases()) {
      WithWindow(h, c, [&](QWidget& window) {
        // The pictures are kept: no path of the machine that took them.
        if (auto* about = qobject_cast<TFormAboutBox*>(&window)) about->ShowDataFolder(QStringLiteral("~/Lockleaf/"));
        const QString file = QDir(folder).filePath(QString::fromLatin1(c.label) +
                                                   (dark ? QStringLiteral("-dark.png") : QStringLiteral("-12pt.png")));
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
      });
    }
  }
}

}  // namespace
}  // namespace lockleaf::ui
