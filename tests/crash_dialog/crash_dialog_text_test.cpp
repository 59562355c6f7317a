// The dialog's words from a report: exception names and sizes as a user reads them,
// and what the dialog falls back to when the report leaves a field empty.
#include <gtest/gtest.h>

#include <cstring>

#include "crash_dialog_text.h"

namespace {

using client::BuildCrashDialogText;
using client::ExceptionPhrase;
using client::SizeText;

// Each case gives an exception code, its parameter count and the parameter values. In the
// access-violation cases the first value picks reading (0), writing (1) or executing (8), and the
// second is the address in eight hex digits. With zero parameters no address is named, and a code
// without a known phrase is shown in hex.
TEST(CrashDialogText, NamesTheExceptionAndWhatTheAccessDid) {
  struct Case {
    uint32_t code;
    uint32_t parameters;
    uint64_t information[3];
    const wchar_t* phrase;
  };
  const Case cases[] = {
      {0xC0000005, 2, {0, 0x1234, 0}, L"access violation reading address 0x00001234"},
      {0xC0000005, 2, {1, 0x10, 0}, L"access violation writing address 0x00000010"},
      {0xC0000005, 2, {8, 0xDEADBEEF, 0}, L"access violation executing address 0xDEADBEEF"},
      {0xC0000005, 0, {0, 0, 0}, L"access violation"},  // no parameters: no address to name
      {0xC00000FD, 0, {0, 0, 0}, L"stack overflow"},
      {0xC0000094, 0, {0, 0, 0}, L"integer division by zero"},
      {0xE06D7363, 3, {0x19930520, 0, 0}, L"unhandled C++ exception"},
      {0xE0434F4D, 0, {0, 0, 0}, L"exception 0xE0434F4D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExceptionPhrase(c.code, c.parameters, c.information), c.phrase) << std::hex << c.code;
  }
}

// Below 1024 the size is in bytes, singular only for 1. The cases keep one decimal under ten units
// and none from ten up: 1234 bytes is about 1.21 KB and shows as 1.2, while 10239 bytes is about
// 9.999 KB and shows as 10. 1048575 bytes stays in KB as 1024 rather than becoming 1 MB.
TEST(CrashDialogText, SizesRoundLikeAFileManager) {
  struct Case {
    unsigned long long bytes;
    const wchar_t* text;
  };
  const Case cases[] = {{0, L"0 bytes"},          {1, L"1 byte"},           {1023, L"1023 bytes"},
                        {1024, L"1 KB"},          {1234, L"1.2 KB"},        {10188, L"9.9 KB"},
                        {10239, L"10 KB"},        {191488, L"187 KB"},      {3565158, L"3.4 MB"},
                        {1048575, L"1024 KB"},    {5ULL << 30, L"5 GB"}};
  for (const Case& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(CrashDialogText, FallsBackToTheProgramFileWithoutVersionStrings) {
  static report_reader::DecodedReport report;
  report.head.reportKind = ReportKindCrash;
  report.head.crash.exceptionCode = 0xC00000FD;
  // The address is stored sign-extended from 32 bits, yet the text must still print the
  // eight-digit 0x8040A000.
  report.head.crash.exceptionAddress = static_cast<int64_t>(static_cast<int32_t>(0x8040A000));  // sign-extended
  std::wcscpy(report.head.modulePath, L"C:\\Tools\\big.tool.exe");
  client::CrashDialogText text = BuildCrashDialogText(report);
  // Without version strings, the product name falls back to the module's file name with only its
  // last extension removed: "big.tool.exe" gives "big.tool". The version line is then empty.
  EXPECT_EQ(text.product, L"big.tool");
  EXPECT_EQ(text.heading, L"big.tool stopped working");
  EXPECT_EQ(text.version, L"");
  EXPECT_EQ(text.whatHappened, L"It stopped because of a stack overflow at address 0x8040A000.");
}

TEST(CrashDialogText, KeepsTheLastLogLinesOldestFirst) {
  static report_reader::DecodedReport report;
  for (int i = 1; i <= 12; ++i) report.log.push_back({0, 0, L"line " + std::to_wstring(i)});
  client::CrashDialogText text = BuildCrashDialogText(report);
  ASSERT_EQ(text.logTail.size(), client::kLogTailLines);
  EXPECT_NE(text.logTail.front().find(L"line 5"), std::wstring::npos);
  EXPECT_NE(text.logTail.back().find(L"line 12"), std::wstring::npos);
}

}  // namespace
