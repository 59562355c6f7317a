#pragma once
// A DLL's version resource as the system reads it: the fixed part and the
// strings of its first language.
#include <windows.h>

#include <string>

namespace testing_support {

struct VersionResource {
  bool found = false;
  DWORD fileType = 0;
  DWORD fileVersionMS = 0, fileVersionLS = 0;
  DWORD productVersionMS = 0, productVersionLS = 0;
  std::wstring fileVersion, productVersion, productName, originalFilename;
};

VersionResource ReadVersionResource(const std::wstring& path);

}  // namespace testing_support
