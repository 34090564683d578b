// The editor's command line: --help, --version, or one file to open at start.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace lockleaf::app {

// What the first look at argv (before Qt takes its own options) asks for.
enum class EarlyRequest { kNone, kHelp, kVersion };
EarlyRequest EarlyRequestOf(const std::vector<std::string>& argv);

// The usage text, with the data folder in use.
std::string UsageText(const std::string& dataDir);

struct StartFile {
  QString path;   // empty: start with an empty document
  QString error;  // not empty: the command line is wrong (exit status 2)
};
// From QApplication::arguments() (program name first, Qt's own options removed).
StartFile StartFileOf(const QStringList& arguments);

}  // namespace lockleaf::app
