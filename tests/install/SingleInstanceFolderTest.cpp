// The single-instance lock file and socket live in the user's private runtime folder,
// never in the shared temporary folder where another user could take their names first;
// a folder others could write into gets neither, and a later start never connects to
// whatever a link under the socket's name points at.
#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "ui/shell/SingleInstance.h"

namespace lockleaf::ui {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstanceFolder, LockAndSocketAreInThePrivateRuntimeFolder) {
  int argc = 1;
  char name[] = "editor_install_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  testsupport::ScratchDir scratch;
  fs::permissions(scratch.Path(), fs::perms::owner_all);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> oldRuntime = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
  const QString folder = TSingleInstance::DefaultFolder();
  if (oldRuntime) {
    ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_EQ(folder.toStdString(), scratch.Path().string());

  const QString key = QStringLiteral("install-test-%1").arg(QCoreApplication::applicationPid());
  {
    TSingleInstance first(key, folder);
    ASSERT_EQ(first.Start({}), TStartOutcome::kRunHere);
    int locks = 0;
    int sockets = 0;
    const fs::path shared = QDir::tempPath().toStdString();
    for (const auto& entry : fs::directory_iterator(scratch.Path())) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      if (entry.path().extension() == ".lock" && S_ISREG(st.st_mode)) ++locks;
      if (S_ISSOCK(st.st_mode)) ++sockets;
      // Neither name, nor the socket's bare name, is taken in the shared folder.
      EXPECT_FALSE(fs::exists(shared / entry.path().filename())) << entry.path().filename();
      EXPECT_FALSE(fs::exists(shared / entry.path().stem())) << entry.path().stem();
    }
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(sockets, 1);

    // The later start is served by the event loop of this, the running, copy.
    auto second = std::async(std::launch::async, [&] { return TSingleInstance(key, folder).Start({}); });
    while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) QCoreApplication::processEvents();
    EXPECT_EQ(second.get(), TStartOutcome::kHandedOver);
  }
  // Both go with the running copy.
  EXPECT_TRUE(fs::is_empty(scratch.Path()));
}

TEST(SingleInstanceFolder, AFolderThatCannotHoldTheLockLetsTheEditorRun) {
  testsupport::ScratchDir scratch;
  TSingleInstance instance(QStringLiteral("install-test-missing"),
                           QString::fromStdString((scratch / "missing").string()));
  EXPECT_EQ(instance.Start({}), TStartOutcome::kRunHere);
}

TEST(SingleInstanceFolder, AFolderOthersCanWriteGetsNoLockAndNoSocket) {
  int argc = 1;
  char name[] = "editor_install_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  struct Case {
    fs::perms extra;
    bool guarded;
  };
  const Case cases[] = {
      {fs::perms::none, true},
      {fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec, true},
      {fs::perms::group_write | fs::perms::group_exec, false},
      {fs::perms::others_all, false},
  };
  for (const Case& c : cases) {
    testsupport::ScratchDir scratch;
    fs::permissions(scratch.Path(), fs::perms::owner_all | c.extra);
    SCOPED_TRACE(testsupport::ModeOf(scratch.Path()));
    {
      TSingleInstance instance(QStringLiteral("install-test-open"), QString::fromStdString(scratch.Path().string()));
      EXPECT_EQ(instance.Start({}), TStartOutcome::kRunHere);
      EXPECT_EQ(fs::is_empty(scratch.Path()), !c.guarded);
    }
    fs::permissions(scratch.Path(), fs::perms::owner_all);
  }
}

// The running copy's socket replaced by a link to someone else's: the later start must
// neither follow it nor take itself for the running copy.
TEST(SingleInstanceFolder, ALaterStartDoesNotConnectThroughALink) {
  int argc = 1;
  char name[] = "editor_install_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  testsupport::ScratchDir scratch;
  fs::permissions(scratch.Path(), fs::perms::owner_all);
  const QString folder = QString::fromStdString(scratch.Path().string());
  const QString key = QStringLiteral("install-test-link-%1").arg(QCoreApplication::applicationPid());
  TSingleInstance first(key, folder);
  ASSERT_EQ(first.Start({}), TStartOutcome::kRunHere);
  fs::path socket;
  for (const auto& entry : fs::directory_iterator(scratch.Path())) {
    if (fs::is_socket(fs::symlink_status(entry.path()))) socket = entry.path();
  }
  ASSERT_FALSE(socket.empty());

  QLocalServer impostor;
  ASSERT_TRUE(impostor.listen(QString::fromStdString((scratch / "impostor").string())));
  fs::remove(socket);
  fs::create_symlink(scratch / "impostor", socket);

  TSingleInstance later(key, folder);
  EXPECT_EQ(later.Start(QStringLiteral("/home/u/secret.txt")), TStartOutcome::kNoAnswer);
  EXPECT_FALSE(later.FailureText().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_FALSE(impostor.hasPendingConnections());
}

}  // namespace
}  // namespace lockleaf::ui
