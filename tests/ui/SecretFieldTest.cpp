// The secret field: editing keys over UTF-8, taking and wiping, and what it shows to
// the clipboard, to assistive technology and on screen.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/security/SecretField.h"

namespace lockleaf::ui {
namespace {

// QTest::keyClicks knows only ASCII; other characters arrive as key events that carry
// their text, as a keyboard layout sends them.
void Type(QWidget& w, const QString& text) {
  // The loop steps through UTF-16 units, so a character outside the basic plane would arrive as
  // two events. The strings typed through here stay inside that plane; the emoji goes through an
  // input method event instead.
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(&w, static_cast<char>(c.unicode()));
      continue;
    }
    // The key code is unknown, so the field can learn the character only from the event's text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&w, &release);
  }
}

void Keys(QWidget& w, const std::vector<Qt::Key>& keys) {
  for (Qt::Key k : keys) QTest::keyClick(&w, k);
}

TEST(SecretField, TypingAndEditingKeysWorkOnCodePoints) {
  // Each case types, presses the keys, then types again, so the final text also shows where the
  // cursor ended. For "a€", Left and "b", the cursor must go back over all three bytes of the euro
  // sign to give "ab€"; stepping back one byte would put the "b" inside it.
  const struct {
    const char* name;
    QString typed;
    std::vector<Qt::Key> keys;
    QString more;  // typed after the keys, at the cursor they left
    std::string expected;
  } cases[] = {
      {"plain typing", QStringLiteral("pass word"), {}, {}, "pass word"},
      {"two-byte and three-byte characters", QStringLiteral("pä€"), {}, {}, "p\xC3\xA4\xE2\x82\xAC"},
      {"backspace removes a whole character", QStringLiteral("a€"), {Qt::Key_Backspace}, {}, "a"},
      {"left then insert", QStringLiteral("ac"), {Qt::Key_Left}, QStringLiteral("b"), "abc"},
      {"left over a three-byte character", QStringLiteral("a€"), {Qt::Key_Left}, QStringLiteral("b"), "ab\xE2\x82\xAC"},
      {"home then delete", QStringLiteral("äbc"), {Qt::Key_Home, Qt::Key_Delete}, {}, "bc"},
      {"end after home", QStringLiteral("ab"), {Qt::Key_Home, Qt::Key_End}, QStringLiteral("c"), "abc"},
      {"right at the end stays", QStringLiteral("ab"), {Qt::Key_Right}, QStringLiteral("c"), "abc"},
      {"backspace at the start does nothing", QStringLiteral("ab"), {Qt::Key_Home, Qt::Key_Backspace}, {}, "ab"},
      {"delete at the end does nothing", QStringLiteral("ab"), {Qt::Key_Delete}, {}, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SecretField field;
    Type(field, c.typed);
    Keys(field, c.keys);
    Type(field, c.more);
    EXPECT_EQ(std::string(field.View()), c.expected);
    // Length counts code points while View holds UTF-8 bytes: "pä€" is 3 long but takes 1+2+3 = 6
    // bytes.
    EXPECT_EQ(field.Length(), QString::fromStdString(c.expected).toUcs4().size());
  }
}

TEST(SecretField, InputMethodCommitsAreInsertedAtTheCursor) {
  SecretField field;
  QTest::keyClicks(&field, QStringLiteral("ab"));
  QTest::keyClick(&field, Qt::Key_Left);
  QInputMethodEvent commit;
  // The commit puts 4+3 bytes between "a" and "b" in one event. The length becomes 4 code points,
  // although the same text has 5 UTF-16 units and 9 bytes. The cursor must end after the inserted
  // text, or the backspaces below would remove something else.
  commit.setCommitString(QString::fromUtf8("\xF0\x9F\x98\x80\xE6\x97\xA5"));  // an emoji and a CJK character
  QApplication::sendEvent(&field, &commit);
  EXPECT_EQ(std::string(field.View()), "a\xF0\x9F\x98\x80\xE6\x97\xA5" "b");
  EXPECT_EQ(field.Length(), 4);
  QTest::keyClick(&field, Qt::Key_Backspace);  // the CJK character
  QTest::keyClick(&field, Qt::Key_Backspace);  // the emoji, a surrogate pair in UTF-16
  EXPECT_EQ(std::string(field.View()), "ab");
}

TEST(SecretField, TakeMovesTheTextOutAndEmptiesTheField) {
  SecretField field;
  QSignalSpy edited(&field, &SecretField::edited);
  QTest::keyClicks(&field, QStringLiteral("secret"));
  // One signal for each of the six keys; the count is kept so that the one sent by Take can be
  // told apart.
  const int typedEdits = static_cast<int>(edited.count());
  EXPECT_EQ(typedEdits, 6);
  crypto::SecureString taken = field.Take();
  EXPECT_EQ(taken.View(), "secret");
  EXPECT_TRUE(field.IsEmpty());
  EXPECT_EQ(field.View(), "");
  EXPECT_EQ(edited.count(), typedEdits + 1);
  for (const auto& args : edited) EXPECT_TRUE(args.isEmpty());  // the signal carries no text
  // Typing again shows that the field is usable after Take, and that the taken string does not
  // share storage with it.
  QTest::keyClicks(&field, QStringLiteral("x"));
  EXPECT_EQ(field.View(), "x");
  EXPECT_EQ(taken.View(), "secret");
}

// Each of these leaves the field's storage in place; every byte the text used must be
// zero. Characters of several bytes show it: erasing one ends the string a byte later
// than the bytes it held.
TEST(SecretField, ClearAndErasingLeaveNoBytesBehind) {
  const QString typed = QStringLiteral("ab\u20AC\u00E4c");  // a b € ä c: 1+1+3+2+1 bytes
  const struct {
    const char* name;
    std::vector<Qt::Key> keys;
    bool clear;
    std::string left;
  } cases[] = {
      {"clear", {}, true, ""},
      {"backspace", {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}, false, "ab"},
      {"delete from the middle", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Delete}, false,
       "ab\xC3\xA4" "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SecretField field;
    Type(field, typed);
    // The pointer is taken before the edits so that the bytes past the new end can be read
    // afterwards. That is valid only while the field keeps the same buffer, which is why the
    // address is asserted again before any byte is read.
    const char* storage = field.View().data();
    const std::size_t used = field.View().size();
    ASSERT_EQ(used, 8u);
    Keys(field, c.keys);
    if (c.clear) field.Clear();
    ASSERT_EQ(field.View().data(), storage);
    EXPECT_EQ(std::string(storage, c.left.size()), c.left);
    // Deleting the euro sign moves "äc" three bytes forward and leaves 5 of the 8 bytes in use, so
    // bytes 5 to 7 must be zero. They would otherwise still hold the old "äc". After the three
    // backspaces only "ab" is left, and bytes 2 to 7 are checked.
    for (std::size_t i = c.left.size(); i < used; ++i) EXPECT_EQ(storage[i], '\0') << "byte " << i;
  }
}

TEST(SecretField, CopyAndCutLeaveTheClipboardAndTheTextAlone) {
  // This text serves twice: it must survive Copy and Cut, and it is what Paste inserts further
  // down.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  SecretField field;
  field.show();
  QTest::keyClicks(&field, QStringLiteral("hunter2"));
  // SelectAll comes first so that Copy and Cut would have something to act on if the field
  // supported a selection. Undo comes last and must not take back any typing.
  for (const auto& seq : {QKeySequence(QKeySequence::SelectAll), QKeySequence(QKeySequence::Copy),
                          QKeySequence(QKeySequence::Cut), QKeySequence(QKeySequence::Undo)}) {
    QTest::keySequence(&field, seq);
  }
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_EQ(field.View(), "hunter2");
  // Paste does work. The text lands after "hunter2", which also shows that SelectAll neither moved
  // the cursor nor left a selection to be replaced.
  QTest::keySequence(&field, QKeySequence(QKeySequence::Paste));
  EXPECT_EQ(field.View(), "hunter2before");
  EXPECT_EQ(field.contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(field.acceptDrops());
}

TEST(SecretField, EnterSignalsAndEscapeReachesTheDialog) {
  QDialog dialog;
  auto* field = new SecretField(&dialog);
  QSignalSpy returned(field, &SecretField::returnPressed);
  dialog.show();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("pw"));
  // Return must only emit the signal and leave the dialog open. Escape is tested last because it
  // has to reach QDialog, which rejects and hides itself.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(returned.count(), 1);
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(SecretField, AssistiveTechnologySeesAPasswordTextWithItsLabelButNotTheText) {
  QWidget window;
  auto* label = new QLabel(QStringLiteral("&Message password:"), &window);
  auto* field = new SecretField(&window);
  // The buddy link is where the accessible name comes from; the "&" marks the shortcut letter and
  // is not part of the name expected below.
  label->setBuddy(field);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(label);
  layout->addWidget(field);
  window.show();
  QTest::keyClicks(field, QStringLiteral("topsecret"));

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_TRUE(a->state().passwordEdit);
  EXPECT_TRUE(a->state().editable);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Message password:"));
  const QString value = a->text(QAccessible::Value);
  // The value has one placeholder for each of the nine characters of "topsecret", so its length
  // shows but its letters do not.
  EXPECT_EQ(value.size(), 9);
  EXPECT_FALSE(value.contains(QLatin1Char('t')));
  QAccessibleTextInterface* text = a->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 9);
  EXPECT_EQ(text->cursorPosition(), 9);
  EXPECT_EQ(text->text(0, 9), value);
  int start = 0;
  int end = 0;
  // Reading by word is a separate way to the text: offset 2 is the "p" of "topsecret", so a leak
  // here would contain that letter.
  EXPECT_FALSE(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end).contains(QLatin1Char('p')));

  // A name set on the field itself takes precedence over the buddy label.
  field->setAccessibleName(QStringLiteral("Own name"));
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Own name"));
}

