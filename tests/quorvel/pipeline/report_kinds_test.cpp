// Every report kind a host files through the exports, end to end in a child host:
// the report lands in the file at its literal offsets, the client is started with
// exactly the report file's name and writes its readable report, the host ends
// with exit code 0 and the file stays on disk.
#include <gtest/gtest.h>

#include <string>

#include "pipeline_folder.h"
#include "quorvel/report_format.h"

using namespace testing_support;

namespace {

// Digits cycling from '0': Generated(12) is "012345678901". Every length starts the same way, so a
// field cut to n characters equals Generated(n).
std::wstring Generated(size_t count) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<wchar_t>(L'0' + i % 10));
  return text;
}

std::string ExpectedClientCommand(const PipelineFolder& folder, DWORD hostId) {
  // The client program's full path in quotes, then a space and ReportName(hostId) without quotes
  // or folder.
  return "\"" + Narrow(folder.Dir() + L"\\QuorvelClient.exe") + "\" " + Narrow(ReportName(hostId));
}

std::string FileText(const std::wstring& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// One wide-text field of the report: where it starts, how many characters may be read there, and
// the text it must hold.
struct TextField {
  size_t offset;
  size_t capacity;  // characters
  std::wstring expected;
};

// Each case files one text report. The 5000-character abort is expected as its first 3071
// characters, and the 1500-character install failure as its first 1000. The managed steps fill the
// texts they give and leave the rest empty.
TEST(ReportKinds, TextReportsAreCutToTheirFieldsAndReachTheClient) {
  struct Case {
    const char* name;
    const wchar_t* step;
    uint32_t kind;
    std::vector<TextField> fields;
  } cases[] = {
      {"user abort of 5000 characters", L"abortn:5000", ReportKindUserAbort, {{report_offset::kAbortText, report_capacity::kAbortText, Generated(3071)}}},
      {"install failure of 1500 characters", L"installn:1500", ReportKindInstallFail, {{report_offset::kInstallFailText, report_capacity::kInstallFailText, Generated(1000)}}},
      {"managed exception without third and fourth text",
       L"managed:System.NullReferenceException:at_Program.Main()",
       ReportKindManaged,
       {{report_offset::kManagedText1, report_capacity::kManagedShortText, L"System.NullReferenceException"},
        {report_offset::kManagedText2, report_capacity::kManagedLongText, L"at_Program.Main()"},
        {report_offset::kManagedText3, report_capacity::kManagedShortText, L""},
        {report_offset::kManagedText4, report_capacity::kManagedLongText, L""}}},
      {"managed exception with no texts at all: filed with empty texts", L"managednull", ReportKindManaged,
       {{report_offset::kManagedText1, report_capacity::kManagedShortText, L""},
        {report_offset::kManagedText2, report_capacity::kManagedLongText, L""},
        {report_offset::kManagedText3, report_capacity::kManagedShortText, L""},
        {report_offset::kManagedText4, report_capacity::kManagedLongText, L""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFolder folder;
    LiveChild host;
    // exit:5 follows the sleep, so exit code 0 below shows the host ended before reaching its own
    // exit step.
    ASSERT_TRUE(folder.Start(host, std::wstring(L"coinit init:0 ") + c.step + L" sleep:20000 exit:5"));
    DWORD exitCode = 0xFFFFFFFF;
    ASSERT_TRUE(host.WaitForExit(20000, &exitCode)) << host.Output();
    EXPECT_EQ(0u, exitCode) << host.Output();
    EXPECT_EQ(0ul, host.Value("init:0")) << host.Output();

    std::vector<uint8_t> file = ReadFileBytes(ReportPath(host.Id()));
    ASSERT_GE(file.size(), kReportHeaderSize) << "the report file stays on disk";
    EXPECT_EQ(host.Id(), U32At(file, report_offset::kProcessId));
    EXPECT_EQ(c.kind, U32At(file, report_offset::kReportKind));
    // Each field is read within its own capacity and compared with the expected text.
    for (const TextField& field : c.fields) {
      EXPECT_EQ(field.expected, WideAt(file, field.offset, field.capacity)) << "at offset " << field.offset;
    }
    std::vector<std::string> commands = folder.ClientCommandLines();
    ASSERT_EQ(1u, commands.size());
    // The command line is compared whole, so an extra argument or a full report path would fail.
    EXPECT_EQ(ExpectedClientCommand(folder, host.Id()), commands[0]);
    std::string json = FileText(ClientOutput(host.Id(), L".json"));
    // The client's JSON and text outputs beside the report show that it read the file.
    EXPECT_NE(std::string::npos, json.find("\"kind\": " + std::to_string(c.kind))) << json;
    EXPECT_NE(std::string::npos, FileText(ClientOutput(host.Id(), L".txt")).find("Report kind")) << "text report";
  }
}

// A real access violation, filed from the host's vectored handler.
TEST(ReportKinds, CrashRecordAndMinidumpOfTheLiveProcess) {
  PipelineFolder folder;
  LiveChild host;
  // The crash step makes the host fault; exit code 0 below shows it still ended through the report
  // hand-off.
  ASSERT_TRUE(folder.Start(host, L"coinit init:0 crash"));
  DWORD exitCode = 0xFFFFFFFF;
  ASSERT_TRUE(host.WaitForExit(30000, &exitCode)) << host.Output();
  EXPECT_EQ(0u, exitCode) << host.Output();
  // The host prints its thread id and module base, and the report must match both.
  const DWORD threadId = host.Value("thread");
  const DWORD base = host.Value("base");

  std::vector<uint8_t> file = ReadFileBytes(ReportPath(host.Id()));
  ASSERT_GE(file.size(), kReportHeaderSize);
  EXPECT_EQ(ReportKindCrash, U32At(file, report_offset::kReportKind));
  // 0xC0000005 is the access-violation code; its two parameters give the kind of access and the
  // address.
  EXPECT_EQ(0xC0000005u, U32At(file, report_offset::kExceptionCode));
  EXPECT_EQ(2u, U32At(file, report_offset::kNumberParameters)) << "numberParameters";
  EXPECT_EQ(1u, U64At(file, report_offset::kExceptionInformation)) << "a write";
  EXPECT_EQ(0u, U64At(file, report_offset::kExceptionInformation + 8)) << "at address 0";
  const uint64_t address = U64At(file, report_offset::kExceptionAddress);
  EXPECT_NE(0u, address);
  EXPECT_EQ(address, U64At(file, report_offset::kEip)) << "Eip is where the fault happened";
  EXPECT_EQ(threadId, U32At(file, report_offset::kThreadId));
  EXPECT_NE(0u, U64At(file, report_offset::kExceptionPointers)) << "exceptionPointers still set: the process ended during the hand-off";
  std::wstring module = WideAt(file, report_offset::kFaultModulePath, report_capacity::kPath);
  // A length check plus a case-insensitive compare: the fault module must be the host's own
  // program file.
  EXPECT_EQ(folder.HostPath().size(), module.size()) << Narrow(module);
  EXPECT_EQ(0, _wcsicmp(folder.HostPath().c_str(), module.c_str())) << Narrow(module);
  EXPECT_EQ(base, U64At(file, report_offset::kFaultModuleBase));
  ASSERT_EQ(1u, folder.ClientCommandLines().size());

  std::string json = FileText(ClientOutput(host.Id(), L".json"));
  ASSERT_NE(std::string::npos, json.find("\"exceptionCode\": \"0xC0000005\"")) << json;
  std::vector<uint8_t> dump = ReadFileBytes(ClientOutput(host.Id(), L".dmp"));
  ASSERT_FALSE(dump.empty()) << "no minidump; the client says:\n" << json;
  EXPECT_EQ(0x504D444Du, U32At(dump, 0)) << "MDMP";
  // The minidump header holds the stream count at offset 8 and the directory's offset at offset
  // 12.
  const uint32_t streams = U32At(dump, 8);
  const uint32_t directory = U32At(dump, 12);
  uint32_t exceptionStream = 0;
  // Directory entries are 12 bytes: stream type, data size, offset. Type 6 is the exception
  // stream, whose offset is at +8.
  for (uint32_t i = 0; i < streams && exceptionStream == 0; ++i) {
    if (U32At(dump, directory + 12 * i) == 6) exceptionStream = U32At(dump, directory + 12 * i + 8);
  }
  ASSERT_NE(0u, exceptionStream) << "the minidump has no exception stream";
  // In the exception stream, the thread id comes first, the exception code sits at +8 and the
  // 64-bit exception address at +24.
  EXPECT_EQ(threadId, U32At(dump, exceptionStream)) << "thread of the exception stream";
  EXPECT_EQ(0xC0000005u, U32At(dump, exceptionStream + 8)) << "exception code";
  // Only the low 32 bits of both addresses are compared.
  EXPECT_EQ(address & 0xFFFFFFFFu, U64At(dump, exceptionStream + 24) & 0xFFFFFFFFu) << "exception address";
}

TEST(ReportKinds, RequestsBeforeInitializationLeaveNoTrace) {
  PipelineFolder folder;
  LiveChild host;
  // No coinit or init step comes first, so each request runs before initialization.
  ASSERT_TRUE(folder.Start(host, L"abort:x installn:3 managed:a:b watchself unwatch:1"));
  DWORD exitCode = 0xFFFFFFFF;
  ASSERT_TRUE(host.WaitForExit(10000, &exitCode));
  EXPECT_EQ(0u, exitCode);
  for (const char* step : {"abort:x", "installn:3", "managed:a:b", "watchself", "unwatch:1"}) {
    // Each step prints its result, and all five must give this same value.
    EXPECT_EQ(0x80040007ul, host.Value(step)) << step;
  }
  // Nothing was filed: no report file exists and the client was never started.
  EXPECT_FALSE(FileExists(ReportPath(host.Id())));
  EXPECT_TRUE(folder.ClientCommandLines().empty());
}

}  // namespace
