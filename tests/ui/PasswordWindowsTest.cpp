// The password windows hand back what they took, once, and nothing after a lock: a lock
// while a window or one of its questions is open writes no file, leaves an existing file
// as it was, wipes the fields and is told once.
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QSpinBox>

#include "UiTestSupport.h"
#include "store/MessageFile.h"
#include "ui/model/LockEpoch.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/security/FormGiveMessagePassword.h"
#include "ui/security/FormGiveProgramPassword.h"
#include "ui/security/FormSetMessagePassword.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;
using Mode = MessagePasswordChoice::Mode;

// Serves both as the expected question and as the moment at which a lock is set off, so it has to
// match the shown text exactly.
const QString kWeakQuestion = QStringLiteral("This password is weak. Use it anyway?");
const QString kPlainQuestion =
    QStringLiteral("The file will NOT be encrypted: anyone who gets it can read it. Save it without a password?");

// A file that cannot be opened reads as empty, the same as an empty file. The caller therefore
// checks that the file exists before it compares contents.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A save through the whole editor in which the program locks while `lockAt` (a
// question's text or a window's objectName) is open.
TEST(PasswordWindowsLock, ALockDuringTheSaveWindowOrItsQuestionsWritesNothing) {
  const struct {
    const char* name;
    QString password;  // empty: no password, "Unformatted RAW input"
    QString lockAt;
  } cases[] = {
      {"the window itself", QStringLiteral("Ink-Harbor-42-Lantern"), QStringLiteral("FormSetMessagePassword")},
      {"the weak-password question", QStringLiteral("s3cret pw"), kWeakQuestion},
      {"the not-encrypted question", QString(), kPlainQuestion},
  };
  for (const auto& c : cases) {
    // Every case runs twice: a new file must not appear, and an existing one must keep its bytes.
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (existing ? ", over an existing file" : ", new file"));
      EditorHarness h;
      h.Main().SetDocumentText("secret note\r\n");
      const QString path = h.Dir() + QStringLiteral("m.xml");
      const QByteArray before("<old file/>");
      if (existing) {
        // The inner block closes the file at its end, so the old content is on disk before the
        // save starts.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
      }
      h.prompt.saveFiles = {path};
      h.prompt.confirms = {true, true};  // Yes to any question, had the lock not come
      // Called with a question's text or a window's object name as it opens. The kind is ignored,
      // since comparing the text is enough to tell the three moments apart.
      h.prompt.whileOpen = [&](Kind, const QString& what) {
        if (what == c.lockAt) h.program->Epoch().Lock();
      };
      // Starts as false, so the check at the end also fails if the window script never runs.
      bool fieldsEmptyAfterLock = false;
      h.prompt.windows.push_back([&](QDialog& w) {
        // Reads both fields anew at each call, as it is needed on two different paths.
        auto fieldsEmpty = [&w] {
          return SecretText(&w, "EditMessagePassword").empty() && SecretText(&w, "EditConfirmMessagePassword").empty();
        };
        if (!w.isVisible()) {  // the lock came as the window opened and closed it
          fieldsEmptyAfterLock = fieldsEmpty();
          return;
        }
        // Without a password the box is unticked, which leads to the not-encrypted question
        // instead of the weak-password one.
        if (c.password.isEmpty()) {
          Child<QCheckBox>(&w, "CheckBoxSetPassword")->setChecked(false);
        } else {
          SetField(&w, "EditMessagePassword", c.password);
          SetField(&w, "EditConfirmMessagePassword", c.password);
        }
        // In the two question cases the lock strikes during this click: Set opens the question,
        // whileOpen locks, and the Yes that was set up must no longer count.
        Click(&w, "BitBtnSet");
        fieldsEmptyAfterLock = fieldsEmpty();
        EXPECT_FALSE(w.isVisible());
      });
      h.Trigger("MenuItemSave");
      // Holds for both runs: no file where there was none, and still a file where there was one.
      EXPECT_EQ(QFileInfo::exists(path), existing);
      if (existing) {
        EXPECT_EQ(ReadAll(path), before);
      }
      EXPECT_FALSE(h.Main().CurrentFileSaved());
      EXPECT_TRUE(fieldsEmptyAfterLock);
      // Exactly one message, even when the lock closes a question and the window beneath it.
      EXPECT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kCancelledByLock)});
    }
  }
}

