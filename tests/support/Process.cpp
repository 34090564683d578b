#include "support/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/Files.h"

namespace lockleaf::testsupport {

namespace {

int Wait(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         std::string_view input, StdinAs stdinAs) {
  // Output goes to files rather than pipes so that the program never blocks on
  // a full pipe while the input is still being written.
  const ScratchDir io;
  const std::string in = (io / "stdin").string(), out = (io / "stdout").string(), err = (io / "stderr").string();
  const std::string exe = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  if (stdinAs == StdinAs::kFile) WriteFile(in, input);
  else if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");

  // Between fork and exec only async-signal-safe calls: the tests run threads.
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int inFd = stdinAs == StdinAs::kFile ? ::open(in.c_str(), O_RDONLY) : pipeFds[0];
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (inFd < 0 || outFd < 0 || errFd < 0 || ::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0)
      ::_exit(127);
    if (stdinAs == StdinAs::kPipe) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }

  if (stdinAs == StdinAs::kPipe) {
    ::close(pipeFds[0]);
    // A separate writer, so that a program that stops reading early ends only
    // the writer with SIGPIPE, not the test.
    const pid_t writer = ::fork();
    if (writer == 0) {
      std::size_t done = 0;
      while (done < input.size()) {
        const ssize_t n = ::write(pipeFds[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(1);
        done += std::size_t(n);
      }
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    if (writer < 0) {
      Wait(child);
      throw std::runtime_error("fork failed");
    }
    Wait(writer);
  }
  const int status = Wait(child);
  return {status, ReadFile(out), ReadFile(err)};
}

std::string CoreLimits(long pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  const std::string field = "Max core file size";
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind(field, 0) != 0) continue;
    std::istringstream values(line.substr(field.size()));
    std::string soft, hard;
    values >> soft >> hard;
    return soft + " " + hard;
  }
  return {};
}

}  // namespace lockleaf::testsupport
