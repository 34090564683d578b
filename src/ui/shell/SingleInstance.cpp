// The single-instance guard on a lock file and a local socket: the running copy's
// listening side, which never trusts what arrives, and the later start's handing over.
#include "ui/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/DataLocation.h"

namespace lockleaf::ui {

namespace {

// The later start: how long the running copy may take to listen, and then to answer.
// It answers from its event loop, which runs within a second of its own start.
constexpr int kFindSocketMs = 3000;
constexpr int kAnswerMs = 5000;
// The running copy: how long one connection may take to deliver its request, how many
// may be open at once, and how many taken requests may wait for the window.
constexpr int kReadTimeoutMs = 3000;
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kMaxQueued = 256;

// Another user who could create or replace names in the folder could stand in for the
// running copy; such a folder gets no lock and no socket.
bool PrivateFolder(const QString& folder) {
  struct stat st {};
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

enum class SocketFile { kMissing, kOurs, kForeign };

// Connecting follows a link, so the name must be the socket itself, and our own.
SocketFile SocketFileAt(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return SocketFile::kMissing;
  return S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid() ? SocketFile::kOurs : SocketFile::kForeign;
}

bool PeerIsThisUser(qintptr descriptor) {
#ifdef SO_PEERCRED
  ucred peer {};
  socklen_t size = sizeof peer;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
#else
  (void)descriptor;
  return true;  // the owner-only folder and socket mode keep others out
#endif
}

// Clears a flag however the handlers it guards end.
class FlagGuard {
 public:
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

QString TSingleInstance::DefaultKey() {
  const QByteArray fromEnv = qgetenv("LOCKLEAF_INSTANCE_KEY");
  if (!fromEnv.isEmpty()) return QString::fromLocal8Bit(fromEnv);
  const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return QStringLiteral("%1-%2").arg(exe).arg(static_cast<qulonglong>(::getuid()));
}

QString TSingleInstance::DefaultFolder() {
  const store::DataLocation location = store::ChooseDataLocation(
      store::LocationEnvironment::FromProcess(QCoreApplication::applicationDirPath().toStdString()));
  try {
    store::PrepareDataLocation(location);
  } catch (const std::exception&) {
    // Start then finds no folder, holds no lock and lets this copy run.
  }
  return QString::fromStdString(location.runtimeDir.string());
}

TSingleInstance::TSingleInstance(QString key, QObject* parent) : TSingleInstance(std::move(key), DefaultFolder(), parent) {}

TSingleInstance::TSingleInstance(QString key, QString folder, QObject* parent)
    : QObject(parent), key_(std::move(key)), folder_(std::move(folder)) {}

TSingleInstance::~TSingleInstance() {
  if (server_ != nullptr) server_->close();
}

TStartOutcome TSingleInstance::Start(const QString& startFile) {
  failure_.clear();
  // A folder that cannot take the lock file, or that others could write into, must not
  // keep the user out of his editor: this copy then runs unguarded.
  if (!PrivateFolder(folder_)) return TStartOutcome::kRunHere;
  // Socket names must stay short and free of separators: hash the key.
  const QString name = QStringLiteral("lockleaf-") +
                       QString::fromLatin1(QCryptographicHash::hash(key_.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
  // The socket goes by its full path into the private folder (Qt would otherwise put a
  // bare name into the shared temporary folder).
  const QDir folder(folder_);
  const QString socketPath = folder.filePath(name + QStringLiteral(".socket"));
  lock_ = std::make_unique<QLockFile>(folder.filePath(name + QStringLiteral(".lock")));
  lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
  if (lock_->tryLock(0)) {
    Listen(socketPath);
    return TStartOutcome::kRunHere;
  }
  // Only a lock held by a running copy ends this start.
  if (lock_->error() != QLockFile::LockFailedError) return TStartOutcome::kRunHere;
  return HandOver(socketPath, startFile);
}

TStartOutcome TSingleInstance::HandOver(const QString& socketPath, const QString& startFile) {
  QByteArray frame = handover::EncodeRequest(handover::Kind::kRaise, {});
  if (!startFile.isEmpty()) {
    const QString path = QFileInfo(startFile).absoluteFilePath();
    if (path.toUtf8().size() > handover::kMaxPathBytes) {
      failure_ = QStringLiteral("the file name is too long to hand to the running copy of Lockleaf");
      return TStartOutcome::kNoAnswer;
    }
    frame = handover::EncodeRequest(handover::Kind::kOpenFile, path);
  }

  QElapsedTimer clock;
  clock.start();
  QLocalSocket socket;
  // The copy that holds the lock may be a moment away from listening.
  for (;;) {
    const SocketFile file = SocketFileAt(socketPath);
    if (file == SocketFile::kForeign) {
      failure_ = QStringLiteral("%1 is not the running copy's socket; nothing was handed over").arg(socketPath);
      return TStartOutcome::kNoAnswer;
    }
    if (file == SocketFile::kOurs) {
      socket.connectToServer(socketPath);
      if (socket.waitForConnected(kFindSocketMs)) break;
      socket.abort();
    }
    if (clock.elapsed() >= kFindSocketMs) {
      failure_ = QStringLiteral("a copy of Lockleaf holds the lock but does not listen on %1").arg(socketPath);
      return TStartOutcome::kNoAnswer;
    }
    QThread::msleep(50);
  }
  if (!PeerIsThisUser(socket.socketDescriptor())) {
    failure_ = QStringLiteral("the socket %1 belongs to another user; nothing was handed over").arg(socketPath);
    return TStartOutcome::kNoAnswer;
  }

  socket.write(frame);
  QByteArray answer;
  handover::Reply reply = handover::Reply::kIncomplete;
  clock.restart();
  while (reply == handover::Reply::kIncomplete) {
    const qint64 left = kAnswerMs - clock.elapsed();
    if (left <= 0) break;
    if (socket.bytesToWrite() > 0) {
      if (!socket.waitForBytesWritten(static_cast<int>(left))) break;
      continue;
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(left))) break;
    answer += socket.read(handover::kReplyBytes - answer.size());
    reply = handover::ReadReply(answer);
  }
  switch (reply) {
    case handover::Reply::kAccepted:
      return TStartOutcome::kHandedOver;
    case handover::Reply::kRefused:
      failure_ = QStringLiteral("the running copy of Lockleaf refused this start's request");
      return TStartOutcome::kNoAnswer;
    case handover::Reply::kBad:
    case handover::Reply::kIncomplete:
      break;
  }
  failure_ = QStringLiteral("the running copy of Lockleaf did not answer");
  return TStartOutcome::kNoAnswer;
}

void TSingleInstance::Listen(const QString& socketPath) {
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Anything under the name now is left by a copy that died: this process holds the lock.
  QLocalServer::removeServer(socketPath);
  if (!server->listen(socketPath)) {
    qWarning("lockleaf: cannot listen on %s: %s", qPrintable(socketPath), qPrintable(server->errorString()));
    return;
  }
  server_ = std::move(server);
  connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::OnConnection);
}

void TSingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (reading_.size() >= kMaxConnections || !PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    reading_.emplace(socket, QByteArray());
    // Qt stops taking bytes from the peer once one frame's worth waits unread.
    socket->setReadBufferSize(handover::kMaxRequestBytes + 1);
    connect(socket, &QObject::destroyed, this, [this, socket] { reading_.erase(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    // A peer that never finishes its frame, or never goes after the answer, is cut off.
    QTimer::singleShot(kReadTimeoutMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    Read(socket);
  }
}

void TSingleInstance::Read(QLocalSocket* socket) {
  if (!socket->isOpen()) return;
  const auto found = reading_.find(socket);
  if (found == reading_.end()) {
    socket->readAll();  // answered already; one request per connection
    return;
  }
  QByteArray& bytes = found->second;
  bytes += socket->read(handover::kMaxRequestBytes + 1 - bytes.size());
  handover::Request request = handover::ReadRequest(bytes);
  if (request.progress == handover::Progress::kIncomplete) return;
  bool taken = false;
  if (request.progress == handover::Progress::kComplete) {
    const bool repeatedRaise = request.kind == handover::Kind::kRaise && !queued_.empty() &&
                               queued_.back().kind == handover::Kind::kRaise;
    if (repeatedRaise) {
      taken = true;
    } else if (queued_.size() < kMaxQueued) {
      queued_.push_back(std::move(request));
      taken = true;
      // The handlers run from the event loop, after this socket's own handling is over.
      QMetaObject::invokeMethod(this, &TSingleInstance::Deliver, Qt::QueuedConnection);
    }
  }
  Answer(socket, taken);
}

void TSingleInstance::Answer(QLocalSocket* socket, bool accepted) {
  reading_.erase(socket);
  socket->write(handover::EncodeReply(accepted));
  socket->disconnectFromServer();  // once the answer is out
}

void TSingleInstance::Deliver() {
  // A handler that opens a dialog runs a nested event loop in which further requests
  // arrive; they wait here until it returns, so that one file opens at a time.
  if (delivering_) return;
  const FlagGuard delivering(delivering_);
  while (!queued_.empty()) {
    const handover::Request request = std::move(queued_.front());
    queued_.pop_front();
    if (request.kind == handover::Kind::kOpenFile) {
      emit fileHandedOver(request.path);
    } else {
      emit raiseRequested();
    }
  }
}

}  // namespace lockleaf::ui
