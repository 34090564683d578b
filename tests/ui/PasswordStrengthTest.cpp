// Password strength: the estimate and its three words, the live bar under the password
// fields, the question before a weak password is used, and the default password hint.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <QDialog>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "store/MessageFile.h"
#include "store/ProgramPassword.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/security/PasswordEntropy.h"
#include "ui/keys/PasswordGate.h"
#include "ui/security/PasswordStrength.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {
namespace {

using test::Child;
using test::Click;
using test::EditorHarness;
using test::SetField;
using Kind = ScriptedPrompt::Kind;

// Compared as a whole with the recorded question, so the wording here must match the window's text
// exactly.
const QString kWeakQuestion = QStringLiteral("This password is weak. Use it anyway?");

TEST(PasswordStrength, GuessablePasswordsAreWeakAndLongRandomOnesStrong) {
  // Length alone earns no rating: ten letters of a keyboard row stay weak, while sixteen mixed
  // characters rate strong and twelve mixed ones land in between.
  const struct {
    const char* password;
    Strength expected;
  } cases[] = {
      {"", Strength::Weak},  // nothing typed is nothing to rely on
      {"mango", Strength::Weak},  // the installation's default password
      {"password", Strength::Weak},
      {"qwertyuiop", Strength::Weak},  // a keyboard row
      {"123456", Strength::Weak},
      {"aaaaaaaaaaaaaaaaaaaaaaaa", Strength::Weak},  // long but one letter repeated
      {"Tr0ub4dor&3x", Strength::Fair},
      {"gH7kP2xQ9mW4vB6n", Strength::Strong},
      {"correct horse battery staple", Strength::Strong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    // The estimate in bits and its rating are two separate calls, so a failure prints the bits and
    // shows which of the two is off.
    const double bits = PasswordEntropyBits(c.password);
    EXPECT_EQ(RateStrength(bits), c.expected) << bits << " bits";
  }
  // Each random character adds to the estimate.
  EXPECT_LT(PasswordEntropyBits("gH7kP2xQ"), PasswordEntropyBits("gH7kP2xQ9mW4"));
  // A NUL byte does not hide what follows it.
  EXPECT_GT(PasswordEntropyBits(std::string_view("ab\0gH7kP2xQ9mW4vB6n", 19)), PasswordEntropyBits("ab"));
}

TEST(PasswordStrength, TheBarFollowsTheFieldAsTheUserTypes) {
  QWidget window;
  SecretField field(&window);
  TPasswordStrengthMeter meter(field, &window);
  // The meter must be right from its construction, before the field has changed even once.
  EXPECT_EQ(meter.Label()->text(), QStringLiteral("weak"));
  EXPECT_EQ(meter.Bar()->value(), 0);
  QStringList words;
  QList<int> bars;
  for (const char* typed : {"mango", "Tr0ub4dor&3x", "gH7kP2xQ9mW4vB6nR2"}) {
    // Key clicks add to what the field holds, so without the clearing the second password would be
    // typed after the first.
    field.Clear();
    QTest::keyClicks(&field, QString::fromLatin1(typed));
    words << meter.Label()->text();
    bars << meter.Bar()->value();
  }
  EXPECT_EQ(words, (QStringList{"weak", "fair", "strong"}));
  // The three bar values are checked for their order and not for exact numbers, which leaves the
  // bar's scale free to change.
  EXPECT_LT(bars[0], bars[1]);
  EXPECT_LT(bars[1], bars[2]);
  // Emptying the field from code, with no key pressed, must bring the meter back to its starting
  // state too.
  field.Clear();
  EXPECT_EQ(meter.Current(), Strength::Weak);
  EXPECT_EQ(meter.Label()->text(), QStringLiteral("weak"));
  EXPECT_EQ(meter.Bar()->value(), 0);
}

// The set-message-password window with a password in both fields, Set clicked.
ScriptedPrompt::WindowScript SetBoth(const QString& password, QString* shownStrength = nullptr) {
  // Captures by value because the script may run after SetBoth has returned. The string behind
  // shownStrength is not copied and must outlive that run.
  return [=](QDialog& w) {
    SetField(&w, "EditMessagePassword", password);
    SetField(&w, "EditConfirmMessagePassword", password);
    // Read before the click, since Set may close the window.
    if (shownStrength != nullptr) *shownStrength = Child<QLabel>(&w, "LabelStrength")->text();
    Click(&w, "BitBtnSet");
  };
}

TEST(PasswordStrength, WeakMessagePasswordAsksBeforeSaving) {
  const struct {
    const char* name;
    QString password;
    // Answers for the questions the case expects; empty where no question should come.
    std::deque<bool> answers;
    bool asked;
    bool saved;
  } cases[] = {
      {"weak, answered No: nothing written", QStringLiteral("s3cret pw"), {false}, true, false},
      {"weak, answered Yes: saved", QStringLiteral("s3cret pw"), {true}, true, true},
      {"strong: no question", QStringLiteral("Ink-Harbor-42-Lantern"), {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own harness, so the saved state and the recorded questions of one case
    // cannot satisfy the checks of the next.
    EditorHarness h;
    h.Main().SetDocumentText("note\r\n");
    const QString path = h.Dir() + QStringLiteral("m.xml");
    h.prompt.saveFiles = {path};
    h.prompt.confirms = c.answers;
    QString shown;
    bool stillOpen = false;
    // The script borrows c, shown and stillOpen by reference. That holds because it runs inside
    // the Trigger call below, while they are still alive.
    h.prompt.windows.push_back([&](QDialog& w) {
      SetBoth(c.password, &shown)(w);
      // By now the click on Set has been handled, its question and answer included, so visibility
      // tells whether the window accepted the password.
      stillOpen = w.isVisible();
    });
    h.Trigger("MenuItemSave");
    // Comparing the whole list also catches a question asked twice, or one asked for the strong
    // password.
    EXPECT_EQ(h.prompt.Texts(Kind::Question), c.asked ? QStringList{kWeakQuestion} : QStringList{});
    EXPECT_EQ(shown, c.asked ? QStringLiteral("weak") : QStringLiteral("strong"));
    EXPECT_EQ(QFileInfo::exists(path), c.saved);
    EXPECT_EQ(h.Main().CurrentFileSaved(), c.saved);
    EXPECT_EQ(stillOpen, !c.saved) << "No leaves the window open to choose another password";
    EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join(QLatin1Char('|')).toStdString();
  }
}

TEST(PasswordStrength, WeakProgramPasswordAsksBeforeTheStoreIsRekeyed) {
  EditorHarness h;
  const std::filesystem::path dir = h.Dir().toStdString();
  auto& window = h.program->ReceiverSettings();
  // Starts as the default and moves on only when a change succeeds, so each later round can open
  // the gate.
  QString current = QStringLiteral("mango");  // the store's password, as the test knows it
  // One round through the settings window: pass the gate with the current password, fill in the
  // change fields, click Change, then see which password the store accepts.
  auto change = [&](const QString& fresh) {
    // The new password is copied into the script; the rest is borrowed from the test body, which
    // outlives the round.
    h.prompt.windows.push_back([&, fresh](QDialog&) {
      test::SetSecretText(*window.PanelGate->EditPassword, current);
      window.PanelGate->BitBtnActivate->click();
      // A failed ASSERT leaves just this script, not the test; the checks after the round still
      // run.
      ASSERT_FALSE(window.GateShown());
      // The change asks for the current password again, in a field separate from the gate's.
      test::SetSecretText(*window.EditCurrentPassword, current);
      test::SetSecretText(*window.EditNewPassword, fresh);
      test::SetSecretText(*window.EditConfirmNewPassword, fresh);
      window.BitBtnChangePassword->click();
      // Asks the store and not the window. After the refused kiwi, current is still mango, which
      // opens the gate in the second round; after the accepted one it is kiwi, which opens it in
      // the third.
      if (store::CheckProgramPassword(dir, fresh.toStdString())) current = fresh;
    });
    h.Trigger("MenuItemRecediverSettings");
  };
  h.prompt.confirms = {false};
  change(QStringLiteral("kiwi"));
  EXPECT_EQ(h.prompt.Texts(Kind::Question), QStringList{kWeakQuestion});
  EXPECT_TRUE(store::CheckProgramPassword(dir, "mango")) << "No keeps the old password";
  EXPECT_FALSE(store::CheckProgramPassword(dir, "kiwi"));

  // Drops what the first round recorded, so the single question expected below belongs to this
  // round.
  h.prompt.Clear();
  h.prompt.confirms = {true};
  change(QStringLiteral("kiwi"));
  EXPECT_EQ(h.prompt.Texts(Kind::Question), QStringList{kWeakQuestion});
  EXPECT_TRUE(store::CheckProgramPassword(dir, "kiwi"));

  h.prompt.Clear();
  // No answer is set up here, because a strong password must go through without a question.
  change(QStringLiteral("Cedar#9-Quill-Orbit"));
  EXPECT_TRUE(h.prompt.Texts(Kind::Question).isEmpty());
  EXPECT_TRUE(store::CheckProgramPassword(dir, "Cedar#9-Quill-Orbit"));
}

TEST(PasswordStrength, DefaultProgramPasswordIsFlaggedUntilChanged) {
  EditorHarness h;
  auto& window = h.program->ReceiverSettings();
  h.prompt.windows.push_back([&](QDialog&) {
    test::SetSecretText(*window.PanelGate->EditPassword, QStringLiteral("mango"));
    window.PanelGate->BitBtnActivate->click();
    // isVisibleTo tells whether the label would show along with its window, so the result does not
    // hang on the window really being on screen.
    EXPECT_TRUE(window.LabelDefaultPasswordHint->isVisibleTo(&window));
    EXPECT_TRUE(window.LabelDefaultPasswordHint->text().contains(QStringLiteral("\"mango\"")));
    test::SetSecretText(*window.EditCurrentPassword, QStringLiteral("mango"));
    test::SetSecretText(*window.EditNewPassword, QStringLiteral("Ink-Harbor-42-Lantern"));
    test::SetSecretText(*window.EditConfirmNewPassword, QStringLiteral("Ink-Harbor-42-Lantern"));
    window.BitBtnChangePassword->click();
    // The hint must go in the same showing, right after the change, without reopening the window.
    EXPECT_FALSE(window.LabelDefaultPasswordHint->isVisibleTo(&window));
  });
  h.Trigger("MenuItemRecediverSettings");
  EXPECT_EQ(h.prompt.Messages(), QStringList{"New password is set"});

  // Another store, opened with its own password: no hint.
  EditorHarness alice(QStringLiteral("store_alice"));
  auto& other = alice.program->ReceiverSettings();
  alice.prompt.windows.push_back([&](QDialog&) {
    test::SetSecretText(*other.PanelGate->EditPassword, QStringLiteral("Juniper*Falls*31"));
    other.PanelGate->BitBtnActivate->click();
    // Checked first because a hint hidden behind a closed gate would prove nothing about the
    // password.
    ASSERT_FALSE(other.GateShown());
    EXPECT_FALSE(other.LabelDefaultPasswordHint->isVisibleTo(&other));
  });
  alice.Trigger("MenuItemRecediverSettings");
}

}  // namespace
}  // namespace lockleaf::ui
