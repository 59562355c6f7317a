#pragma once
// The file work of delivery: whole files, folders and their sizes, UTF-8 text.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/text_encoding.h"

namespace delivery {

using ::FromUtf8;
using ::ToUtf8;

bool ReadWholeFile(const std::wstring& path, std::string* bytes);
// Written under a temporary name and renamed: a reader never sees half a file.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
bool AppendToFile(const std::wstring& path, const std::string& bytes);

// Size in bytes; false when the file cannot be seen.
bool FileSizeOf(const std::wstring& path, unsigned long long* size);

void CreateFolderChain(const std::wstring& path);
// The folder and all it holds; true when nothing of it is left.
bool RemoveFolderTree(const std::wstring& path);
unsigned long long FolderSize(const std::wstring& path);

struct FolderItem {
  std::wstring name;
  bool folder = false;
  unsigned long long size = 0;
  FILETIME written = {};
};
// The items of a folder matching pattern ("*", "MarluneApp*"), "." and ".." left out.
std::vector<FolderItem> ListFolder(const std::wstring& folder, const wchar_t* pattern = L"*");

unsigned long long FileTimeValue(const FILETIME& time);
unsigned long long NowValue();  // the current UTC time in FILETIME units
constexpr unsigned long long kTicksPerSecond = 10000000ULL;

// The last path element.
std::wstring BaseName(const std::wstring& path);
// Characters outside A-Z a-z 0-9 . _ - become _.
std::wstring SafeFileName(const std::wstring& name);

}  // namespace delivery
