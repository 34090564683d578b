// The single-instance lock file and socket live in the user's private runtime folder,
// never in the shared temporary folder where another user could take their names first.
#include <QCoreApplication>
#include <QDir>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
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
    ASSERT_TRUE(first.Start({}));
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

    TSingleInstance second(key, folder);
    EXPECT_FALSE(second.Start({QStringLiteral("editor_install_tests")}));
  }
  // Both go with the running copy.
  EXPECT_TRUE(fs::is_empty(scratch.Path()));
}

TEST(SingleInstanceFolder, AFolderThatCannotHoldTheLockLetsTheEditorRun) {
  testsupport::ScratchDir scratch;
  TSingleInstance instance(QStringLiteral("install-test-missing"),
                           QString::fromStdString((scratch / "missing").string()));
  EXPECT_TRUE(instance.Start({}));
}

}  // namespace
}  // namespace lockleaf::ui
