/*
 * Checks the collector as a separate process. Program forks and execs it with stdout and stderr
 * joined on one pipe. WaitForLog reads that pipe until a pattern shows. Signal or Wait reaps the
 * child and drains the rest of the log. The cases cover an upload carried through processing with
 * a clean stop on SIGTERM, one-line refusals with exit code 2 for bad switches, and the help text.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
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
      ::dup2(out[1], 1);  // what it prints (--help) and what it logs, in one stream
      ::dup2(out[1], 2);
      ::close(out[0]);
      // argv[0] is the program path itself; exec wants a null-terminated array of char pointers,
      // hence the casts and the trailing nullptr.
      std::vector<char*> argv = {const_cast<char*>(COLLECTOR_PROGRAM)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent keeps only the read end, so read returns end of file once the child and its
    // descendants have closed the write end.
    log_fd_ = out[0];
  }
  ~Program() {
    // A child not yet reaped by Signal or Wait is killed and reaped here, so no process outlives
    // the test.
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(log_fd_);
  }

  // Reads the log until a line matches; the first group of the match.
  std::string WaitForLog(const std::regex& pattern) {
    // A read blocks, so the 10-second limit is checked only between reads, not during one.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      std::smatch m;
      // Text already buffered is searched first, so a later call can match a line read by an
      // earlier one.
      if (std::regex_search(log_, m, pattern)) return m.size() > 1 ? m[1].str() : m[0].str();
      char buffer[4096];
      ssize_t n = ::read(log_fd_, buffer, sizeof buffer);
      // End of file or a read error ends the wait early with an empty result.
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
    // After the child has exited, reading to end of file collects everything it wrote.
    for (ssize_t n; (n = ::read(log_fd_, buffer, sizeof buffer)) > 0;) log_.append(buffer, static_cast<size_t>(n));
    // Returns the exit code for a normal exit, else 128 plus the signal number; a child killed
    // outright by SIGTERM would give 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Signal 0 delivers nothing, so Wait only reaps the child and drains its log.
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
  // Port 0 lets the system pick a free port, which is then taken from the listening line of the
  // log.
  Program program({"--listen", "127.0.0.1:0", "--data", data.path(), "--stackwalk", StackwalkPath()});
  std::string port = program.WaitForLog(std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"));
  ASSERT_FALSE(port.empty()) << program.log();

  httplib::Client client("127.0.0.1", std::atoi(port.c_str()));
  int status = 0;
  std::string id = PostJson(client, "/api/minidump", CrashUpload("g-program"), status)["id"];
  ASSERT_EQ(status, 200);
  // The pattern includes the id and the expected signature, so the report must have been
  // processed, not just received.
  EXPECT_FALSE(program.WaitForLog(std::regex("processed " + id + " done report_demo_host.exe\\+0x17ba")).empty());
  EXPECT_EQ(program.Signal(SIGTERM), 0);
  EXPECT_NE(program.log().find("POST /api/minidump 200"), std::string::npos) << program.log();
  EXPECT_NE(program.log().find("stopped"), std::string::npos) << program.log();
}

// Each refusal is one line that says what is wrong, and exit code 2.
TEST(Program, RefusesBadCommandLines) {
  TempDir data;
  struct Case {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--listen", "127.0.0.1:8080"}, "--data is required"},
      {{"--data", data.path(), "--listen", "nowhere"}, "--listen wants HOST:PORT"},
      {{"--data", data.path(), "--workers", "0"}, "--workers takes a positive decimal number, not \"0\""},
      {{"--data", data.path(), "--workers", "abc"}, "--workers takes a positive decimal number, not \"abc\""},
      {{"--data", data.path(), "--bogus", "1"}, "unknown switch --bogus"},
      {{"--data"}, "--data needs a value"},
  };
  for (const Case& c : cases) {
    Program program(c.args);
    EXPECT_EQ(program.Wait(), 2) << c.args[0] << " " << c.args.back();
    EXPECT_NE(program.log().find(std::string("quorvel-collector: ") + c.said), std::string::npos) << program.log();
    // Exactly one newline in the whole output means the refusal is a single line and nothing else
    // was printed.
    EXPECT_EQ(1, std::count(program.log().begin(), program.log().end(), '\n')) << program.log();
  }
}

TEST(Program, AnswersHelpWithItsSwitches) {
  Program program({"--help"});
  EXPECT_EQ(program.Wait(), 0);
  for (const char* part : {"--listen HOST:PORT", "--database URL", "--token TOKEN", "Exit codes"})
    EXPECT_NE(program.log().find(part), std::string::npos) << part << "\n" << program.log();
}

}  // namespace
}  // namespace collector::test
