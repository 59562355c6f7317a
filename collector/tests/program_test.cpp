#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "running_collector.h"
#include "test_support.h"

namespace collector::test {
namespace {

using namespace std::chrono_literals;

// The collector program itself, started as a child with its log on a pipe.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 2);
      ::close(out[0]);
      std::vector<char*> argv = {const_cast<char*>(COLLECTOR_PROGRAM)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    log_fd_ = out[0];
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(log_fd_);
  }

  // Reads the log until a line matches; the first group of the match.
  std::string WaitForLog(const std::regex& pattern) {
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      std::smatch m;
      if (std::regex_search(log_, m, pattern)) return m.size() > 1 ? m[1].str() : m[0].str();
      char buffer[4096];
      ssize_t n = ::read(log_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      log_.append(buffer, static_cast<size_t>(n));
    }
    return "";
  }

  int Signal(int sig) {
    ::kill(pid_, sig);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    char buffer[4096];
    for (ssize_t n; (n = ::read(log_fd_, buffer, sizeof buffer)) > 0;) log_.append(buffer, static_cast<size_t>(n));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Wait() { return Signal(0); }
  const std::string& log() const { return log_; }

 private:
  pid_t pid_ = -1;
  int log_fd_ = -1;
  bool waited_ = false;
  std::string log_;
};

TEST(Program, ServesLogsAndStopsCleanlyOnSigterm) {
  TempDir data;
  Program program({"--listen", "127.0.0.1:0", "--data", data.path(), "--stackwalk", StackwalkPath()});
  std::string port = program.WaitForLog(std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"));
  ASSERT_FALSE(port.empty()) << program.log();

  httplib::Client client("127.0.0.1", std::atoi(port.c_str()));
  int status = 0;
  std::string id = PostJson(client, "/api/minidump", CrashUpload("g-program"), status)["id"];
  ASSERT_EQ(status, 200);
  EXPECT_FALSE(program.WaitForLog(std::regex("processed " + id + " done report_demo_host.exe\\+0x17ba")).empty());
  EXPECT_EQ(program.Signal(SIGTERM), 0);
  EXPECT_NE(program.log().find("POST /api/minidump 200"), std::string::npos) << program.log();
  EXPECT_NE(program.log().find("stopped"), std::string::npos) << program.log();
}

TEST(Program, RefusesBadCommandLines) {
  TempDir data;
  std::vector<std::vector<std::string>> cases = {
      {"--listen", "127.0.0.1:8080"},
      {"--data", data.path(), "--listen", "nowhere"},
      {"--data", data.path(), "--workers", "0"},
      {"--data", data.path(), "--bogus", "1"},
      {"--data"},
  };
  for (const auto& args : cases) {
    Program program(args);
    EXPECT_EQ(program.Wait(), 2) << args[0] << " " << args.back();
    EXPECT_NE(program.log().find("usage:"), std::string::npos);
  }
}

}  // namespace
}  // namespace collector::test
