// Qt's dialogs behind the prompt seam, and the scripted fake that tests drive.
#include "ui/seam/Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpacerItem>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace lockleaf::ui {

namespace {

// Carries out modal requests in two ways: QtPrompt opens real Qt dialogs, ScriptedPrompt answers
// from queues and records what was asked. QtPrompt's messages and questions go through ShowBox,
// which settles text format, default button, mnemonics and width before exec(). Its long work runs
// on a worker thread while a local event loop keeps the windows painting; timers on the UI thread
// read the LongWork object and pass its progress to ProgressWindow. ScriptedPrompt runs such work
// on the calling thread. Its questions, file dialogs and windows are recorded first, then reported
// to whileOpen, and only then answered.
QString ApplicationCaption() {
  const QString name = QApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Lockleaf") : name;
}

// Every button of the box answers to Alt and a letter of its own. Qt's Yes and No come
// with one; OK and Cancel do not, and a platform theme may give its own captions.
void GiveButtonsMnemonics(QMessageBox& box) {
  static const std::pair<QMessageBox::StandardButton, const char*> kCaptions[] = {
      {QMessageBox::Ok, "&OK"}, {QMessageBox::Cancel, "&Cancel"}, {QMessageBox::Yes, "&Yes"}, {QMessageBox::No, "&No"}};
  // Letters in use are gathered over the whole box first, so that a caption set below cannot take
  // one that a later button already holds. The entries are key texts: "&Yes" gives "Alt+Y".
  QSet<QString> taken;
  for (QAbstractButton* button : box.buttons()) {
    const QKeySequence key = QKeySequence::mnemonic(button->text());
    if (!key.isEmpty()) taken.insert(key.toString());
  }
  for (const auto& [which, caption] : kCaptions) {
    QAbstractButton* button = box.button(which);
    // A button the box does not have comes back null; one that already has a letter keeps its
    // caption.
    if (button == nullptr || !QKeySequence::mnemonic(button->text()).isEmpty()) continue;
    const QString text = QString::fromLatin1(caption);
    const QString key = QKeySequence::mnemonic(text).toString();
    // With the letter taken, the button stays as it was: two buttons on one letter would only pass
    // the focus between them instead of being pressed.
    if (taken.contains(key)) continue;
    button->setText(text);
    taken.insert(key);
  }
}

// A box sizes itself to its text; a short text under a long caption would have the
// caption cut off in the title bar. The window manager's title font is unknown here:
// the box's font in bold stands for it, beside room for the title bar's icon and
// buttons and the frame.
void KeepCaptionWide(QMessageBox& box) {
  // Relies on QMessageBox laying itself out in a grid; with another layout the box simply keeps
  // its own width.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QStyle* style = box.style();
  const int titleBar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &box);
  // For a caption 200 pixels wide, a title bar of 24 and a frame of 4 this is 200 + 96 + 8 = 304.
  const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 4 * titleBar + 2 * frame;
  const QMargins margins = grid->contentsMargins();
  // An invisible row of no height below the others, across all columns, forces the width. The
  // layout adds its margins itself, so they come off here: 304 with margins of 11 on each side
  // leaves 282. The layout owns the spacer.
  grid->addItem(new QSpacerItem(std::max(0, wanted - margins.left() - margins.right()), 0, QSizePolicy::Minimum,
                                QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// A box whose text is shown as it is: text from files (names, XML, error details) is
// never taken for markup.
QMessageBox::StandardButton ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(defaultButton);
  GiveButtonsMnemonics(box);
  KeepCaptionWide(box);
  // Escape and the title bar's close button give the box's escape button: OK where it stands
  // alone, No beside Yes.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// How far long work has come. Cancel and Escape ask the work to stop; the window stays
// until the work has unwound, so that nothing is left half done behind a closed window.
// Rejected by someone else (a lock closes the open windows) it only hides: what the work
// does under a lock is the caller's choice, not this window's.
class ProgressWindow final : public QDialog {
 public:
  ProgressWindow(const QString& title, LongWork& work, QWidget* parent) : QDialog(parent), work_(work) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(ApplicationCaption());
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(title, this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kSteps);
    bar_->setMinimumWidth(320);
    bar_->setAccessibleName(QStringLiteral("Progress"));
    bar_->setAccessibleDescription(title);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    // Decided once, when the window is built: for work that cannot be cancelled cancel_ stays
    // null, so later uses must test it first.
    if (work.Cancellable()) {
      auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
      cancel_ = buttons->button(QDialogButtonBox::Cancel);
      cancel_->setObjectName(QStringLiteral("ButtonCancel"));
      cancel_->setText(QStringLiteral("&Cancel"));
      connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
      layout->addWidget(buttons);
    }
  }
  // Called from timers on the UI thread, so the worker never touches a widget. A fraction of 0.256
  // sets the bar to 256; the cast cuts off the rest.
  void Update() {
    bar_->setValue(static_cast<int>(work_.Fraction() * kSteps));
    // Work may stop being cancellable on the way; the button is then disabled and nothing here
    // enables it again.
    if (cancel_ != nullptr && !work_.Cancellable()) cancel_->setEnabled(false);
  }
  void reject() override { hide(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Escape ends here even when there is nothing to cancel: QDialog's own handler would call
    // reject() and hide the window while the work goes on.
    if (e->key() == Qt::Key_Escape) {
      if (cancel_ != nullptr && work_.Cancellable()) Cancel();
      return;
    }
    QDialog::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (cancel_ != nullptr && work_.Cancellable()) Cancel();
    // Refused in either case; closing can ask the work to stop but does not take the window away.
    e->ignore();
  }

 private:
  // Only asks: RunWithProgress returns when the thread has finished, however long that takes after
  // the request. Callers check cancel_ for null beforehand.
  void Cancel() {
    work_.RequestStop();
    cancel_->setEnabled(false);
    label_->setText(QStringLiteral("Stopping..."));
  }

  // Bar units for the whole work, so one unit is a tenth of a percent.
  static constexpr int kSteps = 1000;
  LongWork& work_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// While long work runs, the user's input reaches only its progress window, and no window
// closes: a command, an edit or a close would race with the work.
class InputHold final : public QObject {
 public:
  // A filter on the application object sees events before their targets do, so one object covers
  // all windows for as long as it lives.
  explicit InputHold(const QWidget& allowed) : allowed_(allowed) { qApp->installEventFilter(this); }
  ~InputHold() override { qApp->removeEventFilter(this); }
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Drop:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::Close: {
        const auto* widget = qobject_cast<const QWidget*>(target);
        if (widget != nullptr && (widget == &allowed_ || allowed_.isAncestorOf(widget))) return false;
        // A close() called by the program is not spontaneous and passes, so code can still close
        // windows during the work; a close coming from the window system is held.
        if (event->type() == QEvent::Close && !event->spontaneous()) return false;
        event->ignore();
        return true;
      }
      // Paint and timer events, among others, pass, which keeps the windows repainting.
      default:
        return false;
    }
  }

 private:
  const QWidget& allowed_;
};

}  // namespace

// ---- QtPrompt ----

void QtPrompt::Information(const QString& text) {
  ShowBox(parent_, QMessageBox::Information, ApplicationCaption(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtPrompt::Warning(const QString& text) {
  ShowBox(parent_, QMessageBox::Warning, ApplicationCaption(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtPrompt::Error(const QString& text) {
  ShowBox(parent_, QMessageBox::Critical, ApplicationCaption(), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtPrompt::Ask(const QString& caption, const QString& text) {
  // Escape counts as No, so a dismissed question gives false.
  return ShowBox(parent_, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtPrompt::OpenFileName(const QString& title, const QString& filter,
                                              const QString& initialPath) {
  const QString path = QFileDialog::getOpenFileName(parent_, title, initialPath, filter);
  // Qt reports a cancelled dialog as an empty string.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

QStringList QtPrompt::OpenFileNames(const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileNames(parent_, title, QString(), filter);
}

std::optional<QString> QtPrompt::SaveFileName(const QString& title, const QString& filter,
                                              const QString& initialPath, bool askReplace) {
  QString path = QFileDialog::getSaveFileName(parent_, title, initialPath, filter, nullptr,
                                              askReplace ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<FontChoice> QtPrompt::ChooseFont(const FontChoice& initial) {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, initial.font, parent_);
  if (!ok) return std::nullopt;
  // The dialog is asked for a font only; the colour goes back as it came.
  return FontChoice{font, initial.color};
}

bool QtPrompt::ConfirmPrint(QPrinter& printer) {
  QPrintDialog dialog(&printer, parent_);
  return dialog.exec() == QDialog::Accepted;
}

int QtPrompt::ShowModal(QDialog& window) { return window.exec(); }

bool QtPrompt::OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

// Blocks its caller but not the UI: the local event loop runs until the worker's finished signal
// quits it. The locals are destroyed in reverse order, so their order below matters.
void QtPrompt::RunWithProgress(const QString& title, LongWork& work) {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // Restores the cursor on every way out, including an exception from Rethrow().
  struct CursorBack {
    ~CursorBack() { QApplication::restoreOverrideCursor(); }
  } cursorBack;
  ProgressWindow window(title, work, parent_);
  // Declared after the window because it keeps a reference to it: the filter is removed before the
  // window is destroyed.
  const InputHold hold(window);
  QEventLoop loop;
  // The thread does not start yet. An exception leaving its function would end the program, so a
  // failure of the work has to come back through Rethrow().
  std::unique_ptr<QThread> worker(QThread::create([&work] { work.Run(); }));
  // Queued, so the quit arrives as an event on the UI thread. Work that ends before loop.exec() is
  // reached leaves that event waiting; a direct quit() at that point would be lost and the loop
  // would never end.
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer showLater;
  showLater.setSingleShot(true);
  QObject::connect(&showLater, &QTimer::timeout, &window, [&window, &work] {
    if (work.StopRequested()) return;  // stopping already: nothing to show
    window.Update();
    window.show();
  });
  // Runs from the start, whether or not the window shows yet; the first tick comes 50 ms into the
  // loop, the window at 500 ms at the earliest.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &window, [&window] { window.Update(); });
  worker->start();
  showLater.start(500);
  poll.start(50);
  loop.exec();
  // The finished signal comes shortly before the thread has really ended, and destroying a running
  // QThread is fatal. After the wait, what the worker wrote can also be read here.
  worker->wait();
  work.Rethrow();
}

void QtPrompt::SetClipboardText(const QString& text) {
  QApplication::clipboard()->setText(text);
}

QString QtPrompt::ClipboardText() { return QApplication::clipboard()->text(); }

void QtPrompt::SetSecretClipboardText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  // The hint KDE's Klipper and other clipboard managers honour: not kept in their history.
  data->setData(QString::fromLatin1(kPasswordManagerHintFormat), QByteArrayLiteral("secret"));
  // The clipboard takes ownership of the data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
}

void QtPrompt::ClearClipboard() { QApplication::clipboard()->clear(); }

// ---- ScriptedPrompt ----

QStringList ScriptedPrompt::Texts(Kind kind) const {
  QStringList out;
  for (const Notice& n : notices) {
    if (n.kind == kind) out << n.text;
  }
  return out;
}

QStringList ScriptedPrompt::Messages() const {
  QStringList out;
  for (const Notice& n : notices) {
    if (n.kind == Kind::Information || n.kind == Kind::Warning || n.kind == Kind::Error) {
      out << n.text;
    }
  }
  return out;
}

void ScriptedPrompt::Information(const QString& text) {
  notices.push_back({Kind::Information, text});
}

void ScriptedPrompt::Warning(const QString& text) { notices.push_back({Kind::Warning, text}); }

void ScriptedPrompt::Error(const QString& text) { notices.push_back({Kind::Error, text}); }

bool ScriptedPrompt::Ask(const QString& caption, const QString& text) {
  notices.push_back({Kind::Question, text});
  questionCaptions << caption;
  if (whileOpen) whileOpen(Kind::Question, text);
  // Looked at after whileOpen, so an answer queued by that callback still counts.
  if (confirms.empty()) {
    unexpected << QStringLiteral("question: ") + text;
    return false;
  }
  // Copied before the pop, which destroys the element that front() refers to.
  const bool answer = confirms.front();
  confirms.pop_front();
  return answer;
}

std::optional<QString> ScriptedPrompt::OpenFileName(const QString& title, const QString&,
                                                    const QString&) {
  fileDialogTitles << title;
  if (whileOpen) whileOpen(Kind::Window, title);
  if (openFiles.empty()) {
    unexpected << QStringLiteral("open file dialog: ") + title;
    return std::nullopt;
  }
  const QString answer = openFiles.front();
  openFiles.pop_front();
  // A cancel the test planned: unlike an empty queue it leaves no entry in `unexpected`.
  if (answer.isEmpty()) return std::nullopt;
  return std::optional<QString>(answer);
}

QStringList ScriptedPrompt::OpenFileNames(const QString& title, const QString&) {
  fileDialogTitles << title;
  if (whileOpen) whileOpen(Kind::Window, title);
  if (openFileLists.empty()) {
    unexpected << QStringLiteral("open files dialog: ") + title;
    return {};
  }
  QStringList answer = openFileLists.front();
  openFileLists.pop_front();
  return answer;
}

// The replace flag is ignored: no overwrite question is simulated or recorded.
std::optional<QString> ScriptedPrompt::SaveFileName(const QString& title, const QString&,
                                                    const QString&, bool) {
  fileDialogTitles << title;
  if (whileOpen) whileOpen(Kind::Window, title);
  if (saveFiles.empty()) {
    unexpected << QStringLiteral("save file dialog: ") + title;
    return std::nullopt;
  }
  const QString answer = saveFiles.front();
  saveFiles.pop_front();
  if (answer.isEmpty()) return std::nullopt;
  return std::optional<QString>(answer);
}

// Neither whileOpen nor the notices hear of this dialog. A queued nullopt is a planned cancel.
std::optional<FontChoice> ScriptedPrompt::ChooseFont(const FontChoice&) {
  if (fonts.empty()) {
    unexpected << QStringLiteral("font dialog");
    return std::nullopt;
  }
  auto answer = fonts.front();
  fonts.pop_front();
  return answer;
}

bool ScriptedPrompt::ConfirmPrint(QPrinter&) {
  if (prints.empty()) {
    unexpected << QStringLiteral("print dialog");
    return false;
  }
  const bool answer = prints.front();
  prints.pop_front();
  return answer;
}

int ScriptedPrompt::ShowModal(QDialog& window) {
  notices.push_back({Kind::Window, window.objectName()});
  // Clears a result left from an earlier showing, so a window that sets none counts as rejected.
  window.setResult(QDialog::Rejected);
  // Shown for real (offscreen), so the window's show handlers run as they do under exec().
  window.show();
  if (whileOpen) whileOpen(Kind::Window, window.objectName());
  if (windows.empty()) {
    unexpected << QStringLiteral("window: ") + window.objectName();
  } else {
    // Taken off the queue before it runs, so a script whose clicks open a second window lets that
    // nested call use the next entry.
    WindowScript script = std::move(windows.front());
    windows.pop_front();
    script(window);
  }
  // A window the script left open is closed as by its title bar.
  if (window.isVisible()) window.close();
  return window.result();
}

bool ScriptedPrompt::OpenWithDesktop(const QUrl& url) {
  notices.push_back({Kind::Url, url.toString()});
  return desktopOpens;
}

void ScriptedPrompt::RunWithProgress(const QString& title, LongWork& work) {
  progressTitles << title;
  bool open = false;
  // Called at each report of the work. With a cancelWhen of fraction >= 0.5 and reports at 0.25
  // and 0.5, whileOpen runs at the first and the stop is requested at the second. Work that
  // reports nothing never counts as open.
  work.observer = [&](double fraction) {
    if (!open) {
      open = true;
      if (whileOpen) whileOpen(Kind::Progress, title);
    }
    if (cancelWhen && work.Cancellable() && cancelWhen(fraction)) work.RequestStop();
  };
  work.Run();
  // The observer refers to locals of this call, so it is removed before Rethrow() can leave the
  // function.
  work.observer = nullptr;
  work.Rethrow();
}

void ScriptedPrompt::SetClipboardText(const QString& text) {
  clipboard = text;
  // ClearClipboard() comes through here too, so clearing also drops the secret mark.
  clipboardSecret = false;
}

void ScriptedPrompt::SetSecretClipboardText(const QString& text) {
  clipboard = text;
  clipboardSecret = true;
}

QString ScriptedPrompt::ClipboardText() { return clipboard; }

}  // namespace lockleaf::ui
