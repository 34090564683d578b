// New, Open, Open recent, the command line's file and drops on the editor: the questions
// in order (unsaved work, the file, the password), then the document takes what was read.
// A lock while any of them is open abandons the opening: nothing read is shown.
// The reading runs off the UI thread with a progress window (see LongWork). A lock while
// a message is read stops the reading and wipes what was read: the keys it was read with
// are gone, and what it would show would appear under the lock. A text file's reading
// stops alike, but once the editor is being filled the opening goes to its end (the
// editor cannot be put back half way; the text is no secret of the program's, and the
// lock covers it).
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/MessageFile.h"
#include "store/MessageKey.h"
#include "store/ProgramState.h"
#include "store/StoreError.h"
#include "store/PasswordForms.h"
#include "store/Utf8Text.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/document/EditorWidgets.h"
#include "ui/document/SlicedFill.h"
#include "ui/document/UndoRecorder.h"
#include "ui/model/DocumentText.h"
#include "ui/model/LockEpoch.h"
#include "ui/shell/BusyDocument.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/RecentFiles.h"

namespace lockleaf::ui {

namespace {

std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }
QString FromPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The extension from the file name's last dot on, ASCII letters lower-cased.
QString LowerExtension(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  QString ext = name.mid(dot);
  for (QChar& c : ext) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  }
  return ext;
}

// The decrypted text leaves memory with the load, whatever happens to it.
struct WipedMessage {
  store::LoadedMessage message;
  ~WipedMessage() { store::WipeText(message.text); }
};

// The own private key, copied when the user confirmed the opening: the key session
// wipes its own on a lock, which may come while the reading still uses the key.
struct OwnKeyCopy {
  explicit OwnKeyCopy(const store::OwnPrivateKey& key)
      : keySize(key.keySize), modulus(key.modulus), privateExponent(key.privateExponent) {}
  store::OwnPrivateKey View() const { return {keySize, modulus.View(), privateExponent.View()}; }
  int keySize;
  crypto::SecureString modulus, privateExponent;
};

// Runs f on the UI thread and waits for it: from the worker as a queued call, so that
// the window's events run between two calls; on the UI thread itself (the scripted
// prompt runs the work there), at once.
template <class F>
void OnUiThread(QObject& context, F&& f) {
  if (QThread::currentThread() == context.thread()) {
    f();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      &context,
      [&] {
        try {
          f();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

// The file's bytes in pieces, so that a large file tells how far it is and can stop.
std::string ReadInPieces(const QString& path, const store::ProgressHook& progress) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return store::ReadFileBytes(ToPath(path));  // its error, as before
  const auto size = static_cast<std::uint64_t>(std::max<qint64>(file.size(), 0));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  constexpr qint64 kPiece = qint64(4) << 20;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + std::size_t(kPiece));
    const qint64 got = file.read(bytes.data() + at, kPiece);
    if (got < 0) {
      store::WipeText(bytes);
      return store::ReadFileBytes(ToPath(path));
    }
    bytes.resize(at + std::size_t(got));
    if (got == 0) break;
    progress(bytes.size(), size);
  }
  return bytes;
}

QString OpeningTitle(const QString& path) {
  return QStringLiteral("Opening ") + QFileInfo(path).fileName() + QStringLiteral("...");
}

// Runs a step of an opening behind the progress window; a lock stops it. False when it
// stopped (Cancel, a lock); what it threw otherwise comes through.
bool RunStoppable(Prompt& prompt, LockEpoch& epoch, const QString& title, LongWork& work) {
  const QObject connection;  // the lock's connection goes with this call
  QObject::connect(&epoch, &LockEpoch::locked, &connection, [&work] { work.RequestStop(); });
  try {
    prompt.RunWithProgress(title, work);
  } catch (...) {
    if (!work.StopRequested()) throw;
  }
  return !work.StopRequested();
}

}  // namespace

void TFormMain::MenuItemNewClick() {
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check, kNewCancelledByLock)) return;
  doc_.New();
  ShowDocument();
}

// Cancelling leaves the document and its saved flag as they were.
void TFormMain::MenuItemOpenClick() {
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check)) return;
  const std::optional<QString> path = Ask().OpenFileName(
      QStringLiteral("Open"), QStringLiteral("Encrypted xml file (*.xml);;Unencrypted text file (*.txt)"),
      OpenDialogFileName);
  if (CancelledByLock(check, kOpenCancelledByLock)) return;
  if (path) OpenChosenFile(*path, check);
}

void TFormMain::MenuItemOpenRecentClick(const QString& path) {
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check)) return;
  OpenChosenFile(path, check);
}

void TFormMain::OpenStartFile(const QString& path) { OpenChosenFile(path, LockCheck(parts_.epoch)); }

void TFormMain::OpenChosenFile(const QString& path, const LockCheck& check) {
  OpenDialogFileName = path;
  LastDocumentFileName = path;
  if (LowerExtension(path) != QStringLiteral(".xml")) {
    if (!LoadTextFile(path, check)) return;
  } else {
    OpenByType(path, check);
  }
  RememberRecentFile(path);
}

