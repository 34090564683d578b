// The running copy's side of the hand-over: whatever arrives on its socket, it stays up,
// keeps its event loop free and calls its handlers with nothing but absolute paths; and
// a later start hands its file over as an absolute path, or says it got no answer.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "ui/shell/HandOverFrame.h"
#include "ui/shell/SingleInstance.h"

namespace lockleaf::ui {
namespace {

namespace fs = std::filesystem;
using handover::Kind;

// Spins the event loop until the condition holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, int ms) {
  // The condition is tested before the clock, so one that already holds succeeds without handling
  // any event. A condition that is constantly false turns the call into a plain wait that keeps
  // both ends of a connection working.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A request starts with ten bytes: four of magic, the version, the kind and a four-byte length.
// Tests build it by hand, not with EncodeRequest, so that they can also send wrong versions, kinds
// and lengths.
QByteArray Header(char kind, quint32 length, char version = 1) {
  QByteArray bytes("LLHO");
  bytes += version;
  bytes += kind;
  // The length goes out with its highest byte first: 300 is 0x12c and becomes 00 00 01 2c.
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((length >> shift) & 0xff);
  return bytes;
}

// The length counts UTF-8 bytes, not characters. Kind 1 opens a file; kind 2, used without a
// payload, raises the window.
QByteArray OpenFrame(const QByteArray& utf8) { return Header(1, static_cast<quint32>(utf8.size())) + utf8; }

// The literal is split because "\x01A" would be read as the single hex escape 0x1A.
const QByteArray kAccepted = QByteArrayLiteral("LLHO\x01" "A");
const QByteArray kRefused = QByteArrayLiteral("LLHO\x01" "R");

// The running copy lives on the test's own thread, so it answers only while a test spins the event
// loop. A test that blocks this thread makes the running copy look stuck.
class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(scratch.Path(), fs::perms::owner_all);
    ASSERT_EQ(first.Start({}), TStartOutcome::kRunHere);
    for (const auto& entry : fs::directory_iterator(scratch.Path())) {
      struct stat st {};
      // The socket is recognised by its file type, so the tests do not depend on how its name is
      // made from the key.
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) socketPath = QString::fromStdString(entry.path());
    }
    ASSERT_FALSE(socketPath.isEmpty());
    // Both handlers just record, so a test can compare exactly what was delivered, in order of
    // delivery.
    QObject::connect(&first, &TSingleInstance::fileHandedOver, [this](const QString& path) { files.push_back(path); });
    QObject::connect(&first, &TSingleInstance::raiseRequested, [this] { ++raises; });
  }

  struct Sent {
    QByteArray answer;
    bool ended = false;  // the running copy closed the connection
  };

  // What the running copy does with these bytes, on a connection of their own.
  Sent Exchange(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    EXPECT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    Sent sent;
    // Client and running copy share this thread, so spinning drives both. The wait ends when the
    // connection closes, and after two seconds "ended" stays false.
    sent.ended = SpinUntil(
        [&] {
          // Reading comes before the state check, so the pass that notices the end of the
          // connection still collects the last bytes.
          if (socket.isOpen()) sent.answer += socket.readAll();
          return socket.state() == QLocalSocket::UnconnectedState;
        },
        2000);
    return sent;
  }

  QByteArray Send(const QByteArray& bytes) { return Exchange(bytes).answer; }

  // A later start of this program, run beside the event loop of the running copy.
  std::future<TStartOutcome> StartLater(const QString& file) {
    // Start blocks until it has a result, so it runs on another thread while this one serves it.
    // The object is made there too, because Qt objects belong to the thread that creates them, and
    // the file name is copied into the task.
    return std::async(std::launch::async, [this, file] {
      TSingleInstance later(key, folder);
      return later.Start(file);
    });
  }

  TStartOutcome Finish(std::future<TStartOutcome>& later) {
    // Asking with a zero timeout does not block, which leaves this thread free to answer the very
    // start it is waiting for.
    SpinUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
    return later.get();
  }

  // The order of these members matters. QCoreApplication keeps references to argc and argv, so
  // they come before it and outlive it; the folder needs the scratch path, and the running copy
  // needs the key and the folder. Destruction goes the other way, so the running copy ends before
  // its folder and the application.
  int argc = 1;
  char name[32] = "editor_install_tests";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  testsupport::ScratchDir scratch;
  const QString key = QStringLiteral("handover-test-%1").arg(QCoreApplication::applicationPid());
  const QString folder = QString::fromStdString(scratch.Path().string());
  TSingleInstance first{key, folder};
  QString socketPath;
  std::vector<QString> files;
  int raises = 0;
};

