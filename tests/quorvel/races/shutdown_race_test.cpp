// Quorvel_Shutdown on the main thread of a real host while other threads keep
// calling the library, file a report, or crash. Each race runs several times with
// the main thread starting its shutdown a little later each time. A call that
// loses the race gets a result; a report that has begun is delivered whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exports/host_folder.h"
#include "traps/crash_run.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr DWORD kRanToTheEnd = 7;
constexpr unsigned long kBlank = 0x80040007;
constexpr DWORD kAccessViolation = 0xC0000005;
const char kConfig[] =
    "<?xml version=\"1.0\"?>\n<quorvel><runtime><enabled>true</enabled><useUILauncher>false</useUILauncher>"
    "</runtime></quorvel>\n";

// Delays between letting the other thread go and shutting down, in rounds of an
// empty loop: from "at once" to well after the other thread has started its work.
const unsigned long kDelays[] = {0, 1000, 10000, 30000, 100000, 300000, 1000000, 3000000};

struct RaceRun {
  ChildResult child;
  std::vector<std::string> clientLines;  // what the stand-in client found, one line per start
};

RaceRun RunRace(const std::wstring& steps) {
  HostFolder folder;
  CopyBuiltFile(L"race_host.exe", folder.HostDir());
  CopyFileW(BuiltFile(L"race_host.exe").c_str(), (folder.HostDir() + L"\\QuorvelClient.exe").c_str(), FALSE);
  folder.PutConfig(kConfig);
  EnsureReportFolder();
  const std::wstring record = folder.Root() + L"\\client-runs.txt";
  SetEnvironmentVariableW(L"QUORVEL_CLIENT_RECORD", record.c_str());
  RaceRun run;
  run.child = RunChild(folder.HostDir() + L"\\race_host.exe", steps, 30000, folder.HostDir());
  SetEnvironmentVariableW(L"QUORVEL_CLIENT_RECORD", nullptr);
  run.clientLines = TextLines(ReadFileBytes(record));
  DeleteFileW(ReportFilePath(run.child.processId).c_str());
  return run;
}

// Threads logging, attaching and detaching files: each of their calls after the
// shutdown answers "blank", none touches the unmapped view, the process goes on.
TEST(ShutdownRace, CallsOnOtherThreadsGetAResult) {
  for (unsigned long delay : kDelays) {
    const std::wstring steps = L"coinit init:0 loggers:3 spin:" + std::to_wstring(delay) + L" shutdown joinloggers";
    RaceRun run = RunRace(steps);
    const std::string what = "delay " + std::to_string(delay) + "\n" + run.child.output;
    ASSERT_FALSE(run.child.timedOut) << what;
    EXPECT_EQ(kRanToTheEnd, run.child.exitCode) << what;
    const std::vector<unsigned long> failures = AllPrintedIn(run.child.output, "logger");
    EXPECT_EQ(3u, failures.size()) << what;
    for (unsigned long failure : failures) EXPECT_EQ(kBlank, failure) << what;
    EXPECT_TRUE(run.clientLines.empty()) << what;
  }
}

// A report filed on another thread either wins, and then the client finds the
// report and the process ends through it (exit code 0), or comes after the
// shutdown: a user abort is refused with "blank" (the host runs to its end), a
// crash ends the process as it would without the library, the traps being gone.
// Never a client started on a report that is gone.
TEST(ShutdownRace, ReportOnAnotherThreadIsDeliveredOrComesTooLate) {
  const struct {
    const char* what;
    const wchar_t* thread;   // the step that prepares the other thread
    const char* delivered;   // what the client finds
    DWORD lateExitCode;      // besides running to the end
    bool lateAnswered;       // a late report is answered (a crash is not)
  } cases[] = {
      {"user abort", L"abortthread:raced", "opened 4", kRanToTheEnd, true},
      // Wine's own handling of the fault (its debugger) may outlast the host's
      // last second: then the host runs to its end first.
      {"crash", L"avthread", "opened 1", kAccessViolation, false},
  };
  for (const auto& c : cases) {
    int delivered = 0;
    for (unsigned long delay : kDelays) {
      const std::wstring steps = L"coinit init:0 " + std::wstring(c.thread) + L" go spin:" + std::to_wstring(delay) +
                                 L" shutdown sleep:1000";
      RaceRun run = RunRace(steps);
      const std::string what = std::string(c.what) + ", delay " + std::to_string(delay) + "\n" + run.child.output;
      ASSERT_FALSE(run.child.timedOut) << what;
      if (run.child.exitCode == 0) {
        ++delivered;
        EXPECT_EQ(std::vector<std::string>{c.delivered}, run.clientLines) << what;
        continue;
      }
      EXPECT_TRUE(run.child.exitCode == c.lateExitCode || run.child.exitCode == kRanToTheEnd) << what;
      if (c.lateAnswered) {
        EXPECT_EQ(kBlank, StepResult(run.child.output, "abort")) << what;
      }
      EXPECT_TRUE(run.clientLines.empty()) << what;
    }
    printf("%s: %d of %zu runs delivered the report\n", c.what, delivered, sizeof(kDelays) / sizeof(kDelays[0]));
  }
}

}  // namespace
