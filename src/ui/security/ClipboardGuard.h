// A secret placed on the clipboard (a generated password) that the clipboard forgets:
// it is marked for clipboard managers, and removed after a while and at exit, but only
// while the clipboard still holds it, so that whatever the user copied since stays.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include "crypto/Sha256.h"
#include "ui/model/Clock.h"

namespace lockleaf::ui {

class Prompt;

class ClipboardGuard final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kKeep{30};

  // The prompt (the clipboard's seam) must outlive the guard.
  ClipboardGuard(Prompt& prompt, Clock clock, QObject* parent = nullptr);
  // Exit: the secret leaves with the program.
  ~ClipboardGuard() override;

  void Place(const QString& secret);
  // Removes the secret once kKeep has passed since it was placed. The timer calls it.
  void Check();
  // Removes the secret now, if the clipboard still holds it.
  void Forget();
  bool Holding() const { return holding_; }

 private:
  Prompt& prompt_;
  Clock clock_;
  // Only a digest of the secret is kept to recognise it on the clipboard.
  crypto::Sha256Digest digest_{};
  bool holding_ = false;
  std::chrono::milliseconds due_{0};
  QTimer timer_;
};

}  // namespace lockleaf::ui
