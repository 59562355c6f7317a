// The programs' command lines as a person meets them: --help, unknown switches,
// malformed numbers, and report files that are not whole reports. Every refusal is
// one line and a non-zero exit code; nothing damaged passes as read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "quorvel/report_format.h"
#include "test_support.h"

using namespace testing_support;

namespace {

struct CommandCase {
  const char* name;
  const wchar_t* program;
  const wchar_t* arguments;
  DWORD exitCode;
  const char* said;  // part of what it prints (standard output and error)
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, AnswerWithTheirExitCodeAndInWords) {
  const CommandCase& c = GetParam();
  ChildResult run = RunChild(BuiltFile(c.program), c.arguments, 20000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find(c.said)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLines,
    ::testing::Values(
        CommandCase{"launcherHelp", L"QuorvelLauncher.exe", L"--help", 0, "--stay=MS"},
        CommandCase{"launcherUnknownSwitch", L"QuorvelLauncher.exe", L"--fast", 2, "unknown switch --fast"},
        CommandCase{"launcherMalformedNumber", L"QuorvelLauncher.exe", L"--stay=abc", 2,
                    "--stay takes a decimal number, not \"abc\""},
        CommandCase{"launcherMalformedList", L"QuorvelLauncher.exe", L"--negative=4,x", 2, "--negative takes"},
        CommandCase{"readerHelp", L"quorvel_report.exe", L"--help", 0, "standard"},
        CommandCase{"readerUnknownSwitch", L"quorvel_report.exe", L"--xml r.qvrp", 2, "unknown switch --xml"},
        CommandCase{"readerTwoReports", L"quorvel_report.exe", L"a.qvrp b.qvrp", 2, "one report at a time"},
        CommandCase{"readerMissingFile", L"quorvel_report.exe", L"Z:\\no\\such\\file.qvrp", 3, "(error 3: Path not found"},
        CommandCase{"clientHelp", L"QuorvelClient.exe", L"--help", 0, "MarluneAppNNN.json"},
        CommandCase{"clientNoReport", L"QuorvelClient.exe", L"", 2, "QuorvelClient MarluneAppNNN.qvrp"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Files that are not whole reports: random bytes of several sizes, a head of another
// format version, a head whose sizes and offsets point past the file. The reader
// and the client refuse or flag every one of them with a non-zero exit code.
TEST(HostileReportFiles, NoneIsReadAsWhole) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> files;
  srand(12345);
  for (size_t size : {0u, 100u, 9599u, 9600u, 20000u, 70000u}) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rand());
    files.push_back(bytes);
  }
  auto head = [](uint32_t total, uint32_t version, uint32_t oldest, uint32_t list) {
    std::vector<uint8_t> bytes(12000, 0);
    auto put = [&](size_t at, uint32_t value) { memcpy(&bytes[at], &value, 4); };
    put(report_offset::kTotalSize, total);
    put(report_offset::kFormatVersion, version);
    put(report_offset::kLogOldestOffset, oldest);
    put(report_offset::kFileListOffset, list);
    return bytes;
  };
  files.push_back(head(12000, 0x00020001, report_offset::kLogArea, 11000));   // another format version
  files.push_back(head(50000, 0x00010001, report_offset::kLogArea, 11000));   // shorter than its total size
  files.push_back(head(12000, 0x00010001, report_offset::kLogArea, 0x7FFFFFFF));  // file list outside the file
  files.push_back(head(12000, 0x00010001, 100, 11000));    // oldest entry before the log
  int index = 0;
  for (const std::vector<uint8_t>& bytes : files) {
    SCOPED_TRACE("file " + std::to_string(index));
    std::wstring path = dir / (L"hostile" + std::to_wstring(index++) + L".qvrp");
    ASSERT_TRUE(WriteFileBytes(path, bytes.data(), bytes.size()));
    for (const wchar_t* program : {L"quorvel_report.exe", L"QuorvelClient.exe"}) {
      ChildResult run = RunChild(BuiltFile(program), L"\"" + path + L"\"", 20000);
      EXPECT_NE(0u, run.exitCode) << Narrow(program) << ": " << run.output;
      EXPECT_FALSE(run.timedOut) << Narrow(program);
    }
  }
}

}  // namespace
