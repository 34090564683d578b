// Reading the editor's command line.
#include "app/StartArguments.h"

#include <QFileInfo>

#include "store/DataLocation.h"

namespace lockleaf::app {

// Called on the raw argv before Qt starts, so Qt's own options are still among the words and are
// simply passed over. The first match wins, and "--" ends the search: "lockleaf -- --help" returns
// kNone, leaving "--help" to be taken as a file name.
EarlyRequest EarlyRequestOf(const std::vector<std::string>& argv) {
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--") break;
    if (argv[i] == "--help" || argv[i] == "-h") return EarlyRequest::kHelp;
    if (argv[i] == "--version") return EarlyRequest::kVersion;
  }
  return EarlyRequest::kNone;
}

std::string UsageText(const std::string& dataDir) {
  return "Usage: lockleaf [FILE]\n\n"
         "Opens FILE at start as File > Open would: a message file (.xml) asks for its\n"
         "password, any other file loads as plain text. When Lockleaf is running already,\n"
         "this start hands FILE to the running copy, which comes to the front and opens it,\n"
         "and ends.\n"
         "Exit status: 0 success, 1 the running copy did not take the file, 2 usage error.\n\n"
         "Options:\n"
         "  --help      this text\n"
         "  --version   the version\n\n" +
         std::string(store::kDataFolderRule) + "In use: " + dataDir + '\n';
}

// On an error the path may already be filled, as with two file names, so callers must test error
// before using path.
StartFile StartFileOf(const QStringList& arguments) {
  StartFile start;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& word = arguments[i];
    if (!optionsEnded && word == QStringLiteral("--")) {
      // Only the first "--" is swallowed; a second one falls through to the last branch and
      // becomes the file's name.
      optionsEnded = true;
    } else if (!optionsEnded && word.startsWith(QLatin1Char('-')) && word != QStringLiteral("-")) {
      start.error = QStringLiteral("unknown option %1; see lockleaf --help").arg(word);
      return start;
    } else if (!start.path.isEmpty()) {
      start.error = QStringLiteral("only one file can be opened; see lockleaf --help");
      return start;
    } else {
      // Made absolute here because the path may be handed to a running copy, whose working
      // directory can differ from this one's.
      start.path = QFileInfo(word).absoluteFilePath();
    }
  }
  return start;
}

}  // namespace lockleaf::app
