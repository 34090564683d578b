// Shared plumbing of lockleaf-cli.
#include "CliSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "TerminalText.h"

namespace lockleaf::cli {

ArgReader::ArgReader(std::vector<std::string> words) : words_(std::move(words)) {}

// Takes the first occurrence only. With the words "--out a b", Option("out") returns "a" and
// leaves "b". A repeated "--out" stays behind, and Positionals then refuses it as unknown. The
// next word is taken as the value whatever it looks like, even when it starts with a dash.
std::optional<std::string> ArgReader::Option(std::string_view name) {
  const std::string flag = "--" + std::string(name);
  for (size_t i = 0; i < words_.size(); ++i) {
    if (words_[i] == "--") break;
    if (words_[i] == flag) {
      if (i + 1 >= words_.size()) throw UsageError(flag + " needs a value");
      std::string value = words_[i + 1];
      words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i),
                   words_.begin() + static_cast<std::ptrdiff_t>(i + 2));
      return value;
    }
  }
  return std::nullopt;
}

// One pass that keeps the other words: a message may carry a great many
// attachments, and removing them one by one would be quadratic.
std::vector<std::string> ArgReader::Options(std::string_view name) {
  const std::string flag = "--" + std::string(name);
  std::vector<std::string> values, kept;
  kept.reserve(words_.size());
  std::size_t i = 0;
  for (; i < words_.size() && words_[i] != "--"; ++i) {
    if (words_[i] != flag) {
      kept.push_back(std::move(words_[i]));
      continue;
    }
    if (i + 1 >= words_.size()) throw UsageError(flag + " needs a value");
    values.push_back(std::move(words_[++i]));
  }
  // The "--" and everything after it are carried over unread, so that Positionals still finds the
  // marker.
  for (; i < words_.size(); ++i) kept.push_back(std::move(words_[i]));
  words_ = std::move(kept);
  return values;
}

