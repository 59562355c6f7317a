// HvReport.exe packs a folder into a zip of stored entries, read here at the
// format's literal offsets.
#include <windows.h>
#include <gtest/gtest.h>

#include "outbox_reader.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Each case runs the built HvReport.exe as a child process and checks its exit code and printed
// output.
ChildResult Pack(const std::wstring& arguments) { return RunChild(BuiltFile(L"HvReport.exe"), arguments, 30000); }

TEST(HvReportMakeZip, PacksTheFolderAndRemovesWhatItPacked) {
  TempDir in, out;
  ASSERT_TRUE(WriteTextFile(in / L"a.exe.xml", "<errList cid=\"A\" >\r\n</errList>\r\n"));
  CreateDirectoryW((in / L"sub").c_str(), nullptr);
  ASSERT_TRUE(WriteTextFile(in / L"sub\\b.exe.xml", "B"));
  std::wstring archive = out / L"Report.zip";
  // A file already at the archive's path must be replaced, since the signature checks below would
  // fail on this text.
  ASSERT_TRUE(WriteTextFile(archive, "an older archive"));

  ChildResult run = Pack(L"-MakeZip \"" + archive + L"\" -From \"" + in.path() + L"\"");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_NE(std::string::npos, run.output.find("packed 2 files from")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("and removed 2 of them from the folder")) << run.output;

  std::vector<uint8_t> zip = ReadFileBytes(archive);
  // 22 bytes is the end-of-central-directory record with no archive comment, the least a zip
  // holds; the check below reads that record 22 bytes from the end.
  ASSERT_GE(zip.size(), 22u);
  // The local file header signature sits at the start and the end-of-central-directory signature
  // at the end.
  EXPECT_EQ(0x04034B50u, U32At(zip, 0));
  EXPECT_EQ(0x06054B50u, U32At(zip, zip.size() - 22));
  // Entry names use forward slashes, so the subfolder's file shows up as sub/b.exe.xml.
  std::map<std::string, std::string> expected = {{"a.exe.xml", "<errList cid=\"A\" >\r\n</errList>\r\n"},
                                                 {"sub/b.exe.xml", "B"}};
  EXPECT_EQ(expected, ReadStoredZip(zip));
  EXPECT_FALSE(FileExists(in / L"a.exe.xml"));
  EXPECT_FALSE(FileExists(in / L"sub\\b.exe.xml"));
  EXPECT_FALSE(FileExists(archive + L".part"));
}

TEST(HvReportMakeZip, KeepLeavesTheFilesAndAnEmptyFolderGivesAnEmptyArchive) {
  TempDir in, out;
  ChildResult empty = Pack(L"-MakeZip \"" + (out / L"empty.zip") + L"\" -From \"" + in.path() + L"\" -Keep");
  EXPECT_EQ(0u, empty.exitCode);
  EXPECT_NE(std::string::npos, empty.output.find("packed 0 files from")) << empty.output;
  EXPECT_NE(std::string::npos, empty.output.find("-Keep: left them in the folder")) << empty.output;
  std::vector<uint8_t> zip = ReadFileBytes(out / L"empty.zip");
  // An empty archive is only the 22-byte end record, so its signature is at offset 0.
  ASSERT_EQ(22u, zip.size());
  EXPECT_EQ(0x06054B50u, U32At(zip, 0));

  ASSERT_TRUE(WriteTextFile(in / L"kept.xml", "K"));
  // This run's exit code is not checked; the archive's contents and the file still in the folder
  // are.
  Pack(L"-MakeZip \"" + (out / L"kept.zip") + L"\" -From \"" + in.path() + L"\" -Keep");
  EXPECT_EQ((std::map<std::string, std::string>{{"kept.xml", "K"}}), ReadStoredZip(ReadFileBytes(out / L"kept.zip")));
  EXPECT_TRUE(FileExists(in / L"kept.xml"));
}

struct CommandCase {
  const char* name;
  const wchar_t* arguments;
  DWORD exitCode;
  const char* said;  // part of what it prints
};

// Lets gtest print a failing case by its name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class HvReportCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(HvReportCommandLine, AnswersWithItsExitCodeAndOneLine) {
  ChildResult run = Pack(GetParam().arguments);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(GetParam().exitCode, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find(GetParam().said)) << run.output;
  // A failing run prints exactly one line: its first newline is its last character.
  if (GetParam().exitCode != 0) {
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  }
}

// Exit code 0 is for help, 2 for a command line the tool refuses, and 3 when the archive cannot be
// written. The unwritable case depends on the path Q:\no\such\folder not existing.
const CommandCase kCommandCases[] = {
    {"help", L"--help", 0, "REMOVES the packed files"},
    {"nothing", L"", 2, "nothing to do without -MakeZip"},
    {"noPath", L"-MakeZip", 2, "-MakeZip needs the archive's path"},
    {"noFolder", L"-MakeZip x.zip -From", 2, "-From needs a folder"},
    {"unknownOption", L"-MakeZip x.zip -Fast", 2, "unknown switch -Fast"},
    {"unwritable", L"-MakeZip \"Q:\\no\\such\\folder\\r.zip\" -Keep", 3, "not written (error 3: "},
};

// Test names come from each case's name field, for example
// Commands/HvReportCommandLine.AnswersWithItsExitCodeAndOneLine/help.
INSTANTIATE_TEST_SUITE_P(Commands, HvReportCommandLine, ::testing::ValuesIn(kCommandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
