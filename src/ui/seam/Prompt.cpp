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
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace lockleaf::ui {

namespace {

QString ApplicationCaption() {
  const QString name = QApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Lockleaf") : name;
}

// Every button of the box answers to Alt and a letter of its own. Qt's Yes and No come
// with one; OK and Cancel do not, and a platform theme may give its own captions.
void GiveButtonsMnemonics(QMessageBox& box) {
  static const std::pair<QMessageBox::StandardButton, const char*> kCaptions[] = {
      {QMessageBox::Ok, "&OK"}, {QMessageBox::Cancel, "&Cancel"}, {QMessageBox::Yes, "&Yes"}, {QMessageBox::No, "&No"}};
  QSet<QString> taken;
  for (QAbstractButton* button : box.buttons()) {
    const QKeySequence key = QKeySequence::mnemonic(button->text());
    if (!key.isEmpty()) taken.insert(key.toString());
  }
  for (const auto& [which, caption] : kCaptions) {
    QAbstractButton* button = box.button(which);
    if (button == nullptr || !QKeySequence::mnemonic(button->text()).isEmpty()) continue;
    const QString text = QString::fromLatin1(caption);
    const QString key = QKeySequence::mnemonic(text).toString();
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
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QStyle* style = box.style();
  const int titleBar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &box);
  const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 4 * titleBar + 2 * frame;
  const QMargins margins = grid->contentsMargins();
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
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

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
  return ShowBox(parent_, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtPrompt::OpenFileName(const QString& title, const QString& filter,
                                              const QString& initialPath) {
  const QString path = QFileDialog::getOpenFileName(parent_, title, initialPath, filter);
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
  return FontChoice{font, initial.color};
}

bool QtPrompt::ConfirmPrint(QPrinter& printer) {
  QPrintDialog dialog(&printer, parent_);
  return dialog.exec() == QDialog::Accepted;
}

int QtPrompt::ShowModal(QDialog& window) { return window.exec(); }

bool QtPrompt::OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

void QtPrompt::SetClipboardText(const QString& text) {
  QApplication::clipboard()->setText(text);
}

QString QtPrompt::ClipboardText() { return QApplication::clipboard()->text(); }

void QtPrompt::SetSecretClipboardText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  // The hint KDE's Klipper and other clipboard managers honour: not kept in their history.
  data->setData(QString::fromLatin1(kPasswordManagerHintFormat), QByteArrayLiteral("secret"));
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
  if (confirms.empty()) {
    unexpected << QStringLiteral("question: ") + text;
    return false;
  }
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
  window.setResult(QDialog::Rejected);
  // Shown for real (offscreen), so the window's show handlers run as they do under exec().
  window.show();
  if (whileOpen) whileOpen(Kind::Window, window.objectName());
  if (windows.empty()) {
    unexpected << QStringLiteral("window: ") + window.objectName();
  } else {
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

void ScriptedPrompt::SetClipboardText(const QString& text) {
  clipboard = text;
  clipboardSecret = false;
}

void ScriptedPrompt::SetSecretClipboardText(const QString& text) {
  clipboard = text;
  clipboardSecret = true;
}

QString ScriptedPrompt::ClipboardText() { return clipboard; }

}  // namespace lockleaf::ui
