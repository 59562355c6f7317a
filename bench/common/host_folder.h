#pragma once
// A folder laid out for a benchmark that initializes Quorvel: the configuration
// (written by the caller) and a stand-in user-interface program, and the report
// folder the library needs.
#include <windows.h>
#include <shlobj.h>

#include <string>

inline void WriteBenchFile(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// "%TEMP%\<prefix><pid>" with the running program copied in as QuorvelClient.exe.
inline std::wstring PrepareBenchFolder(const wchar_t* prefix) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + prefix + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  CopyFileW(self, (folder + L"\\QuorvelClient.exe").c_str(), FALSE);
  // The product's installer makes the report folder's parent; a fresh system lacks it.
  wchar_t local[MAX_PATH] = L"";
  SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, FALSE);
  CreateDirectoryW((std::wstring(local) + L"\\Marlune").c_str(), nullptr);
  CreateDirectoryW((std::wstring(local) + L"\\Marlune\\Quorvel").c_str(), nullptr);
  return folder;
}

inline void RemoveBenchFolder(const std::wstring& folder) {
  DeleteFileW((folder + L"\\QuorvelConfig.xml").c_str());
  DeleteFileW((folder + L"\\QuorvelClient.exe").c_str());
  RemoveDirectoryW(folder.c_str());
}