// The window alone, without the editor: what Run returns for each way out.
struct SetWindow {
  // The window is built from the four members above it, so it must stay last: members are
  // constructed in order of declaration and destroyed in reverse.
  ScriptedPrompt prompt;
  LockEpoch epoch;
  // A fixed seed makes the generated passwords the same on every run.
  pubkey::SeededRandom random{7};
  ClipboardGuard clipboard{prompt, SteadyClock()};
  TFormSetMessagePassword window{prompt, epoch, random, clipboard};
};

TEST(SetMessagePasswordWindow, ReturnsThePasswordTakenAtSetAndWhatElseWasChosen) {
  const struct {
    const char* name;
    // Plays the user and runs inside Run, so it must end with the window closed, be it by an
    // accepted Set, by Escape or by close().
    std::function<void(QDialog&)> script;
    std::deque<bool> answers;
    Mode mode;
    std::string password;
    // The complete list of messages expected, so an empty list means that nothing may be told.
    QStringList messages;
  } cases[] = {
      {"a strong password",
       [](QDialog& w) {
         SetField(&w, "EditMessagePassword", QStringLiteral("Ink-Harbor-42-Lantern"));
         SetField(&w, "EditConfirmMessagePassword", QStringLiteral("Ink-Harbor-42-Lantern"));
         Click(&w, "BitBtnSet");
       },
       {}, Mode::Password, "Ink-Harbor-42-Lantern", {}},
      {"a weak password, Yes", [](QDialog& w) {
         SetField(&w, "EditMessagePassword", QStringLiteral("kiwi"));
         SetField(&w, "EditConfirmMessagePassword", QStringLiteral("kiwi"));
         Click(&w, "BitBtnSet");
       },
       {true}, Mode::Password, "kiwi", {}},
      {"no password, Yes to the warning", [](QDialog& w) {
         Child<QCheckBox>(&w, "CheckBoxSetPassword")->setChecked(false);
         Click(&w, "BitBtnSet");
       },
       {true}, Mode::Plain, "", {}},
      {"no password, the warning's default No keeps the window open", [](QDialog& w) {
         Child<QCheckBox>(&w, "CheckBoxSetPassword")->setChecked(false);
         Click(&w, "BitBtnSet");
         // No returns to the window, so the script has to close it itself. Closing this way adds
         // no message, unlike Escape below.
         EXPECT_TRUE(w.isVisible());
         w.close();
       },
       {false}, Mode::Cancelled, "", {}},
      {"ready-made XML", [](QDialog& w) {
         // Ready-made XML also goes without a password, yet it brings no not-encrypted question:
         // no answer is set up for it.
         Child<QCheckBox>(&w, "CheckBoxSetPassword")->setChecked(false);
         Child<QRadioButton>(&w, "RadioButtonPreFormatttedXMLInput")->setChecked(true);
         Click(&w, "BitBtnSet");
       },
       {}, Mode::PreformattedXml, "", {}},
      {"Escape is Cancel", [](QDialog& w) {
         SetField(&w, "EditMessagePassword", QStringLiteral("typed"));
         QTest::keyClick(&w, Qt::Key_Escape);
       },
       {}, Mode::Cancelled, "", {"File NOT saved."}},
      {"empty passwords are refused", [](QDialog& w) {
         // Set is clicked with the password box left as it was at the start, so a password is
         // still required and the empty fields are refused without a question.
         Click(&w, "BitBtnSet");
         EXPECT_TRUE(w.isVisible());
         w.close();
       },
       {}, Mode::Cancelled, "", {"File NOT saved. Empty passwords are not accepted"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindow s;
    s.prompt.windows.push_back(c.script);
    s.prompt.confirms = c.answers;
    MessagePasswordChoice choice = s.window.Run();
    EXPECT_EQ(choice.mode, c.mode);
    // Copied into a std::string so that a failure prints both texts.
    EXPECT_EQ(std::string(choice.password.View()), c.password);
    // Cancelled alone does not say why; this flag tells a user's cancel from one forced by a lock.
    EXPECT_FALSE(choice.byLock);
    EXPECT_EQ(s.prompt.Messages(), c.messages);
    // The fields are wiped after a successful Set as well; the returned choice holds its own copy
    // of the password.
    EXPECT_TRUE(SecretText(&s.window, "EditMessagePassword").empty());
    EXPECT_TRUE(s.prompt.unexpected.isEmpty()) << s.prompt.unexpected.join('|').toStdString();
  }
}

// The weak question uses the copy taken at Set: a field changed while it is open (or
// emptied by anything) changes nothing of what is returned.
TEST(SetMessagePasswordWindow, TheWeakQuestionUsesTheSecretTakenAtSet) {
  SetWindow s;
  s.prompt.confirms = {true};
  s.prompt.whileOpen = [&](Kind kind, const QString&) {
    // whileOpen is also called for the window itself, and the fields should change only once the
    // question is open.
    if (kind != Kind::Question) return;
    // The two fields now hold "other" and nothing. Code that read them again after the Yes would
    // find a mismatch or return the wrong text, instead of kiwi.
    SetField(&s.window, "EditMessagePassword", QStringLiteral("other"));
    SetField(&s.window, "EditConfirmMessagePassword", QString());
  };
  s.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("kiwi"));
    SetField(&w, "EditConfirmMessagePassword", QStringLiteral("kiwi"));
    Click(&w, "BitBtnSet");
  });
  MessagePasswordChoice choice = s.window.Run();
  // A single question: the changed fields do not start a second round of checks.
  EXPECT_EQ(s.prompt.Texts(Kind::Question), QStringList{kWeakQuestion});
  EXPECT_EQ(choice.mode, Mode::Password);
  EXPECT_EQ(choice.password.View(), "kiwi");
}

