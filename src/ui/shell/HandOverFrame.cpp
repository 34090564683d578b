// Writing and checking the hand-over frames of the single-instance socket.
#include "ui/shell/HandOverFrame.h"

#include <QDir>

#include <algorithm>

namespace lockleaf::ui::handover {

namespace {

constexpr char kMagic[] = {'L', 'L', 'H', 'O'};
constexpr char kVersion = 1;
constexpr char kAccepted = 'A';
constexpr char kRefused = 'R';

QByteArray Prefix() { return QByteArray(kMagic, sizeof kMagic) + kVersion; }

// True while the bytes seen so far agree with the start of the fixed prefix.
bool PrefixSoFar(const QByteArray& bytes) {
  const QByteArray prefix = Prefix();
  const qsizetype n = std::min(bytes.size(), prefix.size());
  return bytes.first(n) == prefix.first(n);
}

quint32 BigEndian32(const QByteArray& bytes, qsizetype at) {
  quint32 value = 0;
  for (qsizetype i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Only a path that names one file on this machine passes: valid UTF-8 throughout
// (a lossy decoding would open another file than the one named), no NUL, and rooted
// at "/" (Qt also takes ":/..." resource names as absolute; they are no files).
bool ValidPath(const QByteArray& utf8, QString& path) {
  if (utf8.isEmpty() || utf8.contains('\0')) return false;
  const QString decoded = QString::fromUtf8(utf8);
  if (decoded.toUtf8() != utf8) return false;
  if (!decoded.startsWith(QLatin1Char('/'))) return false;
  path = QDir::cleanPath(decoded);
  return true;
}

}  // namespace

QByteArray EncodeRequest(Kind kind, const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  QByteArray frame = Prefix();
  frame += static_cast<char>(kind);
  const auto length = static_cast<quint32>(utf8.size());
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xff);
  return frame + utf8;
}

Request ReadRequest(const QByteArray& bytes) {
  Request request;
  if (!PrefixSoFar(bytes) || bytes.size() > kMaxRequestBytes) {
    request.progress = Progress::kBad;
    return request;
  }
  if (bytes.size() < kHeaderBytes) return request;

  const auto kind = static_cast<unsigned char>(bytes[5]);
  const quint32 length = BigEndian32(bytes, 6);
  const bool knownKind = kind == static_cast<unsigned char>(Kind::kOpenFile) || kind == static_cast<unsigned char>(Kind::kRaise);
  const bool fitting = kind == static_cast<unsigned char>(Kind::kRaise) ? length == 0 : length > 0 && length <= kMaxPathBytes;
  if (!knownKind || !fitting || bytes.size() > kHeaderBytes + static_cast<qsizetype>(length)) {
    request.progress = Progress::kBad;
    return request;
  }
  if (bytes.size() < kHeaderBytes + static_cast<qsizetype>(length)) return request;

  request.kind = static_cast<Kind>(kind);
  if (request.kind == Kind::kOpenFile && !ValidPath(bytes.sliced(kHeaderBytes), request.path)) {
    request.progress = Progress::kBad;
    return request;
  }
  request.progress = Progress::kComplete;
  return request;
}

QByteArray EncodeReply(bool accepted) { return Prefix() + (accepted ? kAccepted : kRefused); }

Reply ReadReply(const QByteArray& bytes) {
  if (!PrefixSoFar(bytes) || bytes.size() > kReplyBytes) return Reply::kBad;
  if (bytes.size() < kReplyBytes) return Reply::kIncomplete;
  if (bytes[5] == kAccepted) return Reply::kAccepted;
  if (bytes[5] == kRefused) return Reply::kRefused;
  return Reply::kBad;
}

}  // namespace lockleaf::ui::handover
