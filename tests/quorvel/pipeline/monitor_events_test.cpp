// The monitor thread's other events: a deadlock request from another process and
// the end of the parent process.
#include <gtest/gtest.h>

#include <string>

#include "pipeline_folder.h"
#include "quorvel/report_format.h"

using namespace testing_support;

namespace {

// The name of the host's deadlock event; for example, process 4242 gives "Deadlock4242.qvrp".
std::wstring DeadlockEventName(DWORD processId) { return L"Deadlock" + std::to_wstring(processId) + L".qvrp"; }

TEST(MonitorEvents, DeadlockRequestInLimitedModeFilesKindZero) {
  PipelineFolder folder;
  LiveChild host;
  ASSERT_TRUE(folder.Start(host, L"coinit init:1 sleep:30000 exit:5"));
  // The host creates the event itself; waiting for it first avoids trying to open it before it
  // exists.
  ASSERT_TRUE(WaitForNamedEvent(DeadlockEventName(host.Id()), 15000)) << host.Output();
  HANDLE request = OpenEventW(EVENT_MODIFY_STATE, FALSE, DeadlockEventName(host.Id()).c_str());
  ASSERT_NE(nullptr, request);
  SetEvent(request);
  CloseHandle(request);

  DWORD exitCode = 0xFFFFFFFF;
  ASSERT_TRUE(host.WaitForExit(15000, &exitCode)) << host.Output();
  EXPECT_EQ(0u, exitCode) << "ended by the report, not by its own exit:5";
  std::vector<uint8_t> file = ReadFileBytes(ReportPath(host.Id()));
  ASSERT_GE(file.size(), kReportHeaderSize);
  EXPECT_EQ(1u, file[report_offset::kInitFlag]) << "limited mode recorded";
  EXPECT_EQ(ReportKindDeadlock, U32At(file, report_offset::kReportKind));
  // There must be exactly one client start, and its command line must name this host's report
  // file.
  ASSERT_EQ(1u, folder.ClientCommandLines().size());
  EXPECT_NE(std::string::npos, folder.ClientCommandLines()[0].find(Narrow(ReportName(host.Id()))));
}

TEST(MonitorEvents, OutsideLimitedModeThereIsNoDeadlockEvent) {
  PipelineFolder folder;
  LiveChild host;
  ASSERT_TRUE(folder.Start(host, L"coinit init:0 hold:20000 shutdown"));
  // Waits for the host to print the result of init:0 before checking for the event.
  ASSERT_TRUE(host.WaitForOutput("init:0 0x", 15000));
  EXPECT_EQ(0ul, host.Value("init:0"));
  HANDLE request = OpenEventW(SYNCHRONIZE, FALSE, DeadlockEventName(host.Id()).c_str());
  EXPECT_EQ(nullptr, request);
  // OpenEventW reports a missing name as ERROR_FILE_NOT_FOUND, which tells an absent event apart
  // from an access failure.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  if (request) CloseHandle(request);
  // The hold step keeps the host alive until this point; after that it shuts down on its own.
  ASSERT_TRUE(ReleaseHold(host.Id()));
  EXPECT_TRUE(host.WaitForExit(10000));
}

// The test starts a middle process, which starts the host and ends once the host
// is ready: the host's parent is gone. In the second case the host changes its
// watched list (restarting the monitor thread) after that: the new thread still
// knows the parent has gone.
TEST(MonitorEvents, ParentEndsThenHostAndWatchedProcessesEndAboutTenSecondsLater) {
  // minMs and maxMs bound the time from the middle process's exit to the host's exit. The second
  // window is the first one shifted by 3000 ms, the sleep before its watched list changes.
  struct Case {
    const char* name;
    const wchar_t* steps;
    DWORD minMs;
    DWORD maxMs;
  } cases[] = {
      {"nothing else happens", L"spawn:wait coinit init:0 child:60000:0 ready sleep:60000 exit:5", 8000, 22000},
      {"the watched list changes 3 s later",
       L"spawn:wait coinit init:0 ready sleep:3000 child:60000:0 sleep:60000 exit:5", 11000, 25000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFolder folder;
    LiveChild middle;
    ASSERT_TRUE(folder.Start(middle, c.steps));
    ASSERT_TRUE(middle.WaitForOutput("spawned ", 10000));
    // The middle process prints the id of the host it started.
    const DWORD hostId = middle.Value("spawned");
    // The folder recorded only the middle process, so the host's reports are added for removal.
    folder.ForgetReportsOf(hostId);
    // The host is adopted at once, so its handle outlives the host for the wait and the exit-code
    // check, and so Stop ends it if the test fails first.
    HANDLE host = middle.Adopt(hostId);
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(middle.WaitForExit(20000)) << middle.Output();
    const DWORD parentGone = GetTickCount();
    // The host's lines reach the middle process's pipe, so its init:0 and child results are read
    // from there.
    EXPECT_EQ(0ul, middle.Value("init:0")) << middle.Output();
    ASSERT_TRUE(middle.WaitForOutput("child:60000:0 0x", 10000)) << middle.Output();
    HANDLE watched = middle.Adopt(middle.Value("child"));
    ASSERT_NE(nullptr, watched);

    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(host, 40000)) << middle.Output();
    // Unsigned subtraction stays correct across a GetTickCount wrap.
    const DWORD after = GetTickCount() - parentGone;
    EXPECT_GE(after, c.minMs);
    EXPECT_LE(after, c.maxMs);
    DWORD exitCode = 0xFFFFFFFF;
    GetExitCodeProcess(host, &exitCode);
    EXPECT_EQ(0u, exitCode);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watched, 2000));
    GetExitCodeProcess(watched, &exitCode);
    EXPECT_EQ(0u, exitCode);

    std::vector<uint8_t> file = ReadFileBytes(ReportPath(hostId));
    ASSERT_GE(file.size(), kReportHeaderSize) << "the file is kept";
    // The file stays but holds kind 0: no report was filed, so no client ran.
    EXPECT_EQ(0u, U32At(file, report_offset::kReportKind));
    EXPECT_TRUE(folder.ClientCommandLines().empty()) << "no report, no client";
  }
}

}  // namespace
