// The single-instance guard on a lock file and a local socket.
#include "ui/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include "store/DataLocation.h"

namespace lockleaf::ui {

namespace {

constexpr int kWaitMs = 2000;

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

bool TSingleInstance::Start(const QStringList& arguments) {
  // Socket names must stay short and free of separators: hash the key.
  const QString name = QStringLiteral("lockleaf-") +
                       QString::fromLatin1(QCryptographicHash::hash(key_.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
  // The socket goes by its full path into the private folder (Qt would otherwise put a
  // bare name into the shared temporary folder).
  const QDir folder(folder_);
  const QString socketPath = folder.filePath(name + QStringLiteral(".socket"));
  lock_ = std::make_unique<QLockFile>(folder.filePath(name + QStringLiteral(".lock")));
  lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
  if (!lock_->tryLock(0)) {
    // Only a lock held by a running copy ends this start; a folder that cannot take the
    // lock file must not keep the user out of his editor.
    if (lock_->error() != QLockFile::LockFailedError) return true;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(kWaitMs)) {
      QByteArray payload;
      QDataStream out(&payload, QIODevice::WriteOnly);
      out << arguments;
      socket.write(payload);
      socket.waitForBytesWritten(kWaitMs);
      socket.disconnectFromServer();
    }
    return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(socketPath);  // a socket file left by a crashed copy
  server_->listen(socketPath);
  connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::OnConnection);
  return true;
}

void TSingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // The payload is small; read it once it is complete or the peer is gone.
      QDataStream in(socket);
      in.startTransaction();
      QStringList arguments;
      in >> arguments;
      if (!in.commitTransaction()) return;
      if (onOtherInstance) onOtherInstance(arguments);
    });
  }
}

}  // namespace lockleaf::ui
