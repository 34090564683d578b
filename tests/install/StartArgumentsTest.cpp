// The editor's command line: which file it opens at start and what it refuses.
#include <QDir>
#include <QStringList>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/StartArguments.h"

namespace lockleaf::app {
namespace {

TEST(StartArguments, FileAndErrors) {
  struct Case {
    QStringList arguments;
    QString path;  // relative ones are expected against the current folder
    bool error;
  };
  const QString here = QDir::currentPath() + QLatin1Char('/');
  const Case cases[] = {
      {{"lockleaf"}, {}, false},
      {{"lockleaf", "/tmp/note.txt"}, "/tmp/note.txt", false},
      {{"lockleaf", "letter.xml"}, here + "letter.xml", false},
      {{"lockleaf", "--", "-dash.txt"}, here + "-dash.txt", false},
      // What a later start hands to the running copy: absolute and without detours.
      {{"lockleaf", "sub/../letter.xml"}, here + "letter.xml", false},
      {{"lockleaf", "./a/./b.txt"}, here + "a/b.txt", false},
      {{"lockleaf", "--bogus"}, {}, true},
      {{"lockleaf", "a.txt", "b.txt"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const StartFile start = StartFileOf(c.arguments);
    EXPECT_EQ(start.error.isEmpty(), !c.error) << start.error.toStdString();
    if (!c.error) {
      EXPECT_EQ(start.path, c.path);
    }
  }
}

TEST(StartArguments, HelpAndVersionAreAnsweredBeforeQt) {
  struct Case {
    std::vector<std::string> argv;
    EarlyRequest request;
  };
  const Case cases[] = {
      {{"lockleaf"}, EarlyRequest::kNone},
      {{"lockleaf", "note.txt"}, EarlyRequest::kNone},
      {{"lockleaf", "--help"}, EarlyRequest::kHelp},
      {{"lockleaf", "-h"}, EarlyRequest::kHelp},
      {{"lockleaf", "--version"}, EarlyRequest::kVersion},
      {{"lockleaf", "--", "--help"}, EarlyRequest::kNone},  // a file of that name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    EXPECT_EQ(EarlyRequestOf(c.argv), c.request);
  }
}

}  // namespace
}  // namespace lockleaf::app
