// See ClipboardGuard.h.
#include "ui/security/ClipboardGuard.h"

#include <QByteArray>

#include <cstdint>
#include <span>

#include "crypto/Wipe.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

crypto::Sha256Digest Digest(const QString& text) {
  QByteArray bytes = text.toUtf8();
  const crypto::Sha256Digest digest = crypto::Sha256(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  crypto::SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return digest;
}

}  // namespace

ClipboardGuard::ClipboardGuard(Prompt& prompt, Clock clock, QObject* parent)
    : QObject(parent), prompt_(prompt), clock_(std::move(clock)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
}

ClipboardGuard::~ClipboardGuard() {
  try {
    Forget();
  } catch (...) {
    // Exit goes on whatever the clipboard does.
  }
}

void ClipboardGuard::Place(const QString& secret) {
  prompt_.SetSecretClipboardText(secret);
  digest_ = Digest(secret);
  holding_ = true;
  due_ = clock_() + std::chrono::duration_cast<std::chrono::milliseconds>(kKeep);
  timer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(kKeep));
}

void ClipboardGuard::Check() {
  if (!holding_) return;
  const std::chrono::milliseconds now = clock_();
  if (now >= due_) {
    Forget();
  } else {
    // A timer that fired early waits for the rest.
    timer_.start(due_ - now);
  }
}

void ClipboardGuard::Forget() {
  if (!holding_) return;
  holding_ = false;
  timer_.stop();
  QString current = prompt_.ClipboardText();
  const bool ours = Digest(current) == digest_;
  if (ours) prompt_.ClearClipboard();
  crypto::SecureWipe(digest_.data(), digest_.size());
  // The text read back usually shares its buffer with the clipboard's own copy; once the
  // clipboard let go of it, this is the last reference to the secret, wiped before release.
  if (ours && current.isDetached()) {
    crypto::SecureWipe(current.data(), static_cast<std::size_t>(current.size()) * sizeof(QChar));
  }
}

}  // namespace lockleaf::ui
