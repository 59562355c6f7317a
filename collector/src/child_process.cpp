/*
 * Runs a program with stdin from /dev/null and stdout and stderr into pipes, keeping all of stdout
 * and the last 4096 bytes of stderr while both pipes are polled. The loop checks the deadline and
 * the cancel flag at least every 100 ms. Too much time, too much output or a cancel ends the child
 * with SIGKILL. The child is then reaped by a waitpid loop that still enforces both limits, and
 * the result records how it ended.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace collector {
namespace {

const size_t kErrTail = 4096;
const int kCancelCheckMs = 100;

// Closes any end still open when it goes out of scope, so every early return releases both pipes;
// O_CLOEXEC keeps these descriptors out of the child except the ones copied onto 1 and 2.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
};

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit,
                     size_t max_output, const std::atomic<bool>* cancel) {
  ChildResult result;
  Pipe out, err;
  if (!out.Open() || !err.Open()) {
    result.start_error = std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.start_error = std::strerror(rc);
    return result;
  }
  // The parent closes its write ends so that read returns 0 once the child closes its own copies;
  // otherwise the end of the output would never be seen.
  result.started = true;
  ::close(out.fd[1]), out.fd[1] = -1;
  ::close(err.fd[1]), err.fd[1] = -1;

  auto deadline = std::chrono::steady_clock::now() + time_limit;
  pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    if (cancel && *cancel) {
      result.cancelled = true;
      break;
    }
    // The wait is capped at 100 ms so a cancel is noticed quickly: with 3 s left it still waits
    // only 100 ms.
    int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), kCancelCheckMs)));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout or a poll error just goes back to the deadline and cancel checks.
    if (ready <= 0) continue;
    for (auto& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      // End of stream or a read error drops that pipe, and poll ignores an fd set to -1.
      if (n <= 0) {
        p.fd = -1;
        --open_count;
        continue;
      }
      if (p.fd == out.fd[0]) {
        result.out.append(buffer, static_cast<size_t>(n));
      } else {
        result.err_tail.append(buffer, static_cast<size_t>(n));
        // Keeps only the last kErrTail bytes of stderr.
        if (result.err_tail.size() > kErrTail) result.err_tail.erase(0, result.err_tail.size() - kErrTail);
      }
    }
    // Checked once per round, so out can go past max_output by at most one 65536-byte read before
    // the child is ended.
    if (result.out.size() > max_output) {
      result.output_cut = true;
      break;
    }
  }
  bool killed = result.timed_out || result.output_cut || result.cancelled;
  if (killed) ::kill(pid, SIGKILL);
  // A child that closed its outputs but keeps running is still held to the deadline.
  int status = 0;
  for (;;) {
    // WNOHANG with 2 ms sleeps keeps the deadline and the cancel flag in force while waiting.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (!killed && std::chrono::steady_clock::now() >= deadline) result.timed_out = killed = true;
    if (!killed && cancel && *cancel) result.cancelled = killed = true;
    if (killed) ::kill(pid, SIGKILL);
    ::usleep(2000);
  }
  // exit_code stays -1 when the child was ended by a signal.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace collector
