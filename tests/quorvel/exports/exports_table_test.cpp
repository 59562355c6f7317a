// The export table of the built DLL, read from the file itself.
#include <windows.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quorvel.h"
#include "test_support.h"
#include "version_resource.h"

namespace {

using testing_support::U32At;

// Little-endian 16-bit read, low byte first: bytes 4C 01 give 0x14C.
uint16_t U16At(const std::vector<uint8_t>& b, size_t o) { return static_cast<uint16_t>(b[o] | (b[o + 1] << 8)); }

// File offset of a relative virtual address, through the section table.
size_t RvaToOffset(const std::vector<uint8_t>& b, uint32_t rva) {
  // Offset 0x3C of the DOS header holds the file offset of the PE signature.
  uint32_t pe = U32At(b, 0x3C);
  // The COFF header follows the 4-byte signature, with the section count at +6 and the optional
  // header size at +20. So the section table starts at pe + 24 + optional header size.
  uint16_t sections = U16At(b, pe + 6);
  uint16_t optionalSize = U16At(b, pe + 20);
  size_t table = pe + 24 + optionalSize;
  for (uint16_t i = 0; i < sections; ++i) {
    // Each section header is 40 bytes: virtual size at +8, virtual address at +12, raw data
    // pointer at +20.
    size_t s = table + i * 40;
    uint32_t va = U32At(b, s + 12), size = U32At(b, s + 8), raw = U32At(b, s + 20);
    // Example: a section at virtual address 0x1000 with raw data at 0x400 maps rva 0x1234 to file
    // offset 0x634.
    if (rva >= va && rva < va + size) return raw + (rva - va);
  }
  // An rva lying in no section gives 0.
  return 0;
}

std::map<std::string, uint32_t> ExportsByName(const std::wstring& dll) {
  std::vector<uint8_t> b = testing_support::ReadFileBytes(dll);
  std::map<std::string, uint32_t> result;
  // Too short to reach the 0x3C field: the empty map then fails the comparison with the expected
  // names.
  if (b.size() < 0x40) return result;
  uint32_t pe = U32At(b, 0x3C);
  // Machine 0x14C means a PE32 optional header, whose data directories begin 96 bytes in; the
  // export directory is the first of them.
  EXPECT_EQ(0x14Cu, U16At(b, pe + 4)) << "i386 machine";
  uint32_t exportRva = U32At(b, pe + 24 + 96);  // first data directory of PE32
  size_t dir = RvaToOffset(b, exportRva);
  // Export directory fields: ordinal base at +16, number of names at +24, name pointer table at
  // +32, name ordinal table at +36.
  uint32_t base = U32At(b, dir + 16);
  uint32_t names = U32At(b, dir + 24);
  size_t namePointers = RvaToOffset(b, U32At(b, dir + 32));
  size_t ordinals = RvaToOffset(b, U32At(b, dir + 36));
  for (uint32_t i = 0; i < names; ++i) {
    std::string name(reinterpret_cast<const char*>(&b[RvaToOffset(b, U32At(b, namePointers + 4 * i))]));
    // The ordinal table holds indexes from the base, so base 1 and index 0 give ordinal 1.
    result[name] = base + U16At(b, ordinals + 2 * i);
  }
  return result;
}

TEST(QuorvelExports, SixteenNamesWithAlphabeticalOrdinals) {
  // Ordinals 1 to 16 follow the names in alphabetical order, with the filter sorted as if it
  // lacked its leading underscore and @4 stdcall decoration.
  std::map<std::string, uint32_t> expected = {
      {"Quorvel_AddFile", 1},
      {"Quorvel_AddText", 2},
      {"_Quorvel_CommonExceptionFilter@4", 3},
      {"Quorvel_EndTrapBypass", 4},
      {"Quorvel_Initialize", 5},
      {"Quorvel_InitializeNoCrash", 6},
      {"Quorvel_InitializeWithOptions", 7},
      {"Quorvel_InstallFail", 8},
      {"Quorvel_ManagedException", 9},
      {"Quorvel_RemoveFile", 10},
      {"Quorvel_Shutdown", 11},
      {"Quorvel_StartMonitoringProcess", 12},
      {"Quorvel_StartTrapBypass", 13},
      {"Quorvel_StopMonitoringProcess", 14},
      {"Quorvel_UnmanagedException", 15},
      {"Quorvel_UserAbort", 16},
  };
  // Map equality checks both the set of names and each ordinal, so an extra, missing or renumbered
  // export fails.
  EXPECT_EQ(expected, ExportsByName(testing_support::BuiltFile(L"Quorvel.dll")));
}

TEST(QuorvelExports, VersionResourceAndManifestCarryTheHeadersVersion) {
  std::wstring dll = testing_support::BuiltFile(L"Quorvel.dll");
  testing_support::VersionResource version = testing_support::ReadVersionResource(dll);
  ASSERT_TRUE(version.found);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), version.fileType);
  // MAKELONG(low, high) puts major and minor in the high DWORD and patch in the high word of the
  // low one; version 1.2.3 gives 0x00010002 and 0x00030000.
  const DWORD high = MAKELONG(QUORVEL_VERSION_MINOR, QUORVEL_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, QUORVEL_VERSION_PATCH);
  EXPECT_EQ(high, version.fileVersionMS);
  EXPECT_EQ(low, version.fileVersionLS);
  EXPECT_EQ(high, version.productVersionMS);
  EXPECT_EQ(low, version.productVersionLS);
  const std::string text = QUORVEL_VERSION_STRING;
  EXPECT_EQ(std::wstring(text.begin(), text.end()), version.fileVersion);
  EXPECT_EQ(version.fileVersion, version.productVersion);
  EXPECT_EQ(L"Quorvel.dll", version.originalFilename);

  // Loaded as a data file, so only its resources are read and no DLL code runs.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, module);
  // Resource type 24 is the manifest type, and id 2 is the manifest id used for DLLs.
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
  ASSERT_NE(nullptr, resource);
  std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, resource))),
                       SizeofResource(module, resource));
  EXPECT_NE(std::string::npos, manifest.find("Microsoft.Windows.Common-Controls"));
  EXPECT_NE(std::string::npos, manifest.find("version=\"6.0.0.0\""));
  // The manifest's assembly version has four parts, so ".0" follows the header's version string.
  EXPECT_NE(std::string::npos, manifest.find("name=\"Marlune.Quorvel\" version=\"" + text + ".0\""));
  FreeLibrary(module);
}

