// Shared helpers of the window tests: a whole editor in a temporary program folder,
// driven through the scripted prompt, and small helpers to find and use controls.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "LockleafConfig.h"
#include "pubkey/Random.h"
#include "ui/document/EditorWidgets.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/Program.h"
#include "ui/seam/Prompt.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui::test {

inline QString TestData(const QString& relative) {
  return QString::fromUtf8(config::TestDataDir.data(), static_cast<qsizetype>(config::TestDataDir.size())) +
         QLatin1Char('/') + relative;
}

// A control of a window by objectName; fails the test when it is missing.
template <class T>
T* Child(QObject* parent, const char* name) {
  T* found = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << "no control " << name;
  return found;
}

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes, making the folder first where there is none.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

inline void Click(QObject* window, const char* buttonName) {
  if (auto* b = Child<QAbstractButton>(window, buttonName)) b->click();
}

// A line edit's text, or a secret field's (as the user would type it).
inline void SetField(QObject* window, const char* fieldName, const QString& text) {
  if (auto* s = window->findChild<SecretField*>(QString::fromLatin1(fieldName))) {
    const QByteArray utf8 = text.toUtf8();
    s->SetSecret(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return;
  }
  if (auto* e = Child<QLineEdit>(window, fieldName)) e->setText(text);
}

// Puts text into a secret field as the user would type it, and reads it back.
inline void SetSecretText(SecretField& field, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  field.SetSecret(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}
inline QString SecretFieldText(const SecretField& field) {
  return QString::fromUtf8(field.View().data(), static_cast<qsizetype>(field.View().size()));
}

// A secret field's text as UTF-8 (empty when the field is missing, which fails the test).
inline std::string SecretText(QObject* window, const char* fieldName) {
  auto* s = Child<SecretField>(window, fieldName);
  return s != nullptr ? std::string(s->View()) : std::string();
}

// A whole editor over a fresh program folder. The folder gets the initial key store
// when `keyStore` names a set of the test data ("store_initial", "store_alice").
class EditorHarness {
 public:
  explicit EditorHarness(const QString& keyStore = QStringLiteral("store_initial")) { Start(keyStore); }

  void Start(const QString& keyStore = {}) {
    if (!keyStore.isEmpty()) {
      QFile::copy(TestData(keyStore + QStringLiteral("/settingsrsa.bin")), Dir() + QStringLiteral("settingsrsa.bin"));
    }
    program = std::make_unique<Program>(Dir(), prompt, random);
  }
  // Closes the main window as the user would; true when it closed.
  bool Close() { return Main().close(); }
  void Restart() {
    program.reset();
    program = std::make_unique<Program>(Dir(), prompt, random);
  }

  QString Dir() const { return folder.path() + QLatin1Char('/'); }
  TFormMain& Main() { return program->Main(); }
  QAction* Item(const char* name) { return Main().Item(name); }
  void Trigger(const char* name) {
    QAction* a = Item(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
  // Types into the editor as key presses, one per code point, each one going through the
  // editor's key handler as a real key would.
  void Type(const QString& text) { TypeInto(Main().MemoMain(), text); }
  static void TypeInto(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
      const QString ch = text.mid(i, units);
      i += units - 1;
      const int key = ch == QStringLiteral(" ") ? Qt::Key_Space : Qt::Key_unknown;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch);
      QApplication::sendEvent(widget, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch);
      QApplication::sendEvent(widget, &release);
    }
  }
  // Per-character undo is off on a first start (no settings file); most tests want it on.
  void EachCharUndo(bool on = true) { Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(on); }

  QTemporaryDir folder;
  ScriptedPrompt prompt;
  pubkey::SeededRandom random{42};
  std::unique_ptr<Program> program;
};

}  // namespace lockleaf::ui::test
