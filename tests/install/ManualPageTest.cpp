// The manual pages against the programs' own --help texts: every command, subcommand
// and option the programs offer is in the page and the page offers no other option, the
// exit statuses agree, and the data folder rule names the same variables and folders.
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/Process.h"

namespace lockleaf {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunProcess;

std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group = 0) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[group].str());
  }
  return found;
}

// The page's text as a reader sees it: no font changes, plain hyphens.
std::string PlainPage(const fs::path& page) {
  std::string text = ReadFile(page);
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
  return text;
}

std::string Section(const std::string& page, const std::string& title) {
  const std::string head = ".SH " + title + "\n";
  const size_t start = page.find(head);
  if (start == std::string::npos) return {};
  const size_t end = page.find("\n.SH ", start + head.size());
  return page.substr(start + head.size(), end == std::string::npos ? std::string::npos : end - start - head.size());
}

std::string Help(const fs::path& program, const std::vector<std::string>& args) {
  const auto r = RunProcess(program, args);
  EXPECT_EQ(r.status, 0) << program << ' ' << r.err;
  return r.out;
}

// The groups of lockleaf-cli: the first word of each line under "Commands".
std::vector<std::string> CliGroups(const std::string& help) {
  std::vector<std::string> groups;
  std::istringstream in(help.substr(help.find("Commands")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind("  ", 0) == 0) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    groups.push_back(first);
  }
  return groups;
}

const std::regex kOption(R"((?:^|[^a-z-])(--[a-z][a-z0-9-]*))");

void ExpectPageMatchesHelp(const fs::path& page, const std::string& helpTexts, const std::string& topHelp) {
  const std::string text = PlainPage(page);

  const auto helpOptions = Matches(helpTexts, kOption, 1);
  ASSERT_FALSE(helpOptions.empty());
  const auto pageOptions = Matches(text, kOption, 1);
  for (const auto& option : helpOptions) EXPECT_TRUE(pageOptions.count(option)) << option << " missing from " << page;
  for (const auto& option : pageOptions) EXPECT_TRUE(helpOptions.count(option)) << page << " offers " << option;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(topHelp, m, std::regex(R"(Exit status: ([^\n]*))")));
  const auto helpStatuses = Matches(m[1].str(), std::regex(R"(\b\d\b)"));
  const auto pageStatuses = Matches(Section(text, "EXIT STATUS"), std::regex(R"(\n\.B (\d+)\n)"), 1);
  EXPECT_EQ(pageStatuses, helpStatuses);

  for (const auto& name : Matches(topHelp, std::regex(R"(\$[A-Z_]+|~/[A-Za-z./]+[A-Za-z])"))) {
    const std::string plain = name[0] == '$' ? name.substr(1) : name;
    EXPECT_NE(text.find(plain), std::string::npos) << name << " missing from " << page;
  }
}

TEST(ManualPages, LockleafCliPageCoversItsHelp) {
  const fs::path cli(LOCKLEAF_CLI_PATH);
  const std::string top = Help(cli, {"--help"});
  const auto groups = CliGroups(top);
  ASSERT_GE(groups.size(), 2u) << top;
  std::string all = top;
  const std::string page = PlainPage(fs::path(LOCKLEAF_MAN_DIR) / "lockleaf-cli.1");
  for (const auto& group : groups) {
    const std::string help = Help(cli, {group, "--help"});
    all += help;
    EXPECT_NE(page.find(group + ' '), std::string::npos) << group;
    // Subcommands: "lockleaf-cli GROUP SUB" in the group's usage, "GROUP SUB" or
    // "GROUP OTHER|SUB" in the page.
    for (const auto& sub : Matches(help, std::regex("lockleaf-cli " + group + " ([a-z][a-z0-9-]*)"), 1)) {
      EXPECT_TRUE(std::regex_search(page, std::regex("\\b" + group + " (?:[a-z0-9-]+\\|)*" + sub + "\\b")))
          << group << ' ' << sub;
    }
  }
  ExpectPageMatchesHelp(fs::path(LOCKLEAF_MAN_DIR) / "lockleaf-cli.1", all, top);
}

TEST(ManualPages, LockleafPageCoversItsHelp) {
#ifdef LOCKLEAF_EDITOR_PATH
  const std::string top = Help(LOCKLEAF_EDITOR_PATH, {"--help"});
  ExpectPageMatchesHelp(fs::path(LOCKLEAF_MAN_DIR) / "lockleaf.1", top, top);
#else
  GTEST_SKIP() << "the editor is not built";
#endif
}

}  // namespace
}  // namespace lockleaf
