// The pieces of the registration that need no launcher: the copy of the options
// block and the argument checks of one pipe block.
#include <gtest/gtest.h>

#include <cstring>

#include "report/launcher_link.h"
#include "report/launcher_pipe.h"

namespace {

TEST(LauncherProtocol, OptionsBlockCopy) {
  LauncherLink link;
  uint8_t buffer[2100];
  DWORD size = 0;
  // A null size pointer is refused before anything is read or written.
  EXPECT_EQ(E_INVALIDARG, link.GetOptionsBlock(buffer, nullptr));
  size = 99;
  EXPECT_EQ(S_FALSE, link.GetOptionsBlock(buffer, &size)) << "no options given";
  // Without options the size is reset from 99 to 0 and the call answers S_FALSE.
  EXPECT_EQ(0u, size);

  link.SetOptions(7, L"hello");
  struct Case {
    const char* name;
    bool withBuffer;
    DWORD size;
    HRESULT expected;
  } cases[] = {
      {"size query", false, 0, S_OK},
      {"buffer too small", true, 2049, E_FAIL},
      {"copy", true, 2100, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 0xAB so that any byte written past the block shows.
    memset(buffer, 0xAB, sizeof(buffer));
    size = c.size;
    EXPECT_EQ(c.expected, link.GetOptionsBlock(c.withBuffer ? buffer : nullptr, &size));
    // Every call reports 2050 as the block size, whether it only queries, fails because 2049 is
    // one byte short, or copies.
    EXPECT_EQ(2050u, size);
  }
  // Layout: byte 0 is optionsGiven, byte 1 the value, and the text begins at byte 2; "hello" plus
  // terminator is 6 wide characters, 12 bytes.
  EXPECT_EQ(1u, buffer[0]);
  EXPECT_EQ(7u, buffer[1]);
  EXPECT_EQ(0, memcmp(buffer + 2, L"hello", 12));
  EXPECT_EQ(0xABu, buffer[2050]) << "nothing written past the block";
}

TEST(LauncherProtocol, PipeBlockRefusesMissingArguments) {
  // Never opened, only used to pass the handle check, so each of the following calls lacks exactly
  // one other argument.
  HANDLE somePipe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));
  DWORD data = 1;
  LONG reply = 0;
  EXPECT_EQ(E_INVALIDARG, WritePipeBlock(nullptr, &data, 4, &reply));
  EXPECT_EQ(E_INVALIDARG, WritePipeBlock(INVALID_HANDLE_VALUE, &data, 4, &reply));
  EXPECT_EQ(E_INVALIDARG, WritePipeBlock(somePipe, nullptr, 4, &reply));
  EXPECT_EQ(E_INVALIDARG, WritePipeBlock(somePipe, &data, 0, &reply));
  EXPECT_EQ(E_INVALIDARG, WritePipeBlock(somePipe, &data, 4, nullptr));
}

}  // namespace
