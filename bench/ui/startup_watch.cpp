// Times one start of a windowed program from outside it: from just before the program
// is started to the first pixels it puts into a window of the X display (seen through
// the DAMAGE extension), so that dynamic linking, static initializers and the first
// paint all count, and the program's own code takes no part in the figure. It also
// passes on the program's own "shown-after-ms" line, when the program prints one.
//
// Usage: startup_watch [--timeout-ms N] PROGRAM [ARGS...]
// Prints: painted-after-ms P shown-after-ms S exited-after-ms E   (S is -1 without a line)
// Exit status: 0 measured, 1 no window painted before the timeout, 2 usage or X error.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGraceMs = 3000;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Connection {
  xcb_connection_t* c = nullptr;
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The program's standard output, read as it comes; the figure it reports is kept.
class OutputReader {
 public:
  explicit OutputReader(int fd) : fd_(fd) {}
  int Fd() const { return fd_; }
  // Reads what is there; false at the end of the output.
  bool Read() {
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    text_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  double ShownAfterMs() const {
    constexpr std::string_view kKey = "shown-after-ms ";
    const std::size_t at = text_.find(kKey);
    if (at == std::string::npos) return -1;
    return std::strtod(text_.c_str() + at + kKey.size(), nullptr);
  }

 private:
  int fd_;
  std::string text_;
};

}  // namespace

int main(int argc, char* argv[]) {
  int timeoutMs = 30000;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--timeout-ms") == 0) {
    timeoutMs = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: startup_watch [--timeout-ms N] PROGRAM [ARGS...]\n");
    return 2;
  }

  Connection x;
  x.c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x.c) != 0) {
    std::fprintf(stderr, "startup_watch: no X display\n");
    return 2;
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x.c, &xcb_damage_id);
  if (damage == nullptr || damage->present == 0) {
    std::fprintf(stderr, "startup_watch: the X server has no DAMAGE extension\n");
    return 2;
  }
  Reply<xcb_damage_query_version_reply_t>(
      xcb_damage_query_version_reply(x.c, xcb_damage_query_version(x.c, 1, 1), nullptr));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
  // Told of every window made on the root, before it is mapped and painted.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  Reply<xcb_generic_error_t>(xcb_request_check(x.c, xcb_change_window_attributes_checked(x.c, root, XCB_CW_EVENT_MASK, &mask)));

  int out[2];
  if (::pipe(out) != 0) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);

  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[first], &actions, nullptr, argv + first, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "startup_watch: cannot start %s: %s\n", argv[first], std::strerror(spawned));
    return 2;
  }

  OutputReader output(out[0]);
  double paintedMs = -1;
  bool outputOpen = true;
  std::vector<xcb_damage_damage_t> damages;
  // Until the first paint, and then until the program has ended.
  while (true) {
    int status = 0;
    if (paintedMs >= 0 && !outputOpen && ::waitpid(child, &status, WNOHANG) == child) break;
    if (MsSince(start) > timeoutMs) break;
    // A program that stays open after its first paint is ended by us, a little later.
    if (paintedMs >= 0 && MsSince(start) > paintedMs + kGraceMs) break;
    pollfd fds[2] = {{xcb_get_file_descriptor(x.c), POLLIN, 0}, {output.Fd(), POLLIN, 0}};
    ::poll(fds, outputOpen ? 2 : 1, 20);
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && outputOpen) outputOpen = output.Read();
    while (xcb_generic_event_t* raw = xcb_poll_for_event(x.c)) {
      Reply<xcb_generic_event_t> event(raw);
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
        const xcb_damage_damage_t id = xcb_generate_id(x.c);
        xcb_damage_create(x.c, id, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        damages.push_back(id);
        xcb_flush(x.c);
      } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY && paintedMs < 0) {
        paintedMs = MsSince(start);
      }
    }
    if (xcb_connection_has_error(x.c) != 0) break;
  }
  const double exitedMs = MsSince(start);
  int status = 0;
  if (::waitpid(child, &status, WNOHANG) != child) {
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
  }
  while (outputOpen && output.Read()) {
  }
  ::close(out[0]);
  if (paintedMs < 0) {
    std::fprintf(stderr, "startup_watch: %s painted no window within %d ms\n", argv[first], timeoutMs);
    return 1;
  }
  std::printf("painted-after-ms %.3f shown-after-ms %.3f exited-after-ms %.3f\n", paintedMs, output.ShownAfterMs(),
              exitedMs);
  return 0;
}
