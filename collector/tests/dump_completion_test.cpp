// The walker's copy of a dump: the fixture dump (the demo crash under Wine: no
// CodeView records) gains a record for the module whose symbols the store knows by
// code file and code identifier, and only for that one; a record that names a
// debug file is left alone, one that names none is replaced.
#include <gtest/gtest.h>

#include "dump_completion.h"
#include "symbol_store.h"
#include "test_support.h"

namespace collector::test {
namespace {

uint32_t U32At(const std::string& bytes, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + i))); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

void PutU32At(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

// The CodeView location of module `index` in the dump's module list (stream 4).
size_t CodeViewField(const std::string& dump, uint32_t index) {
  uint32_t streams = U32At(dump, 8), directory = U32At(dump, 12);
  for (uint32_t i = 0; i < streams; ++i)
    if (U32At(dump, directory + 12 * i) == 4) return U32At(dump, directory + 12 * i + 8) + 4 + 108 * index + 76;
  return 0;
}

// report_demo_host.exe is module 0 of the fixture dump: time stamp 6B1DF1DD, size 3a000.
const char kSymbols[] =
    "MODULE windows x86 00112233445566778899AABBCCDDEEFF1 report_demo_host.pdb\n"
    "INFO CODE_ID 6B1DF1DD3a000 report_demo_host.exe\n";
const std::string kRecord = std::string("RSDS\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 20) +
                            std::string("\x01\x00\x00\x00", 4) + "report_demo_host.pdb" + std::string(1, '\0');

TEST(DumpCompletion, AddsTheRecordOfTheKnownModuleOnly) {
  TempDir dir;
  SymbolStore store(dir.path() + "/symbols");
  symbols::SymbolIdentity identity;
  std::string error;
  ASSERT_EQ(store.Store(kSymbols, "x.sym", identity, error), SymbolStore::Result::kStored) << error;
  std::string raw = dir.path() + "/raw.dmp", completed = dir.path() + "/completed.dmp";
  WriteFile(raw, Fixture("access_violation_write.dmp"));

  ASSERT_EQ(CompleteModuleRecords(raw, store, completed, error), 1) << error;
  std::string dump = ReadFile(completed), before = ReadFile(raw);
  size_t field = CodeViewField(dump, 0);
  ASSERT_EQ(U32At(dump, field), kRecord.size());
  EXPECT_EQ(dump.substr(U32At(dump, field + 4), kRecord.size()), kRecord);
  EXPECT_EQ(U32At(dump, field + 4) % 4, 0u);
  EXPECT_EQ(U32At(dump, CodeViewField(dump, 1)), 0u) << "ntdll.dll has no symbols";
  // Everything before the appended record is the dump as it was, but the field.
  PutU32At(dump, field, 0);
  PutU32At(dump, field + 4, 0);
  EXPECT_EQ(dump.substr(0, before.size()), before);

  // A record that names a debug file stays; one that names none is replaced.
  EXPECT_EQ(CompleteModuleRecords(completed, store, dir.path() + "/again.dmp", error), 0);
  std::string nameless = ReadFile(completed);
  PutU32At(nameless, CodeViewField(nameless, 0), 25);
  nameless.at(U32At(nameless, CodeViewField(nameless, 0) + 4) + 24) = '\0';
  WriteFile(raw, nameless);
  EXPECT_EQ(CompleteModuleRecords(raw, store, completed, error), 1) << error;

  WriteFile(raw, "MDMP and nothing");
  EXPECT_EQ(CompleteModuleRecords(raw, store, completed, error), -1);
}

}  // namespace
}  // namespace collector::test
