#include "platform/text_encoding.h"

#include <windows.h>
#include <gtest/gtest.h>

namespace {

// The thread's ANSI code page; this prefix runs with code page 1252.
TEST(TextEncoding, ConvertsToTheAnsiCodePageWithReplacement) {
  if (GetACP() != 1252) GTEST_SKIP() << "expectations are written for code page 1252, this is " << GetACP();
  EXPECT_EQ("caf\xE9 \x80", ToAnsi(L"caf\u00E9 \u20AC"));
  EXPECT_EQ("?", ToAnsi(L"\u4E2D"));
  EXPECT_EQ("", ToAnsi(L""));
  EXPECT_EQ(L"caf\u00E9", FromAnsi("caf\xE9"));
  EXPECT_EQ(L"", FromAnsi(static_cast<const char*>(nullptr)));
  EXPECT_EQ(L"", FromAnsi(""));
}


// Characters beyond the basic plane travel as surrogate pairs; a lone surrogate
// cannot be said in UTF-8 and becomes the replacement character.
TEST(TextEncoding, Utf8RoundTripsEveryPlane) {
  const std::wstring text = L"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ToUtf8(text));
  EXPECT_EQ(text, FromUtf8(ToUtf8(text)));
  EXPECT_EQ("", ToUtf8(L""));
  EXPECT_EQ(L"", FromUtf8(""));
  EXPECT_EQ("\xEF\xBF\xBD", ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))));
}

}  // namespace