// Draws a field that is never shown into an image of fixed width, so two results differ only
// through the text and the reveal flag.
QImage Render(const char* text, bool revealed) {
  SecretField field;
  field.resize(200, field.sizeHint().height());
  field.SetSecret(text);
  field.SetRevealed(revealed);
  QImage image(field.size(), QImage::Format_ARGB32);
  field.render(&image);
  return image;
}

TEST(SecretField, PlaceholdersDependOnTheLengthOnlyAndRevealShowsTheGlyphs) {
  // Equal images for different four-letter texts show that no glyph shapes get through. The fifth
  // letter must change the picture, which also rules out a field that draws nothing.
  EXPECT_EQ(Render("abcd", false), Render("wxyz", false));
  EXPECT_NE(Render("abcd", false), Render("abcde", false));
  EXPECT_NE(Render("abcd", true), Render("abcd", false));
  EXPECT_NE(Render("abcd", true), Render("wxyz", true));
}

TEST(SecretField, SizesAndTakesFocusLikeALineEdit) {
  QWidget window;
  auto* before = new QLineEdit(&window);
  auto* field = new SecretField(&window);
  auto* after = new QLineEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(before);
  layout->addWidget(field);
  layout->addWidget(after);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(field->sizeHint(), before->sizeHint());
  EXPECT_EQ(field->sizePolicy(), before->sizePolicy());
  // Tab follows the order in which the widgets were created, so focus should pass from the first
  // line edit to the field and then to the second.
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_TRUE(field->hasFocus());
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus());
}

}  // namespace
}  // namespace lockleaf::ui