TEST(QuorvelExports, StdcallExportsCleanTheirArgumentsAndVarargsOnesDoNot) {
  // Called through the DLL's own entry points with the header's function-pointer
  // types: a wrong convention would unbalance the stack and the test would crash.
  HMODULE dll = LoadLibraryW(testing_support::BuiltFile(L"Quorvel.dll").c_str());
  ASSERT_NE(nullptr, dll);
  auto entry = [dll](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(dll, name)); };
  auto addText = reinterpret_cast<Quorvel_AddTextFunction>(entry("Quorvel_AddText"));
  auto addFile = reinterpret_cast<Quorvel_AddFileFunction>(entry("Quorvel_AddFile"));
  auto filter = reinterpret_cast<Quorvel_CommonExceptionFilterFunction>(entry("_Quorvel_CommonExceptionFilter@4"));
  auto shutdown = reinterpret_cast<Quorvel_ShutdownFunction>(entry("Quorvel_Shutdown"));
  ASSERT_TRUE(addText && addFile && filter && shutdown);
  // 1000 calls, so even a few bytes of imbalance per call add up instead of passing unnoticed.
  for (int i = 0; i < 1000; ++i) {
    // Before any initialization the formatting exports answer kBlank and the filter answers 1.
    EXPECT_EQ(static_cast<HRESULT>(0x80040007), addText(L"%s %d %d", L"x", 1, 2));
    EXPECT_EQ(static_cast<HRESULT>(0x80040007), addFile(L"C:\\a.txt", 1, 2));
    EXPECT_EQ(1, filter(nullptr));
  }
  shutdown();
  FreeLibrary(dll);
}

}  // namespace