TEST(HandOverFrame, ReadsOnlyWellFormedRequestsWithAbsolutePaths) {
  struct Case {
    const char* what;
    QByteArray bytes;
    handover::Progress progress;
    QString path;
  };
  // The limit is tested from both sides: a slash plus one byte fewer than this makes a path of
  // exactly kMaxPathBytes, which is accepted, while a header announcing one byte more is bad.
  const QByteArray big(handover::kMaxPathBytes, 'a');
  // A correct beginning, even one of no bytes, is incomplete and may still grow; a wrong one is
  // bad at once, and so are bytes beyond the announced length. The NUL case passes its size, 9 + 1
  // + 4 = 14, because the text would otherwise end at the NUL.
  const Case cases[] = {
      {"a file", OpenFrame("/home/u/notes.txt"), handover::Progress::kComplete, "/home/u/notes.txt"},
      {"a path with dots is cleaned", OpenFrame("/home/u/./a/../b.txt"), handover::Progress::kComplete, "/home/u/b.txt"},
      {"non-ASCII UTF-8", OpenFrame("/home/u/Br\xc3\xbc" "cke.txt"), handover::Progress::kComplete, QString::fromUtf8("/home/u/Br\xc3\xbc" "cke.txt")},
      {"a raise", Header(2, 0), handover::Progress::kComplete, {}},
      {"part of the magic", QByteArray("LLH"), handover::Progress::kIncomplete, {}},
      {"header only", Header(1, 5), handover::Progress::kIncomplete, {}},
      {"payload short", Header(1, 5) + "/ab", handover::Progress::kIncomplete, {}},
      {"nothing", QByteArray(), handover::Progress::kIncomplete, {}},
      {"garbage", QByteArray("GET / HTTP/1.1\r\n"), handover::Progress::kBad, {}},
      {"wrong version", Header(1, 2, 2) + "/a", handover::Progress::kBad, {}},
      {"unknown kind", Header(7, 2) + "/a", handover::Progress::kBad, {}},
      {"empty path", Header(1, 0), handover::Progress::kBad, {}},
      {"relative path", OpenFrame("notes/a.txt"), handover::Progress::kBad, {}},
      {"resource name", OpenFrame(":/icons/16.png"), handover::Progress::kBad, {}},
      {"not UTF-8", OpenFrame("/home/u/\xff\xfe.txt"), handover::Progress::kBad, {}},
      {"UTF-8 surrogate", OpenFrame("/home/u/\xed\xa0\x80.txt"), handover::Progress::kBad, {}},
      {"overlong UTF-8 slash", OpenFrame("/home/u/..\xc0\xaf" "etc"), handover::Progress::kBad, {}},
      {"NUL inside", OpenFrame(QByteArray("/home/u/a\0.txt", 14)), handover::Progress::kBad, {}},
      {"raise with payload", Header(2, 2) + "/a", handover::Progress::kBad, {}},
      {"two requests", OpenFrame("/a") + OpenFrame("/b"), handover::Progress::kBad, {}},
      // Refused on the header, before any of the payload it announces.
      {"length over the limit", Header(1, handover::kMaxPathBytes + 1), handover::Progress::kBad, {}},
      {"length of 4 GiB", Header(1, 0xffffffffu), handover::Progress::kBad, {}},
      {"the longest path", OpenFrame("/" + big.first(big.size() - 1)), handover::Progress::kComplete, "/" + QString(big.first(big.size() - 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const handover::Request request = handover::ReadRequest(c.bytes);
    EXPECT_EQ(request.progress, c.progress);
    // The path has a meaning only once the request is complete, so it is not compared for the
    // other results.
    if (c.progress == handover::Progress::kComplete) {
      EXPECT_EQ(request.path, c.path);
    }
  }
}

TEST(HandOverFrame, WhatIsWrittenReadsBack) {
  // Two characters here take three bytes each, so the path has 16 characters but 20 bytes. A
  // length counted in characters would cut it short.
  const QString path = QString::fromUtf8("/home/u/\xe6\x96\x87\xe6\x9b\xb8 1.xml");
  const handover::Request file = handover::ReadRequest(handover::EncodeRequest(Kind::kOpenFile, path));
  EXPECT_EQ(file.progress, handover::Progress::kComplete);
  EXPECT_EQ(file.kind, Kind::kOpenFile);
  EXPECT_EQ(file.path, path);
  const handover::Request raise = handover::ReadRequest(handover::EncodeRequest(Kind::kRaise, {}));
  EXPECT_EQ(raise.progress, handover::Progress::kComplete);
  EXPECT_EQ(raise.kind, Kind::kRaise);

  EXPECT_EQ(handover::ReadReply(handover::EncodeReply(true)), handover::Reply::kAccepted);
  EXPECT_EQ(handover::ReadReply(handover::EncodeReply(false)), handover::Reply::kRefused);
  // Four bytes hold just the magic, so the reader must ask for more instead of taking the reply
  // for a refusal.
  EXPECT_EQ(handover::ReadReply(handover::EncodeReply(true).first(4)), handover::Reply::kIncomplete);
  EXPECT_EQ(handover::ReadReply("LLHO\x01?"), handover::Reply::kBad);
  EXPECT_EQ(handover::ReadReply("HTTP/1.1 200"), handover::Reply::kBad);
}

TEST_F(HandOver, OnlyValidatedAbsolutePathsReachTheHandler) {
  struct Case {
    const char* what;
    QByteArray bytes;
    QByteArray answer;
  };
  // The acceptable request comes last, so it also shows that the refusals before it left the
  // running copy working. The first row gives its size because the data starts with a NUL.
  const Case cases[] = {
      {"garbage", QByteArray("\x00\x01\x02 hello", 9), kRefused},
      {"relative path", OpenFrame("notes/a.txt"), kRefused},
      {"empty path", Header(1, 0), kRefused},
      {"not UTF-8", OpenFrame("/home/u/\xff.txt"), kRefused},
      {"resource name", OpenFrame(":/icons/16.png"), kRefused},
      {"length over the limit", Header(1, 1u << 20), kRefused},
      {"a file", OpenFrame("/home/u/./notes.txt"), kAccepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Send(c.bytes), c.answer);
  }
  // The sender may have its answer before the handler has run, so the test waits for the delivery
  // as well as the reply.
  SpinUntil([&] { return !files.empty(); }, 1000);
  EXPECT_EQ(files, std::vector<QString>{"/home/u/notes.txt"});
  EXPECT_EQ(raises, 0);
}

TEST_F(HandOver, AHugePathIsRefusedWithoutBeingHeld) {
  // Megabytes under a small announced length, and megabytes announced outright. The
  // answer may be lost when the peer is still writing as the connection goes.
  const QByteArray megabytes(8 << 20, '/');
  // The payload is 8 << 20 = 8,388,608 bytes. The first frame announces 100 and overruns it, the
  // second announces the full size and is over the limit by its header alone.
  for (const QByteArray& frame : {Header(1, 100) + megabytes, Header(1, static_cast<quint32>(megabytes.size())) + megabytes}) {
    const Sent sent = Exchange(frame);
    EXPECT_TRUE(sent.ended);
    EXPECT_NE(sent.answer, kAccepted);
  }
  // A normal request afterwards shows that the oversized ones did not stop the running copy.
  EXPECT_EQ(Send(OpenFrame("/still/served.txt")), kAccepted);
  SpinUntil([&] { return !files.empty(); }, 1000);
  EXPECT_EQ(files, std::vector<QString>{"/still/served.txt"});
}

TEST_F(HandOver, ATruncatedFrameIsDroppedWhenThePeerGoes) {
  {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    ASSERT_TRUE(socket.waitForConnected(1000));
    // The header promises 40 bytes and 10 follow. The part that arrives is itself an absolute
    // path, so delivering it early would show up in the recorded files.
    socket.write(Header(1, 40) + "/home/u/no");
    socket.flush();
    // This wait lets the partial frame arrive before the socket is destroyed at the end of the
    // block, which closes the connection.
    SpinUntil([] { return false; }, 100);
  }
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(Send(OpenFrame("/after.txt")), kAccepted);
  SpinUntil([&] { return !files.empty(); }, 1000);
  EXPECT_EQ(files, std::vector<QString>{"/after.txt"});
}

TEST_F(HandOver, ASlowWriterIsCutOffAndDelaysNobody) {
  QLocalSocket slow;
  slow.connectToServer(socketPath);
  ASSERT_TRUE(slow.waitForConnected(1000));
  // Seven of the ten header bytes are sent, so the running copy has one byte of the length and
  // cannot yet tell how much will follow.
  slow.write(Header(1, 40).first(7));
  slow.flush();
  SpinUntil([] { return false; }, 100);

  // Served at once while the slow one waits.
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Send(OpenFrame("/meanwhile.txt")), kAccepted);
  EXPECT_LT(clock.elapsed(), 1000);
  // The slow connection must still be open here; otherwise the quick answer would not show that
  // the two are served side by side.
  EXPECT_EQ(slow.state(), QLocalSocket::ConnectedState);

  EXPECT_TRUE(SpinUntil([&] { return slow.state() == QLocalSocket::UnconnectedState; }, 6000))
      << "the running copy kept a connection that never finished its request";
  // The connection is closed without a reply, since no complete request was there to accept or
  // refuse.
  EXPECT_TRUE(slow.readAll().isEmpty());
  SpinUntil([&] { return !files.empty(); }, 1000);
  EXPECT_EQ(files, std::vector<QString>{"/meanwhile.txt"});
}

// More idle connections than the running copy keeps open: once they are cut off, it
// serves again.
TEST_F(HandOver, AFloodOfIdleConnectionsPasses) {
  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<QLocalSocket>());
    idle.back()->connectToServer(socketPath);
    // Four bytes of magic are a valid beginning, so the running copy cannot refuse these
    // connections for their contents.
    idle.back()->write("LLHO");
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(SpinUntil(
      [&] {
        // A connection that was turned away early counts the same as one cut off later; what
        // matters is that none stays open.
        return std::all_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
      },
      8000));
  EXPECT_EQ(Send(OpenFrame("/after/the/flood.txt")), kAccepted);
  SpinUntil([&] { return !files.empty(); }, 1000);
  EXPECT_EQ(files, std::vector<QString>{"/after/the/flood.txt"});
}

TEST_F(HandOver, ManyStartsAtOnceAllHandOver) {
  constexpr int kStarts = 50;
  std::vector<std::future<TStartOutcome>> starts;
  std::set<QString> expected;
  for (int i = 0; i < kStarts; ++i) {
    const QString path = QStringLiteral("/home/u/file-%1.txt").arg(i);
    expected.insert(path);
    starts.push_back(StartLater(path));
  }
  // Waiting for the first start already serves the others, because they share the running copy's
  // event loop, so the starts really do overlap.
  for (auto& start : starts) EXPECT_EQ(Finish(start), TStartOutcome::kHandedOver);
  SpinUntil([&] { return files.size() >= expected.size(); }, 2000);
  // The starts race, so the order of arrival is open and sets are compared. The size check below
  // catches a path delivered twice, which a set would hide.
  EXPECT_EQ(std::set<QString>(files.begin(), files.end()), expected);
  EXPECT_EQ(files.size(), expected.size());
}

TEST_F(HandOver, ALaterStartHandsOverItsFileAsAnAbsolutePath) {
  // The path is resolved against the current folder and ".." is removed by text alone, so "sub"
  // need not exist: the result is the current folder plus "/note.txt".
  auto relative = StartLater(QStringLiteral("sub/../note.txt"));
  EXPECT_EQ(Finish(relative), TStartOutcome::kHandedOver);
  // A start without a file still hands over, but as a request to raise the window, so it adds to
  // the raises and not to the files.
  auto none = StartLater({});
  EXPECT_EQ(Finish(none), TStartOutcome::kHandedOver);
  SpinUntil([&] { return !files.empty() && raises > 0; }, 1000);
  EXPECT_EQ(files, std::vector<QString>{QDir::currentPath() + QStringLiteral("/note.txt")});
  EXPECT_EQ(raises, 1);
}

// A handler that opens a dialog runs a nested event loop; a request that arrives then
// is handled after it, not inside it.
TEST_F(HandOver, HandlersNeverRunInsideEachOther) {
  int depth = 0;
  int deepest = 0;
  QObject::connect(&first, &TSingleInstance::fileHandedOver, [&](const QString& path) {
    // The counter goes up on entry and down on exit, so a handler started inside another would
    // push the deepest value to 2.
    deepest = std::max(deepest, ++depth);
    if (path == QStringLiteral("/first.txt")) {
      // Finish spins the event loop while this handler is still on the stack. The second start
      // must get its acceptance during that time, although its file is delivered only after the
      // handler has returned.
      auto later = StartLater(QStringLiteral("/second.txt"));
      EXPECT_EQ(Finish(later), TStartOutcome::kHandedOver);
    }
    --depth;
  });
  EXPECT_EQ(Send(OpenFrame("/first.txt")), kAccepted);
  SpinUntil([&] { return files.size() >= 2; }, 3000);
  EXPECT_EQ(files, (std::vector<QString>{"/first.txt", "/second.txt"}));
  EXPECT_EQ(deepest, 1);
}

// The running copy is stuck (its event loop does not run): the later start gives up
// within its time limit and says why, rather than hang.
TEST_F(HandOver, ALaterStartThatGetsNoAnswerSaysSo) {
  QElapsedTimer clock;
  clock.start();
  // Start is called directly on the thread that should be running the first copy's event loop, so
  // no reply can come while it waits.
  TSingleInstance later(key, folder);
  EXPECT_EQ(later.Start(QStringLiteral("/home/u/a.txt")), TStartOutcome::kNoAnswer);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(later.FailureText().isEmpty());
}

}  // namespace
}  // namespace lockleaf::ui