// The document changes only when a load went through; a cancelled password window, an
// unknown type or a failure before the text leave it as it was.
void TFormMain::OpenByType(const QString& path, const LockCheck& check) {
  userBeforeOpen_ = userName_;
  // The whole file is read for its type (a damaged one fails before any password is
  // asked for): as long as the opening itself for a large file.
  int type = -1;
  LongWork typeRead([&](LongWork& w) {
    w.Report(0);
    type = store::ReadMessageType(ToPath(path));
  });
  bool read = false;
  {
    const BusyDocument busy(*this, *memoMain_, *panel_);
    read = RunStoppable(Ask(), parts_.epoch, OpeningTitle(path), typeRead);
  }
  if (!read) {
    CancelledByLock(check, kOpenCancelledByLock);
    return;
  }
  switch (type) {
    case store::kTypePassword: {
      if (!hooks_.askMessagePassword) return;
      // A wrong password is said, and the password window comes back until the user
      // cancels; the file stays unopened and the current document untouched meanwhile.
      for (;;) {
        std::optional<crypto::SecureString> password = hooks_.askMessagePassword();
        if (CancelledByLock(check, kOpenCancelledByLock)) return;
        if (!password || password->empty()) return;
        // The same password may arrive composed or decomposed (input methods differ):
        // each form is tried before the password counts as wrong.
        std::vector<crypto::SecureString> forms = store::PasswordCandidates(password->View());
        password->clear();
        std::optional<std::string> wrong;
        for (crypto::SecureString& form : forms) {
          try {
            LoadMessage(path, form.View(), nullptr, check);
            wrong.reset();
            break;
          } catch (const store::WrongPasswordError& e) {
            wrong = e.what();
          }
        }
        for (crypto::SecureString& form : forms) form.clear();
        if (!wrong) return;
        Ask().Error(QString::fromStdString(*wrong));
      }
    }
    case store::kTypeSent: {
      if (!hooks_.unlockKeys) return;
      const bool unlocked = hooks_.unlockKeys();
      if (CancelledByLock(check, kOpenCancelledByLock)) return;
      if (!unlocked) return;
      const std::optional<store::OwnPrivateKey> own = hooks_.ownKey ? hooks_.ownKey() : std::nullopt;
      const std::optional<OwnKeyCopy> copy = own ? std::optional<OwnKeyCopy>(*own) : std::nullopt;
      const std::optional<store::OwnPrivateKey> view = copy ? std::optional(copy->View()) : std::nullopt;
      LoadMessage(path, {}, view ? &*view : nullptr, check);
      return;
    }
    case store::kTypePlain:
      LoadMessage(path, {}, nullptr, check);
      return;
    default:
      return;  // an unknown type loads nothing
  }
}

// The editor is filled while the work runs, as ShowDocument would fill it; the document
// takes the text once it is all in, so nothing of it changes while the opening can still
// stop.
bool TFormMain::LoadTextFile(const QString& path, const LockCheck& check) {
  QString text;
  SlicedFill fill(*memoMain_, QString());
  LongWork work([&](LongWork& w) {
    w.Report(0);
    {
      std::string bytes = ReadInPieces(path, w.Part(0, 0.05));
      text = PlainTextFileToWidget(bytes);
      store::WipeText(bytes);
    }
    w.Report(0.1);
    w.EndStoppable();
    fill = SlicedFill(*memoMain_, text);
    OnUiThread(*this, [&] {
      undo_->SetLoading(true);
      showingDocument_ = true;
      fill.Start();
    });
    for (bool done = false; !done;) {
      OnUiThread(*this, [&] { done = fill.Step(); });
      w.Report(0.1 + 0.9 * fill.Fraction());
    }
  });
  bool filled = false;
  try {
    const BusyDocument busy(*this, *memoMain_, *panel_);
    filled = RunStoppable(Ask(), parts_.epoch, OpeningTitle(path), work);
  } catch (...) {
    undo_->SetLoading(false);
    showingDocument_ = false;
    throw;
  }
  if (!filled) {
    CancelledByLock(check, kOpenCancelledByLock);
    return false;
  }
  doc_.Start(path, Document::Kind::kText, -1, text, {}, {}, true);
  panel_->StartDocument(doc_.AttachmentFolder(), doc_.Attachments());
  showingDocument_ = false;
  undo_->SetLoading(false);
  undo_->Clear(doc_.EditorText());
  return true;
}

