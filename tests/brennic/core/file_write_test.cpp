// Text as it goes into the library's files: written whole at the current position.
#include <windows.h>
#include <gtest/gtest.h>

#include "core/file_write.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Ten digits go in first and the pointer moves to offset 3, so the writes overwrite bytes 3 to 5;
// the file stays ten bytes and gets no terminating zero.
TEST(BrennicFileText, WritesAtTheCurrentPositionWithoutTerminator) {
  TempDir dir;
  std::wstring path = dir / L"list.xml";
  ASSERT_TRUE(WriteTextFile(path, "0123456789"));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  SetFilePointer(file, 3, nullptr, FILE_BEGIN);
  WriteFileText(file, L"ab");
  // An empty text writes nothing and leaves the position where "ab" ended.
  WriteFileText(file, L"");
  WriteFileText(file, L"c");
  CloseHandle(file);
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  EXPECT_EQ("012abc6789", std::string(bytes.begin(), bytes.end()));
}

}  // namespace
