// C-runtime failure paths of a real host, end to end: each becomes a crash report
// with its own code, each has a switch, and a handler the host installed first is
// kept. Also the exception codes of heap corruption and fail-fast that reach the
// traps.
#include <gtest/gtest.h>

#include <string>

#include "crash_run.h"
#include "quorvel.h"

namespace {

using namespace report_offset;
using testing_support::Narrow;

constexpr DWORD kAbortExit = 3;  // abort() without a report

struct Case {
  const char* what;
  std::string settings;
  const wchar_t* steps;
  uint32_t code;    // the report's exception code; 0: no report
  DWORD exitCode;   // without a report
  const char* printed = nullptr;  // a step line the host must have printed
};

void Check(const Case& c) {
  CrashRun run = RunCrashHost(CrashConfig(c.settings), c.steps);
  const std::string what = std::string(c.what) + "\n" + run.child.output;
  ASSERT_FALSE(run.child.timedOut) << what;
  if (c.printed != nullptr) {
    EXPECT_NE(0xFFFFFFFFul, run.Printed(c.printed)) << what;
  }
  if (c.code == 0) {
    EXPECT_EQ(c.exitCode, run.child.exitCode) << what;
    EXPECT_TRUE(run.clientRuns.empty()) << what;
    if (!run.report.empty()) {
      EXPECT_EQ(0u, run.U32(kReportKind)) << what;
    }
    return;
  }
  EXPECT_EQ(0u, run.child.exitCode) << what;
  ASSERT_GT(run.report.size(), 3200u) << what;
  EXPECT_EQ(1u, run.U32(kReportKind)) << what;
  EXPECT_EQ(c.code, run.U32(kExceptionCode))
      << std::hex << run.U64(kExceptionAddress) << " " << Narrow(run.Text(kFaultModulePath, 260)) << " " << what;
}

TEST(RuntimeFailures, EachPathIsReportedWithItsOwnCode) {
  const Case cases[] = {
      {"invalid parameter", "", L"coinit loaducrt init:0 invalidparam", QUORVEL_CODE_INVALID_PARAMETER, 0},
      {"pure call", "", L"coinit loaducrt init:0 purecall", QUORVEL_CODE_PURE_CALL, 0},
      {"abort", "", L"coinit init:0 abort", QUORVEL_CODE_ABORT, 0},
      {"std::terminate caught", "", L"coinit init:0 catchterminate terminate", QUORVEL_CODE_TERMINATE, 0},
      // Without Quorvel_CatchTerminate the host's runtime ends in abort().
      {"std::terminate through abort", "", L"coinit init:0 terminate", QUORVEL_CODE_ABORT, 0},
      {"pure virtual call (ends in std::terminate)", "", L"coinit init:0 catchterminate purevirtual",
       QUORVEL_CODE_TERMINATE, 0},
  };
  for (const Case& c : cases) Check(c);
}

TEST(RuntimeFailures, EachSwitchTurnsItsPathOff) {
  const Case cases[] = {
      // Off, the runtime's own default raises its exception, which the traps see as
      // any other.
      {"invalid parameter off", "<invalidParameterTrapper>false</invalidParameterTrapper>",
       L"coinit loaducrt init:0 invalidparam", 0xC0000417, 0},
      // Off, the runtime's default ends the process at once (exit code 255).
      {"pure call off", "<pureCallTrapper>false</pureCallTrapper>", L"coinit loaducrt init:0 purecall", 0, 255},
      {"abort off", "<abortTrapper>false</abortTrapper>", L"coinit init:0 abort", 0, kAbortExit},
      // std::terminate off: the host's runtime goes on to abort(), which is still on.
      {"terminate off", "<terminateTrapper>false</terminateTrapper>", L"coinit init:0 catchterminate terminate",
       QUORVEL_CODE_ABORT, 0},
      {"terminate and abort off", "<terminateTrapper>false</terminateTrapper><abortTrapper>false</abortTrapper>",
       L"coinit init:0 catchterminate terminate", 0, kAbortExit},
  };
  for (const Case& c : cases) Check(c);
}

TEST(RuntimeFailures, HostHandlersInstalledFirstAreKept) {
  const Case cases[] = {
      // The host's invalid-parameter handler decides: the call fails, the host goes on.
      {"host's invalid-parameter handler", "", L"coinit loaducrt hostinvalid init:0 invalidparam", 0, kRanToTheEnd,
       "hostinvalid-ran"},
      // The host's SIGABRT handler runs when no report is filed (bypass), then abort
      // ends the process; with a report filed the report ends it.
      {"host's abort handler, bypassed", "", L"coinit hostabort init:0 bypass abort", 0, kAbortExit,
       "hostabort-ran"},
      {"host's abort handler, reported", "", L"coinit hostabort init:0 abort", QUORVEL_CODE_ABORT, 0},
      // After a shutdown the host's handler is back in place.
      {"host's abort handler after shutdown", "", L"coinit hostabort init:0 shutdown abort", 0, kAbortExit,
       "hostabort-ran"},
  };
  for (const Case& c : cases) Check(c);
}

// Raised as exceptions, these codes are reported like any other.
TEST(RuntimeFailures, HeapCorruptionAndFailFastCodesAreReported) {
  const Case cases[] = {
      {"heap corruption", "", L"coinit init:0 raise:0xC0000374", 0xC0000374, 0},
      {"stack buffer overrun", "", L"coinit init:0 raise:0xC0000409", 0xC0000409, 0},
      // A real fail-fast ends the process in the system, past every handler: under
      // Wine as on the system itself nothing in the process sees it.
      {"__fastfail", "", L"coinit init:0 fastfail:7", 0, 0xC0000409},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
