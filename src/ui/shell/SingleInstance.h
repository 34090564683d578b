// Only one copy of the editor runs per user and executable name: the first start holds a
// lock file and listens on a local socket, both in a folder only the user can enter
// ($XDG_RUNTIME_DIR, else the data folder), never in the shared temporary folder where
// another local user could take the names first; a later start hands its arguments over
// there and ends without a window.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace lockleaf::ui {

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

  // True when this process is the running copy; false after the arguments were handed
  // to the copy that runs already.
  bool Start(const QStringList& arguments);

  // Runs in the running copy, with the other start's arguments.
  std::function<void(const QStringList&)> onOtherInstance;

 private:
  void OnConnection();

  QString key_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace lockleaf::ui