// Removes one occurrence; a second one stays in the words and makes Positionals throw.
bool ArgReader::Flag(std::string_view name) {
  const std::string flag = "--" + std::string(name);
  for (size_t i = 0; i < words_.size(); ++i) {
    if (words_[i] == "--") break;
    if (words_[i] == flag) {
      words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

// Call this after Option, Options and Flag have taken what the command knows, since a dash word
// still left before "--" counts as unknown. A lone "-" passes as a positional. The words
// themselves stay in place.
std::vector<std::string> ArgReader::Positionals() {
  std::vector<std::string> rest;
  bool optionsEnded = false;
  for (const auto& w : words_) {
    if (!optionsEnded && w == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && w.size() > 1 && w[0] == '-' && w != "-")
      throw UsageError("unknown option " + w);
    rest.push_back(w);
  }
  return rest;
}

bool ArgReader::WantsHelp() const {
  return std::find(words_.begin(), words_.end(), "--help") != words_.end() ||
         std::find(words_.begin(), words_.end(), "-h") != words_.end();
}

bool PrintHelpIfAsked(const Invocation& inv, std::string_view usage) {
  if (!ArgReader(inv.words).WantsHelp()) return false;
  std::cout << usage;
  return true;
}

// Help is looked for among all the words before a subcommand is picked, so "show --help" prints
// the group's usage and runs nothing.
int RunSubcommand(Invocation& inv, std::string_view group, std::string_view usage,
                  std::initializer_list<Subcommand> subcommands) {
  if (inv.words.empty() || ArgReader(inv.words).WantsHelp()) {
    std::cout << usage;
    return inv.words.empty() ? 2 : 0;
  }
  const std::string name = inv.words.front();
  // The reader gets its own copy of the words after the name. What a subcommand takes from it does
  // not change inv.words, which still begins with the subcommand's name.
  ArgReader rest(std::vector<std::string>(inv.words.begin() + 1, inv.words.end()));
  for (const auto& sub : subcommands)
    if (sub.name == name) return sub.run(inv, rest);
  throw UsageError("unknown " + std::string(group) + " command " + name + "\n" + std::string(usage));
}

namespace {

// Judges an option by the dash-separated parts of its name, ignoring case and treating "_" as "-".
// "--Pass_Phrase=x" becomes "pass-phrase", with the parts "pass" and "phrase", and is reported.
// Whole parts are compared, so "--passenger" is not.
bool LooksLikeInlineSecret(std::string_view word) {
  if (word.size() < 3 || word.substr(0, 2) != "--") return false;
  // The name ends before "=" if there is one. The 2 is subtracted because substr counts from after
  // the dashes: in "--key=X" the "=" is at 5, giving 3 characters.
  std::string name(word.substr(2, word.find('=') == std::string_view::npos ? std::string_view::npos
                                                                            : word.find('=') - 2));
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '_') c = '-';
  }
  // These views point into name, so name must not change from here on.
  std::vector<std::string_view> parts;
  for (std::string_view rest = name; !rest.empty();) {
    const size_t dash = rest.find('-');
    parts.push_back(rest.substr(0, dash));
    rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
  }
  // A name ending in "file" gives a path, not the secret, and one starting with "no" is let
  // through as well. parts is empty for a word such as "--=x".
  if (parts.empty() || parts.back() == "file" || parts.front() == "no") return false;
  static constexpr std::string_view kSecretParts[] = {"password", "passwd", "pass",   "passphrase", "pwd",
                                                      "secret",   "pin",    "phrase", "privkey",    "private"};
  for (auto part : parts)
    if (std::find(std::begin(kSecretParts), std::end(kSecretParts), part) != std::end(kSecretParts)) return true;
  // "key" counts only as the whole name, so that an option like "--key-size" is not refused.
  return name == "key";
}

}  // namespace

void RefuseSecretsOnCommandLine(const std::vector<std::string>& words) {
  for (const auto& w : words) {
    if (w == "--") break;
    if (LooksLikeInlineSecret(w))
      throw UsageError("secrets are read from files: use --password-file FILE (- for standard input)");
  }
}

namespace {
std::string Cause(int err) { return std::generic_category().message(err); }

// What editors add to a file around the line typed: a UTF-8 byte order mark
// before it and one line break (LF, CR LF, or the CR of old Mac editors) after.
void DropFileDressing(crypto::SecureString& s) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string_view text = s.View();
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  // CR LF is tested first; otherwise only the LF would go and the CR would stay in the secret.
  // Just one break is dropped: "abc" followed by two LFs keeps the first.
  if (text.ends_with("\r\n"))
    text.remove_suffix(2);
  else if (text.ends_with('\n') || text.ends_with('\r'))
    text.remove_suffix(1);
  if (text.size() == s.size()) return;
  // text is a view into s, so the shortened copy must be complete before s is replaced.
  crypto::SecureString kept(text);
  s = std::move(kept);
}

// Reads to the end straight into secret memory; the small read buffer is wiped.
bool ReadAllInto(int fd, crypto::SecureString& out) {
  char buf[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(std::string_view(buf, static_cast<size_t>(n)));
    } else if (n == 0) {
      // A read of 0 bytes is the end of the input. A read interrupted by a signal (EINTR) matches
      // no branch and is tried again.
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  // Reached after a failed read too, so no part of the secret stays on the stack. ReadSecret looks
  // at errno after this function returns, so nothing added here may change it.
  crypto::SecureWipe(buf, sizeof buf);
  return ok;
}
}  // namespace

crypto::SecureString ReadSecret(const std::string& source, bool stdinBusy) {
  crypto::SecureString secret;
  if (source == "-") {
    // Standard input can be consumed only once, so the secret and the command's data cannot both
    // come from it.
    if (stdinBusy) throw UsageError("standard input already carries the data; give the secret in a file");
    if (!ReadAllInto(STDIN_FILENO, secret)) throw CommandError("cannot read standard input: " + Cause(errno));
  } else {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CommandError("cannot read " + source + ": " + Cause(errno));
    const bool ok = ReadAllInto(fd, secret);
    // Saved before close, which may overwrite errno and make the message name the wrong cause.
    const int err = errno;
    ::close(fd);
    if (!ok) throw CommandError("cannot read " + source + ": " + Cause(err));
  }
  // Applies to standard input as well as to files. An empty source is no error here: it gives an
  // empty secret, which the caller has to judge.
  DropFileDressing(secret);
  return secret;
}

// Bytes are kept exactly as read, with line breaks and zero bytes included. On a read error the
// part already collected is dropped with the exception.
std::string ReadAllStdin() {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      throw CommandError("cannot read standard input: " + Cause(errno));
    }
  }
  return data;
}

void WriteStdout(std::string_view bytes) {
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test brings out write errors, such as a full disk, that buffering would
  // otherwise hide until after the command had reported success.
  std::cout.flush();
  if (!std::cout) throw CommandError("cannot write standard output");
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void PrintNotices(const std::vector<std::string>& notices) {
  for (const auto& n : notices) std::cerr << "lockleaf-cli: notice: " << Printable(n) << '\n';
}

void PrepareDataFolder(const store::DataLocation& location) {
  try {
    store::PrepareDataLocation(location);
  } catch (const std::exception& e) {
    std::cerr << "lockleaf-cli: notice: cannot set up the data folder " << location.dataDir.string() << ": "
              << e.what() << '\n';
  }
}

// Only the data folder and the template store are set; the location's other fields keep their
// defaults.
void PrepareGivenDataFolder(const std::filesystem::path& dataDir, const std::filesystem::path& executableDir) {
  store::DataLocation location;
  location.dataDir = dataDir;
  location.templateStore = store::InstalledTemplateStore(executableDir);
  PrepareDataFolder(location);
}

void PrintDataFolderRule(std::ostream& out, const std::filesystem::path& dataDir) {
  out << '\n' << store::kDataFolderRule << "--data-dir overrides it. In use: " << dataDir.string() << '\n';
}

}  // namespace lockleaf::cli
