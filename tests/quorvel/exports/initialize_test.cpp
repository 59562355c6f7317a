// The initialization sequences as a host sees them, each in a child process of its
// own (the configuration and the reporter are process-wide).
#include <gtest/gtest.h>

#include <string>

#include "config/fixtures.h"
#include "exports/host_folder.h"
#include "quorvel.h"
#include "reporter.h"

namespace {

// kBlank is what the exports answer while no reporter is active; the other two are the standard
// file-not-found and invalid-argument HRESULTs.
constexpr unsigned long kBlank = 0x80040007;
constexpr unsigned long kNotFound = 0x80070002;
constexpr unsigned long kInvalidArg = 0x80070057;

const std::string kEnabled = HostConfigWithRuntime("<enabled>true</enabled>");
const std::string kDisabled = ConfigWithRuntime("<enabled>false</enabled>");

TEST(Initialize, ResultsBeforeTheReportFileExists) {
  // steps is the host's command line of actions; step names the one whose printed result is
  // compared.
  struct Case {
    const char* name;
    const std::string* config;  // null: none
    bool client;
    const wchar_t* steps;
    const char* step;
    unsigned long expected;
  } cases[] = {
      {"no configuration", nullptr, true, L"coinit init:0", "init:0", kNotFound},
      {"disabled", &kDisabled, true, L"coinit init:0", "init:0", 1},
      {"no user-interface program", &kEnabled, false, L"coinit init:0", "init:0", kNotFound},
      {"no COM on the thread", &kEnabled, true, L"init:0", "init:0", 0x800401F0},
  };
  // A fresh HostFolder per case, so one case's configuration or client cannot affect the next.
  for (const Case& c : cases) {
    HostFolder host;
    if (c.config) host.PutConfig(*c.config);
    if (c.client) host.PutClient();
    auto run = host.Run(c.steps);
    ASSERT_TRUE(run.started) << c.name;
    // Even failing initializations return their code, and the host still exits with 0.
    EXPECT_EQ(0u, run.exitCode) << c.name << "\n" << run.output;
    EXPECT_EQ(c.expected, StepResult(run.output, c.step)) << c.name << "\n" << run.output;
  }
}

// With a disabled configuration, init answers 1 and later reports answer kBlank. The abort does
// not end the process, the filter answers 1 and shutdown 0.
TEST(Initialize, DisabledReporterAnswersBlankAndDoesNotEndTheProcess) {
  HostFolder host;
  host.PutConfig(kDisabled);
  auto run = host.Run(L"coinit init:0 addtext:hello abort:bye filter shutdown");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_EQ(1ul, StepResult(run.output, "init:0"));
  EXPECT_EQ(kBlank, StepResult(run.output, "addtext:hello"));
  EXPECT_EQ(kBlank, StepResult(run.output, "abort:bye"));
  EXPECT_EQ(1ul, StepResult(run.output, "filter"));
  EXPECT_EQ(0ul, StepResult(run.output, "shutdown"));
}

// Shutdown with no reporter returns, and a later AddText answers kBlank instead of failing.
TEST(Initialize, ShutdownAsFirstCallReturnsAndLaterCallsStillWork) {
  HostFolder host;
  auto run = host.Run(L"shutdown addtext:x shutdown");
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_EQ(kBlank, StepResult(run.output, "addtext:x"));
}

// The configuration is looked up beside the host, and between the host's folder and its x86
// subfolder in either direction, but not in any other subfolder.
TEST(Initialize, ConfigurationIsFoundBesideTheHostOrBetweenItAndX86) {
  struct Case {
    const wchar_t* hostIn;
    const wchar_t* configIn;
    unsigned long expected;
  } cases[] = {
      {L"", L"x86", 1},       // host in F, file in F\x86
      {L"x86", L"", 1},       // host in F\x86, file in F (the root)
      {L"x86", L"x86", 1},    // beside the host
      {L"", L"other", kNotFound},
  };
  for (const Case& c : cases) {
    HostFolder host(c.hostIn);
    std::wstring where = c.configIn;  // "" is the folder's root
    // The root case writes the file directly; the others go through PutConfig into the named
    // subfolder.
    if (where.empty()) {
      testing_support::WriteTextFile(host.Root() + L"\\QuorvelConfig.xml", kDisabled);
    } else {
      host.PutConfig(kDisabled, where);
    }
    auto run = host.Run(L"coinit init:0");
    EXPECT_EQ(c.expected, StepResult(run.output, "init:0")) << testing_support::Narrow(c.hostIn) << " / "
                                                            << testing_support::Narrow(c.configIn);
  }
}

// After setlevel:0x280, init:0 and init:0x100 lower the level by one to 0x27F with
// SHUTDOWN_NORETRY. init:1 keeps 0x280, and a starting level of 0x100 is left as is.
TEST(Initialize, ShutdownLevelIsLoweredOnceOutsideLimitedMode) {
  struct Case {
    const wchar_t* steps;
    unsigned long level;
    unsigned long flags;
  } cases[] = {
      {L"coinit setlevel:0x280 init:0 level", 0x27F, SHUTDOWN_NORETRY},
      {L"coinit setlevel:0x280 init:0x100 level", 0x27F, SHUTDOWN_NORETRY},  // only the low byte counts
      {L"coinit setlevel:0x280 init:1 level", 0x280, 0},
      {L"coinit setlevel:0x100 init:0 level", 0x100, 0},
  };
  for (const Case& c : cases) {
    HostFolder host;
    host.PutConfig(kEnabled);
    host.PutClient();
    auto run = host.Run(c.steps);
    EXPECT_EQ(c.level, StepResult(run.output, "level")) << run.output;
    EXPECT_EQ(c.flags, StepResult(run.output, "flags")) << run.output;
  }
  // A disabled configuration stops before the level is touched.
  HostFolder host;
  host.PutConfig(kDisabled);
  auto run = host.Run(L"coinit setlevel:0x280 init:0 level");
  EXPECT_EQ(0x280ul, StepResult(run.output, "level"));
}

TEST(InitializeNoCrash, FolderChecks) {
  HostFolder host;
  std::wstring folder = host.Root() + L"\\install";
  host.PutConfig(kEnabled, L"install");
  // 260 characters leave no room for the terminator within MAX_PATH.
  std::wstring longFolder(260, L'f');
  struct Case {
    std::wstring steps;
    std::string step;
    unsigned long expected;
  } cases[] = {
      {L"coinit initncnull:0", "initncnull:0", kInvalidArg},                  // null folder
      {L"coinit initnc:0:" + longFolder, "initnc:0:" + testing_support::Narrow(longFolder), kInvalidArg},
      {L"coinit initnc:0:" + folder, "initnc:0:" + testing_support::Narrow(folder), kNotFound},  // no client
      {L"coinit initnc:0:" + host.Root(), "initnc:0:" + testing_support::Narrow(host.Root()), kNotFound},
  };
  for (const Case& c : cases) {
    auto run = host.Run(c.steps);
    EXPECT_EQ(c.expected, StepResult(run.output, c.step)) << run.output;
  }

  // A folder and program name that together do not fit are refused, not cut.
  std::string longExe(250, 'c');
  host.PutConfig(HostConfigWithRuntime("<enabled>true</enabled><userinterfaceExe>" + longExe + ".exe</userinterfaceExe>"),
                 L"install");
  auto run = host.Run(L"coinit initnc:0:" + folder);
  EXPECT_EQ(kInvalidArg, StepResult(run.output, "initnc:0:" + testing_support::Narrow(folder)));

  // Even without a client in the folder, a disabled configuration answers 1, so the disabled check
  // comes before the client lookup.
  host.PutConfig(kDisabled, L"install");
  run = host.Run(L"coinit initnc:0:" + folder);
  EXPECT_EQ(1ul, StepResult(run.output, "initnc:0:" + testing_support::Narrow(folder)));
}

// In this process: the options block is stored before the initialization runs,
// whatever it returns (no configuration lies beside the test program).
TEST(InitializeWithOptions, StoresTheOptionsBlockWhateverTheResult) {
  // Initialization needs COM on the calling thread; without it another error code is returned.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // 0x107 stores optionValue 7, its low byte, and sets optionsGiven to 1; a null text is stored as
  // an empty string.
  EXPECT_EQ(static_cast<HRESULT>(kNotFound), Quorvel_InitializeWithOptions(0, 0x107, nullptr));
  CReporter* reporter = reporterInstance;
  ASSERT_NE(nullptr, reporter);
  EXPECT_EQ(1, reporter->Launcher().Options().optionsGiven);
  EXPECT_EQ(7, reporter->Launcher().Options().optionValue);
  EXPECT_STREQ(L"", reporter->Launcher().Options().optionText);

  std::wstring longText(1500, L'o');
  // A second call replaces the stored block: 1500 characters are cut to 1023 plus the terminator,
  // and the value becomes 2.
  Quorvel_InitializeWithOptions(0, 2, longText.c_str());
  EXPECT_EQ(1023u, wcslen(reporter->Launcher().Options().optionText));
  EXPECT_EQ(2, reporter->Launcher().Options().optionValue);
  // Shutdown deletes the reporter and clears reporterInstance.
  Quorvel_Shutdown();
  EXPECT_EQ(nullptr, reporterInstance);
  CoUninitialize();
}

TEST(FormattingExports, OverlongTextsAreCutNotOverflowed) {
  // Before initialization the reports answer "blank"; the texts are formatted first
  // and must not overflow their fixed buffers on the way.
  std::wstring huge(10000, L'x');
  EXPECT_EQ(static_cast<HRESULT>(kBlank), Quorvel_UserAbort(L"%s", huge.c_str()));
  // Two 10000-character arguments format to 20000 characters, which must be cut to the buffer.
  EXPECT_EQ(static_cast<HRESULT>(kBlank), Quorvel_InstallFail(L"%s%s", huge.c_str(), huge.c_str()));
  EXPECT_EQ(static_cast<HRESULT>(kBlank), Quorvel_AddText(L"%s", huge.c_str()));
  Quorvel_Shutdown();
}

}  // namespace
