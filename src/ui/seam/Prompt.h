// The prompt seam: every modal interaction of the windows goes through this interface,
// so the program shows Qt's dialogs while tests answer from a script and see every notice.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/seam/LongWork.h"

class QDialog;
class QPrinter;
class QWidget;

namespace lockleaf::ui {

// The clipboard format that marks its text as a secret for clipboard managers.
inline const char* const kPasswordManagerHintFormat = "x-kde-passwordManagerHint";

// Caption of every question that would discard unsaved work.
inline const char* const kConfirmCaption = "Current file is NOT saved";

struct FontChoice {
  QFont font;
  QColor color;
};

class Prompt {
 public:
  virtual ~Prompt() = default;

  // Plain boxes with an OK button.
  virtual void Information(const QString& text) = 0;
  virtual void Warning(const QString& text) = 0;
  virtual void Error(const QString& text) = 0;

  // Yes/No question captioned kConfirmCaption, question icon, No is the default.
  // True only for Yes.
  bool Confirm(const QString& text) { return Ask(QString::fromLatin1(kConfirmCaption), text); }
  // The same Yes/No question under a caption of its own.
  virtual bool Ask(const QString& caption, const QString& text) = 0;

  // File dialogs; filter in Qt's form, e.g. "Encrypted xml file (*.xml)".
  // An empty result means the user cancelled.
  virtual std::optional<QString> OpenFileName(const QString& title, const QString& filter,
                                              const QString& initialPath) = 0;
  virtual QStringList OpenFileNames(const QString& title, const QString& filter) = 0;
  // askReplace false: the caller asks about an existing file itself (through this seam,
  // where the question can be checked and a lock can cancel it).
  virtual std::optional<QString> SaveFileName(const QString& title, const QString& filter,
                                              const QString& initialPath, bool askReplace = true) = 0;

  virtual std::optional<FontChoice> ChooseFont(const FontChoice& initial) = 0;

  // The print dialog on the given printer; true when the user confirms.
  virtual bool ConfirmPrint(QPrinter& printer) = 0;

  // Shows one of our windows modally and returns its QDialog result code.
  virtual int ShowModal(QDialog& window) = 0;

  // Opens a file or an address with the desktop's default application.
  // Opens a file or an address with the desktop's default application; false when no
  // program took it.
  virtual bool OpenWithDesktop(const QUrl& url) = 0;

  // Runs the work off the UI thread and returns once it ended, the windows repainting
  // meanwhile: a busy cursor at once and, when it lasts longer than about half a second, a
  // progress window named `title` (with Cancel when the work is cancellable). What the
  // work threw is thrown here.
  virtual void RunWithProgress(const QString& title, LongWork& work) = 0;

  virtual void SetClipboardText(const QString& text) = 0;
  virtual QString ClipboardText() = 0;
  // A secret (a generated password): clipboard managers are asked not to keep it.
  virtual void SetSecretClipboardText(const QString& text) { SetClipboardText(text); }
  virtual void ClearClipboard() { SetClipboardText(QString()); }
};

// The real seam: Qt's message boxes and dialogs, parented to the given window.
class QtPrompt final : public Prompt {
 public:
  explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Information(const QString& text) override;
  void Warning(const QString& text) override;
  void Error(const QString& text) override;
  bool Ask(const QString& caption, const QString& text) override;
  std::optional<QString> OpenFileName(const QString& title, const QString& filter,
                                      const QString& initialPath) override;
  QStringList OpenFileNames(const QString& title, const QString& filter) override;
  std::optional<QString> SaveFileName(const QString& title, const QString& filter,
                                      const QString& initialPath, bool askReplace = true) override;
  std::optional<FontChoice> ChooseFont(const FontChoice& initial) override;
  bool ConfirmPrint(QPrinter& printer) override;
  int ShowModal(QDialog& window) override;
  bool OpenWithDesktop(const QUrl& url) override;
  void RunWithProgress(const QString& title, LongWork& work) override;
  void SetClipboardText(const QString& text) override;
  QString ClipboardText() override;
  void SetSecretClipboardText(const QString& text) override;
  void ClearClipboard() override;

 private:
  QWidget* parent_;
};

// A fake for tests: answers from queues filled beforehand and records, in order, every
// notice, question and window shown. An empty queue answers "cancel"/No and records the
// request in `unexpected`, so a test sees a question it did not plan for.
class ScriptedPrompt final : public Prompt {
 public:
  enum class Kind { Information, Warning, Error, Question, Window, Url, Progress };
  struct Notice {
    Kind kind;
    QString text;  // message text, question text, window objectName or URL
    bool operator==(const Notice&) const = default;
  };
  using WindowScript = std::function<void(QDialog&)>;

  // Answers, consumed front first.
  std::deque<bool> confirms;
  std::deque<QString> openFiles;  // an empty name cancels the dialog
  std::deque<QStringList> openFileLists;
  std::deque<QString> saveFiles;  // an empty name cancels the dialog
  std::deque<std::optional<FontChoice>> fonts;
  std::deque<bool> prints;
  // Run while a window is shown: fill its fields, click its buttons (its result code is
  // whatever the buttons leave; a window still open afterwards is closed).
  std::deque<WindowScript> windows;
  // Long work runs here, on the calling thread. At its first report the progress window
  // counts as open (whileOpen sees Kind::Progress and the title); at every report
  // cancelWhen, when set, is asked whether the user presses Cancel now (with how far the
  // work is, 0 to 1). A progress window asks nothing: without cancelWhen the work runs to
  // its end.
  std::function<bool(double fraction)> cancelWhen;
  // What OpenWithDesktop answers: whether a program took the file or address.
  bool desktopOpens = true;
  // Called at every question, file dialog and window while it is open, before the
  // script answers: a test can make the program lock at that moment (the request is a
  // question's text, a file dialog's title or a window's objectName).
  std::function<void(Kind kind, const QString& request)> whileOpen;

  // What happened.
  std::vector<Notice> notices;
  QStringList unexpected;
  QStringList fileDialogTitles;
  QStringList questionCaptions;  // caption of every question, in order
  QStringList progressTitles;    // every long work run, in order
  QString clipboard;
  bool clipboardSecret = false;  // the clipboard text was placed as a secret

  // Only the texts of the notices of one kind, in order.
  QStringList Texts(Kind kind) const;
  QStringList Messages() const;  // Information, Warning and Error texts in order
  void Clear() {
    notices.clear();
    unexpected.clear();
    fileDialogTitles.clear();
    questionCaptions.clear();
    progressTitles.clear();
  }

  void Information(const QString& text) override;
  void Warning(const QString& text) override;
  void Error(const QString& text) override;
  bool Ask(const QString& caption, const QString& text) override;
  std::optional<QString> OpenFileName(const QString& title, const QString& filter,
                                      const QString& initialPath) override;
  QStringList OpenFileNames(const QString& title, const QString& filter) override;
  std::optional<QString> SaveFileName(const QString& title, const QString& filter,
                                      const QString& initialPath, bool askReplace = true) override;
  std::optional<FontChoice> ChooseFont(const FontChoice& initial) override;
  bool ConfirmPrint(QPrinter& printer) override;
  int ShowModal(QDialog& window) override;
  bool OpenWithDesktop(const QUrl& url) override;
  void RunWithProgress(const QString& title, LongWork& work) override;
  void SetClipboardText(const QString& text) override;
  QString ClipboardText() override;
  void SetSecretClipboardText(const QString& text) override;
};

}  // namespace lockleaf::ui
