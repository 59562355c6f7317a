/*
 * Checks reading the crash thread's registers from a minidump. ReadMinidumpFacts first supplies
 * where the exception context lies. ReadCrashRegisters then reads those bytes from the file, and
 * DecodeContext picks a register layout by the context's size. Results are compared with the
 * registers the client recorded beside the fixture dump, with a hand-built 64-bit context, and
 * with contexts that are too short, absent or past the end of the file.
 */
#include "minidump_context.h"

#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace collector {
namespace {

// The client wrote the same registers into its own report beside the dump: the two
// must agree, register by register.
TEST(CrashRegisters, ReadFromTheDumpMatchWhatTheClientRecorded) {
  test::TempDir dir;
  std::string dump = dir.path() + "/crash.dmp";
  test::WriteFile(dump, test::Fixture("access_violation_write.dmp"));
  MinidumpFacts facts;
  std::string error;
  ASSERT_TRUE(ReadMinidumpFacts(dump, facts, error)) << error;
  auto registers = ReadCrashRegisters(dump, facts);
  ASSERT_EQ(registers.size(), 10u);
  EXPECT_EQ(registers[0].name, "eip");
  EXPECT_EQ(registers[0].value, "0x004017ba");
  auto client = nlohmann::json::parse(test::Fixture("access_violation_write.json"))["report"]["registers"];
  for (const auto& r : registers) {
    std::string recorded = client.value(r.name, "");
    ASSERT_GE(recorded.size(), 10u) << r.name;  // "0x" and 8 or 16 upper-case digits
    // Only the last 8 digits are compared, lower-cased, because the registers read here are
    // printed 8 digits wide. For example, a recorded value ending in 004017BA must match
    // 0x004017ba.
    std::string low = recorded.substr(recorded.size() - 8);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ("0x" + low, r.value) << r.name;
  }
}

TEST(CrashRegisters, X64ContextIsReadAtItsOwnOffsets) {
  std::string context(1232, '\0');
  // Stores value little-endian, byte i taking bits 8*i to 8*i+7. So 0x00010246 at 0x44 with width
  // 4 becomes the bytes 46 02 01 00.
  auto put = [&](size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) context[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(0xF8, 0x00007ff612345678ULL, 8);  // rip
  put(0x98, 0x000000e1c2b3a490ULL, 8);  // rsp
  put(0xF0, 0x1111222233334444ULL, 8);  // r15
  put(0x44, 0x00010246, 4);             // eflags
  auto registers = DecodeContext(context);
  // The 64-bit layout yields 18 registers, with rip first, r15 second to last and eflags last.
  ASSERT_EQ(registers.size(), 18u);
  EXPECT_EQ(registers[0].name, "rip");
  EXPECT_EQ(registers[0].value, "0x00007ff612345678");
  EXPECT_EQ(registers[1].value, "0x000000e1c2b3a490");
  EXPECT_EQ(registers[16].name, "r15");
  EXPECT_EQ(registers[16].value, "0x1111222233334444");
  EXPECT_EQ(registers[17].value, "0x00010246");
}

TEST(CrashRegisters, UnknownLayoutsAndContextsOutsideTheFileGiveNone) {
  // A 715-byte or empty context matches no layout and gives no registers rather than a guess.
  EXPECT_TRUE(DecodeContext(std::string(715, '\0')).empty());
  EXPECT_TRUE(DecodeContext("").empty());
  test::TempDir dir;
  std::string dump = dir.path() + "/crash.dmp";
  test::WriteFile(dump, test::Fixture("access_violation_write.dmp"));
  MinidumpFacts facts;
  EXPECT_TRUE(ReadCrashRegisters(dump, facts).empty());  // no exception stream read
  // Even when the facts claim an exception, a context ending beyond the file must give nothing
  // instead of a short read.
  facts.has_exception = true;
  facts.context_size = 716;
  facts.context_rva = 14000;  // runs past the 14 KB file
  EXPECT_TRUE(ReadCrashRegisters(dump, facts).empty());
}

}  // namespace
}  // namespace collector