TEST(SetMessagePasswordWindow, AGeneratedPasswordFillsBothFieldsShowsOnRequestAndSurvivesARefusal) {
  SetWindow s;
  // Filled inside the script and compared after Run, because the fields are empty by then.
  std::string first, confirm, afterNo;
  bool revealed = false;
  s.prompt.confirms = {false};  // No to the weak question a four-character password asks
  s.prompt.windows.push_back([&](QDialog& w) {
    // Four characters are short enough to be rated weak, which brings up the question that is
    // answered No.
    Child<QSpinBox>(&w, "SpinEditPasswordLength")->setValue(4);
    Click(&w, "BitBtnGenerateRandomPassword");
    first = SecretText(&w, "EditMessagePassword");
    confirm = SecretText(&w, "EditConfirmMessagePassword");
    Child<QCheckBox>(&w, "CheckBoxShowPassword")->setChecked(true);
    revealed = Child<SecretField>(&w, "EditMessagePassword")->IsRevealed() &&
               Child<SecretField>(&w, "EditConfirmMessagePassword")->IsRevealed();
    Click(&w, "BitBtnSet");
    EXPECT_TRUE(w.isVisible());
    // A refusal keeps the generated password in both fields, so the user can still go on with it.
    // Passwords that differ are emptied instead.
    afterNo = SecretText(&w, "EditMessagePassword");
    EXPECT_EQ(SecretText(&w, "EditConfirmMessagePassword"), afterNo);
    w.close();
  });
  const MessagePasswordChoice choice = s.window.Run();
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(confirm, first);
  EXPECT_TRUE(revealed);
  EXPECT_EQ(afterNo, first);
  // Generating also puts the password on the clipboard, marked as secret, and it is still there
  // after the window has closed.
  EXPECT_EQ(s.prompt.clipboard.toStdString(), first);
  EXPECT_TRUE(s.prompt.clipboardSecret);
  EXPECT_EQ(choice.mode, Mode::Cancelled);
  // Closed: the fields are wiped and the next showing hides the text again.
  EXPECT_TRUE(SecretText(&s.window, "EditMessagePassword").empty());
  // Reveal was switched on above, so this shows that closing resets it.
  EXPECT_FALSE(Child<SecretField>(&s.window, "EditMessagePassword")->IsRevealed());
}