void TFormMain::LoadMessage(const QString& path, std::string_view messagePassword,
                            const store::OwnPrivateKey* ownKey, const LockCheck& check) {
  store::LoadOptions options;
  options.messagePassword = messagePassword;
  options.ownKey = ownKey;
  // Hashed while they are written: the panel keeps their digests to tell a real change
  // later, and would otherwise read them all again on the UI thread.
  options.digestAttachments = true;
  // The attachments go to a folder of their own: the current document's files stay
  // until the new document is taken.
  const std::filesystem::path folder = panel_->NewDocumentFolder();
  WipedMessage read;
  store::LoadedMessage& message = read.message;
  LongWork work([&](LongWork& w) {
    w.Report(0);
    options.progress = w.Part(0, 0.9);
    message = store::LoadMessageFile(ToPath(path), folder, options);
  });
  bool finished = false;
  try {
    const BusyDocument busy(*this, *memoMain_, *panel_);
    finished = RunStoppable(Ask(), parts_.epoch, OpeningTitle(path), work);
  } catch (...) {
    panel_->DiscardFolder(folder);
    throw;
  }
  // Stopped (by Cancel or a lock), it may still have read all: nothing of it is taken.
  if (!finished || !message.loaded) {
    panel_->DiscardFolder(folder);
    if (!finished) {
      SetUserCaption(userBeforeOpen_);
      CancelledByLock(check, kOpenCancelledByLock);
    }
    return;
  }
  // A text that passed the store's Base64 check but is not UTF-8: a wrong password that
  // slipped through, or a text another program wrote in another encoding. It is shown
  // only on the user's word, read as Windows-1252 (which reads every byte), and as
  // unsaved work, so the stored bytes are never taken for the document silently.
  const bool undecodable = message.textNotUtf8;
  if (undecodable) {
    const bool show = Ask().Ask(
        QStringLiteral("Open"),
        QString::fromUtf8(store::kWrongPasswordOrEncoding.data(), qsizetype(store::kWrongPasswordOrEncoding.size())) +
            QStringLiteral(" (the text is not UTF-8). Show the text read as Windows-1252?"));
    if (CancelledByLock(check, kOpenCancelledByLock) || !show) {
      panel_->DiscardFolder(folder);
      SetUserCaption(userBeforeOpen_);  // the key store opened for this file names no one now
      return;
    }
    std::string read1252 = store::Windows1252ToUtf8(message.text);
    store::WipeText(message.text);
    message.text = std::move(read1252);
  }
  QStringList files;
  std::map<QString, QByteArray> digests;
  for (const store::ExtractedAttachment& a : message.attachments) {
    files << FromPath(a.path);
    digests.emplace(files.back(), QByteArray::fromHex(QByteArray::fromStdString(a.sha256)));
  }
  // Undecodable text and a document that did not load whole are nothing saved.
  const bool saved = !undecodable && message.error.empty() && message.archiveError.empty();
  doc_.Start(path, Document::Kind::kMessage, message.type, FromDocumentBytes(message.text), folder, files, saved);
  // The document keeps the keys of the password that opened it, so Save needs no
  // password again; the password itself goes with the caller.
  if (message.type == store::kTypePassword && !messagePassword.empty())
    doc_.SetMessageKey(store::MessageKey::FromPassword(messagePassword));
  // A document's attachments are part of it: they are shown whenever it has some.
  if (!files.isEmpty() && !Item("MenuItemShowAttachments")->isChecked()) {
    Item("MenuItemShowAttachments")->setChecked(true);
    MenuItemShowAttachmentsClick();
  }
  ShowOpenedMessage(digests);
  ShowLoadResult(message);
}

// As ShowDocument, with the digests of the attachments taken while they were unpacked.
void TFormMain::ShowOpenedMessage(const std::map<QString, QByteArray>& digests) {
  struct Showing {
    TFormMain& w;
    explicit Showing(TFormMain& window) : w(window) {
      w.undo_->SetLoading(true);
      w.showingDocument_ = true;
    }
    ~Showing() {
      w.showingDocument_ = false;
      w.undo_->SetLoading(false);
    }
  };
  {
    const Showing showing(*this);
    panel_->StartDocument(doc_.AttachmentFolder(), doc_.Attachments(), digests);
    memoMain_->LoadPlainText(doc_.EditorText());
  }
  undo_->Clear(doc_.EditorText());
}

void TFormMain::ShowLoadResult(const store::LoadedMessage& message) {
  for (const std::string& notice : message.notices) Ask().Information(QString::fromStdString(notice));
  if (!message.archiveError.empty()) Ask().Error(QString::fromStdString(message.archiveError));
  if (!message.error.empty()) Ask().Error(QString::fromStdString(message.error));
}

// A refused drop is refused before anything is asked or changed.
void TFormMain::FormDropFiles(QWidget* target, const QStringList& paths) {
  if (IsLocked()) return;  // nothing changes a covered document
  if (target == panel_->List()) {
    panel_->DropFiles(paths);
    return;
  }
  if (target != memoMain_ || paths.isEmpty()) return;
  if (paths.size() >= 2) {
    Ask().Information(QStringLiteral("Please drop one single xml / txt file"));
    return;
  }
  const QString path = paths.front();
  const QString ext = LowerExtension(path);
  if (ext != QStringLiteral(".xml") && ext != QStringLiteral(".txt")) {
    Ask().Information(QStringLiteral("Only xml and txt files allowed."));
    return;
  }
  const LockCheck check(parts_.epoch);
  if (!UnsavedWorkCheck(check)) return;
  OpenChosenFile(path, check);
}

}  // namespace lockleaf::ui
