/*
 * Tests for the wide-text helpers. FormatText writes into a fixed buffer and returns -1 when the
 * output is cut or there is no format. FormatWide returns a string of any length. CopyText and
 * AppendText keep at most capacity less one characters and return false when text does not fit.
 * HResultFromWin32 maps Win32 codes.
 */
#include "platform/format_text.h"

#include <gtest/gtest.h>

#include "platform/hresult.h"

namespace {

TEST(FormatText, PercentSTakesAWideStringAndLongOutputIsCut) {
  wchar_t buffer[8];
  // Eight slots hold seven characters and the terminator, so the ten digits are cut to "0123456"
  // and -1 is returned.
  EXPECT_EQ(-1, FormatText(buffer, 8, L"%s", L"0123456789"));
  EXPECT_STREQ(L"0123456", buffer);
  wchar_t wide[32];
  EXPECT_EQ(7, FormatText(wide, 32, L"[%s]%d", L"wide", 7));
  EXPECT_STREQ(L"[wide]7", wide);  // "%s" prints the whole wide string
  // A null format gives -1 and leaves an empty string in the buffer.
  EXPECT_EQ(-1, FormatText(wide, 32, nullptr));
  EXPECT_STREQ(L"", wide);
}

TEST(FormatWide, PercentSTakesAWideStringAndLengthIsUnbounded) {
  EXPECT_EQ(L"<a id=\"wide\" n=\"-7\"/>", FormatWide(L"<a id=\"%s\" n=\"%d\"/>", L"wide", -7));
  std::wstring longText(3000, L'x');
  EXPECT_EQ(L"[" + longText + L"]", FormatWide(L"[%s]", longText.c_str()));
  EXPECT_EQ(L"", FormatWide(L"%s", L""));
}

TEST(CopyText, CutsToCapacityLessOne) {
  wchar_t buffer[4];
  EXPECT_TRUE(CopyText(buffer, 4, L"abc"));
  EXPECT_STREQ(L"abc", buffer);
  // "abcd" needs five slots in a buffer of four, so it is refused and the buffer is cut to "abc".
  EXPECT_FALSE(CopyText(buffer, 4, L"abcd"));
  EXPECT_STREQ(L"abc", buffer);
  EXPECT_TRUE(CopyText(buffer, 4, nullptr));
  EXPECT_STREQ(L"", buffer);
  EXPECT_FALSE(AppendText(buffer, 4, L"abcd"));
  // The refused append added nothing, since "ab" and then "c" still fit exactly.
  EXPECT_TRUE(AppendText(buffer, 4, L"ab"));
  EXPECT_TRUE(AppendText(buffer, 4, L"c"));
  EXPECT_STREQ(L"abc", buffer);
}

TEST(HResultFromWin32, KeepsZeroAndBelowAndMapsTheRest) {
  EXPECT_EQ(0, HResultFromWin32(0));
  // Zero and every negative value are returned unchanged.
  EXPECT_EQ(-5, HResultFromWin32(-5));
  EXPECT_EQ(static_cast<HRESULT>(0x80070002), HResultFromWin32(ERROR_FILE_NOT_FOUND));
  // 0x12340057 keeps only 0x0057 under 0x8007, which gives 0x80070057.
  EXPECT_EQ(static_cast<HRESULT>(0x80070057), HResultFromWin32(0x12340057));  // low 16 bits only
}

}  // namespace
