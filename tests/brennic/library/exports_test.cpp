// Brennic.dll exports its five entry points under their plain names, the way the
// product's programs and rundll32 look them up.
#include <windows.h>
#include <gtest/gtest.h>

#include "brennic.h"
#include "test_support.h"
#include "version_resource.h"

namespace {

TEST(BrennicExports, FivePlainStdcallNames) {
  HMODULE brennic = LoadLibraryW(testing_support::BuiltFile(L"Brennic.dll").c_str());
  ASSERT_NE(nullptr, brennic);
  for (const char* name : {"VrelQuorvel", "VrelReportVirusInfo", "VrelReportVirusInfoWithMD5", "DealWithList",
                           "Run32Send"})
    EXPECT_NE(nullptr, GetProcAddress(brennic, name)) << name;
  for (const char* decorated : {"VrelQuorvel@16", "_VrelQuorvel@16", "Run32Send@16", "_DealWithList@8"})
    EXPECT_EQ(nullptr, GetProcAddress(brennic, decorated)) << decorated;
  // Nothing to do for an unknown command; the result is 1 all the same.
  auto run32Send = reinterpret_cast<Run32SendFunction>(reinterpret_cast<void (*)()>(GetProcAddress(brennic, "Run32Send")));
  char command[] = "VrelQuorvel reportid describle";
  EXPECT_EQ(1, run32Send(nullptr, nullptr, command, SW_SHOW));
  EXPECT_EQ(1, run32Send(nullptr, nullptr, nullptr, SW_SHOW));
  FreeLibrary(brennic);
}

// Through the import library, as a program linked against the DLL calls them.
TEST(BrennicExports, LinkedCallersReachThePlainNames) {
  EXPECT_EQ(1, DealWithList(0, 0));
  char command[] = "nothing";
  EXPECT_EQ(1, Run32Send(nullptr, nullptr, command, SW_SHOW));
}

TEST(BrennicExports, VersionResourceCarriesTheHeadersVersion) {
  testing_support::VersionResource version =
      testing_support::ReadVersionResource(testing_support::BuiltFile(L"Brennic.dll"));
  ASSERT_TRUE(version.found);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), version.fileType);
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(BRENNIC_VERSION_MINOR, BRENNIC_VERSION_MAJOR)), version.fileVersionMS);
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, BRENNIC_VERSION_PATCH)), version.fileVersionLS);
  const std::string text = BRENNIC_VERSION_STRING;
  EXPECT_EQ(std::wstring(text.begin(), text.end()), version.fileVersion);
  EXPECT_EQ(version.fileVersion, version.productVersion);
  EXPECT_EQ(L"Brennic", version.productName);
  EXPECT_EQ(L"Brennic.dll", version.originalFilename);
}

}  // namespace
