// Only one copy of the editor runs per user and executable name: the first start holds a
// lock file and listens on a local socket, both in a folder only the user may write
// ($XDG_RUNTIME_DIR, else the data folder), never in the shared temporary folder where
// another local user could take the names first. A later start hands its file (as an
// absolute path) or a request to come to the front to the running copy, waits for the
// copy's answer and ends without a window.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <unordered_map>

#include "ui/shell/HandOverFrame.h"

class QLocalServer;
class QLocalSocket;

namespace lockleaf::ui {

enum class TStartOutcome {
  kRunHere,     // this process is the running copy (or no guard could be set up)
  kHandedOver,  // the running copy took this start's request
  kNoAnswer,    // a copy holds the lock but did not take the request; see FailureText()
};

class TSingleInstance final : public QObject {
  Q_OBJECT
 public:
  // The key of this executable and user; LOCKLEAF_INSTANCE_KEY overrides it (tests).
  static QString DefaultKey();

  // The runtime folder of the data location rule.
  static QString DefaultFolder();

  explicit TSingleInstance(QString key, QObject* parent = nullptr);
  // folder: where the lock file and the socket go; it must exist.
  TSingleInstance(QString key, QString folder, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // startFile: the file named on this start's command line, or empty. A relative name is
  // taken against this process's working folder before it is handed over.
  TStartOutcome Start(const QString& startFile);

  // Why the last Start() gave kNoAnswer, for the user.
  QString FailureText() const { return failure_; }

 signals:
  // In the running copy, from the event loop and never while an earlier one of these
  // is still being handled: a later start named this file (absolute, cleaned).
  void fileHandedOver(const QString& absolutePath);
  // A later start without a file.
  void raiseRequested();

 private:
  TStartOutcome HandOver(const QString& socketPath, const QString& startFile);
  void Listen(const QString& socketPath);
  void OnConnection();
  void Read(QLocalSocket* socket);
  void Answer(QLocalSocket* socket, bool accepted);
  void Deliver();

  QString key_;
  QString folder_;
  QString failure_;
  std::unique_ptr<QLockFile> lock_;
  // Bytes received so far from each connection that has not been answered yet.
  std::unordered_map<QLocalSocket*, QByteArray> reading_;
  std::deque<handover::Request> queued_;
  bool delivering_ = false;
  // Last member: its sockets go first, while reading_ is still there for them.
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace lockleaf::ui
