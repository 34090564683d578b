// The single-instance guard on a lock file and a local socket.
#include "ui/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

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

TSingleInstance::TSingleInstance(QString key, QObject* parent) : QObject(parent), key_(std::move(key)) {}

TSingleInstance::~TSingleInstance() {
  if (server_ != nullptr) server_->close();
}

bool TSingleInstance::Start(const QStringList& arguments) {
  // Socket names must stay short and free of separators: hash the key.
  const QString name = QStringLiteral("lockleaf-") +
                       QString::fromLatin1(QCryptographicHash::hash(key_.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
  lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(name + QStringLiteral(".lock")));
  lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
  if (!lock_->tryLock(0)) {
    QLocalSocket socket;
    socket.connectToServer(name);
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
  QLocalServer::removeServer(name);  // a socket file left by a crashed copy
  server_->listen(name);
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
