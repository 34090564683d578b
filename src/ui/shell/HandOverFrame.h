// The bytes a second start sends to the running copy over the local socket, and the
// running copy's answer. One request per connection:
//   "LLHO", version 1, kind (1 open a file, 2 raise the window), payload length as
//   4 bytes big-endian, then the payload: the file's absolute path in UTF-8 (empty for
//   a raise). The answer is "LLHO", version 1 and 'A' (taken) or 'R' (refused).
// Anything else is refused; the reader never lets more than one frame's bytes in.
#pragma once

#include <QByteArray>
#include <QString>

namespace lockleaf::ui::handover {

// Far above any real path, low enough that a peer cannot make the running copy hold
// much memory for it.
inline constexpr qsizetype kMaxPathBytes = 64 * 1024;
inline constexpr qsizetype kHeaderBytes = 10;
inline constexpr qsizetype kMaxRequestBytes = kHeaderBytes + kMaxPathBytes;
inline constexpr qsizetype kReplyBytes = 6;

enum class Kind : unsigned char { kOpenFile = 1, kRaise = 2 };

// path: absolute for kOpenFile, empty for kRaise.
QByteArray EncodeRequest(Kind kind, const QString& path);

enum class Progress { kIncomplete, kComplete, kBad };

struct Request {
  Progress progress = Progress::kIncomplete;
  Kind kind = Kind::kRaise;
  QString path;  // for kOpenFile: absolute and cleaned
};

// bytes: all the peer has sent so far on this connection. A header that cannot lead
// to a valid request is kBad at once, without waiting for the payload it announces.
Request ReadRequest(const QByteArray& bytes);

QByteArray EncodeReply(bool accepted);

enum class Reply { kIncomplete, kAccepted, kRefused, kBad };
Reply ReadReply(const QByteArray& bytes);

}  // namespace lockleaf::ui::handover