TEST(SetMessagePasswordWindow, TypedPasswordsThatDifferAreEmptiedLikeBefore) {
  SetWindow s;
  s.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("one"));
    // The two differ only in the case of one letter, so the comparison must be exact.
    SetField(&w, "EditConfirmMessagePassword", QStringLiteral("One"));
    Click(&w, "BitBtnSet");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(SecretText(&w, "EditMessagePassword").empty());
    EXPECT_TRUE(SecretText(&w, "EditConfirmMessagePassword").empty());
    w.close();
  });
  // Run must come before the message check, as the message is recorded while the window is open.
  EXPECT_EQ(s.window.Run().mode, Mode::Cancelled);
  EXPECT_EQ(s.prompt.Messages(), QStringList{"File NOT saved. Passwords not identical"});
}

// Both give-password windows: GO hands over the typed text; every other way out, and a
// lock while the window is open, hands over nothing and leaves the field empty.
template <class Window>
void GiveWindowCases(const char* fieldName) {
  // The same ways out are tried on both windows, which share button names but not the field's
  // name; that one is passed in.
  const struct {
    const char* name;
    bool lock;
    std::function<void(QDialog&)> action;
    // Empty means that Run hands over nothing at all, which is not the same as handing over an
    // empty password.
    std::optional<std::string> expected;
  } cases[] = {
      {"GO", false, [](QDialog& w) { Click(&w, "BitBtnGO"); }, std::string("Tulip&Anchor 7")},
      {"Enter", false, [](QDialog& w) {
         // Found by type, as the field's name differs between the two windows. Enter is sent to
         // the field, where the user would press it.
         auto* field = w.findChild<SecretField*>();
         QTest::keyClick(field, Qt::Key_Return);
       },
       std::string("Tulip&Anchor 7")},
      {"Cancel", false, [](QDialog& w) { Click(&w, "BitBtnCancel"); }, std::nullopt},
      {"Escape", false, [](QDialog& w) { QTest::keyClick(&w, Qt::Key_Escape); }, std::nullopt},
      {"title bar", false, [](QDialog& w) { w.close(); }, std::nullopt},
      {"a lock, then GO on the emptied field", true, [](QDialog& w) { Click(&w, "BitBtnGO"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompt prompt;
    LockEpoch epoch;
    Window window(prompt, epoch);
    // Starts as a text the field cannot leave behind, so a lock case whose script never ran would
    // fail instead of passing as empty.
    std::string leftAfterLock = "unset";
    prompt.windows.push_back([&](QDialog& w) {
      SetField(&w, fieldName, QStringLiteral("Tulip&Anchor 7"));
      // The lock takes effect within the call: the next line already finds the field empty and the
      // window closed.
      if (c.lock) {
        epoch.Lock();
        leftAfterLock = SecretText(&w, fieldName);
        EXPECT_FALSE(w.isVisible());
      }
      // After a lock, GO is still clicked on the closed window, and it must not turn the emptied
      // field into a result.
      c.action(w);
    });
    std::optional<crypto::SecureString> taken = window.Run();
    // Stops here on a mismatch, so the expected text is read below only when there is one.
    ASSERT_EQ(taken.has_value(), c.expected.has_value());
    if (taken) {
      EXPECT_EQ(std::string(taken->View()), *c.expected);
    }
    if (c.lock) {
      EXPECT_EQ(leftAfterLock, "");
    }
    // Checked for each way out, GO included: the text handed over is separate from the field,
    // which is wiped.
    EXPECT_TRUE(SecretText(&window, fieldName).empty());
  }
}

TEST(GivePasswordWindows, HandOverTheTypedTextOnlyOnGo) {
  {
    SCOPED_TRACE("message password");
    // The trace names the window, since the case names are the same for both.
    GiveWindowCases<TFormGiveMessagePassword>("EditMessagePassword");
  }
  {
    SCOPED_TRACE("program password");
    GiveWindowCases<TFormGiveProgramPassword>("EditProgramPassword");
  }
}

}  // namespace
}  // namespace lockleaf::ui::test
