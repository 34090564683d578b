// The editor and lockleaf-cli must pick the same per-user folder: the Qt-free rule
// against the folder Qt names for an application called "Lockleaf" without an
// organisation, for the same surroundings.
#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "store/DataLocation.h"
#include "support/Files.h"

namespace lockleaf {
namespace {

namespace fs = std::filesystem;

// No value and an empty value are kept apart: the first removes the variable, the second sets it
// to "". The test needs both, and so does putting the old state back.
void Set(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(EditorDataFolder, QtAndTheSharedRuleAgree) {
  testsupport::ScratchDir scratch;
  const fs::path installedBin = scratch / "prefix/bin";  // holds no store: per-user layout
  fs::create_directories(installedBin);
  // Qt puts an organisation name into the path ahead of the application name, so it has to be
  // empty for the folders to match.
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QString::fromLatin1(store::kApplicationFolderName.data(),
                                                           static_cast<qsizetype>(store::kApplicationFolderName.size())));
  // The old values are copied into strings, because the pointer from getenv may stop being valid
  // once setenv changes the variable.
  const std::optional<std::string> oldHome = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  const std::optional<std::string> oldData =
      std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME")) : std::nullopt;

  struct Case {
    const char* name;
    std::optional<std::string> xdgDataHome;
  };
  // Unset and empty must both lead to the default below HOME; the space in the last path shows
  // that it is taken literally.
  const Case cases[] = {
      {"unset", std::nullopt},
      {"empty", std::string()},
      {"absolute", (scratch / "xdg data").string()},
  };
  // HOME moves into the scratch folder, so both rules work from a known home instead of the real
  // one.
  Set("HOME", (scratch / "home").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("XDG_DATA_HOME", c.xdgDataHome);
    const QString qt = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const store::DataLocation ours = store::ChooseDataLocation(store::LocationEnvironment::FromProcess(installedBin));
    EXPECT_FALSE(ours.portable);
    EXPECT_EQ(ours.dataDir, fs::path(qt.toStdString()));
  }
  // The checks in the loop are EXPECTs, which do not leave the test, so a mismatch still gets here
  // and the environment is restored.
  Set("HOME", oldHome);
  Set("XDG_DATA_HOME", oldData);
}

}  // namespace
}  // namespace lockleaf
