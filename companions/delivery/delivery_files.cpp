/*
 * Wraps Win32 file calls for delivery: whole-file reads that share access with writers and
 * deleters, writes that go through a .new file renamed into place, appends, folder listing,
 * recursive size and removal, and FILETIME arithmetic. ListFolder feeds both RemoveFolderTree and
 * FolderSize, which recurse into subfolders through it. Failures come back as false or as empty
 * results rather than being raised.
 */
#include "delivery_files.h"

#include "platform/unique_handle.h"

namespace delivery {

bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  // Files of 2 GB or more are refused, so the size fits the DWORD count that ReadFile takes.
  bool ok = GetFileSizeEx(file.get(), &size) && size.QuadPart < 0x7FFFFFFF;
  if (ok) {
    bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // A zero-byte file succeeds without any ReadFile call; otherwise the read must fill the whole
    // buffer, and a short read counts as failure.
    ok = bytes->empty() || (ReadFile(file.get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) &&
                            read == bytes->size());
  }
  return ok;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  std::wstring temporary = path + L".new";
  UniqueFileHandle file(
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  bool ok = bytes.empty() || (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                              written == bytes.size());
  // The flush runs whatever the write did, so the data is on disk before the rename makes it
  // visible.
  ok = FlushFileBuffers(file.get()) && ok;
  file.reset();  // closed before it is renamed
  ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  // On any failure the .new file is removed, and the file already under path is left as it was.
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

bool AppendToFile(const std::wstring& path, const std::string& bytes) {
  UniqueFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool FileSizeOf(const std::wstring& path, unsigned long long* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  *size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

void CreateFolderChain(const std::wstring& path) {
  // The search starts at index 3, so the drive root in a path like C:\a\b is not created; each
  // prefix up to a backslash is made in turn, and failures for folders that already exist are
  // ignored.
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

std::vector<FolderItem> ListFolder(const std::wstring& folder, const wchar_t* pattern) {
  std::vector<FolderItem> items;
  WIN32_FIND_DATAW data;
  FindFiles find((folder + L"\\" + pattern).c_str(), &data);
  if (!find) return items;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderItem item;
    item.name = name;
    item.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    item.written = data.ftLastWriteTime;
    items.push_back(item);
  } while (find.Next(&data));
  return items;
}

bool RemoveFolderTree(const std::wstring& path) {
  for (const FolderItem& item : ListFolder(path)) {
    std::wstring child = path + L"\\" + item.name;
    if (item.folder) RemoveFolderTree(child);
    else DeleteFileW(child.c_str());
  }
  // A folder that is already gone also counts as removed.
  return RemoveDirectoryW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

unsigned long long FolderSize(const std::wstring& path) {
  unsigned long long total = 0;
  for (const FolderItem& item : ListFolder(path))
    total += item.folder ? FolderSize(path + L"\\" + item.name) : item.size;
  return total;
}

unsigned long long FileTimeValue(const FILETIME& time) {
  // Counts 100-nanosecond ticks, the FILETIME unit, which is why kTicksPerSecond is ten million.
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

unsigned long long NowValue() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FileTimeValue(now);
}

std::wstring BaseName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring SafeFileName(const std::wstring& name) {
  std::wstring safe = name;
  // Each other character becomes one underscore, so the length stays the same; for example "a b:c"
  // becomes "a_b_c".
  for (wchar_t& c : safe) {
    bool plain = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
                 c == L'-' || c == L'.';
    if (!plain) c = L'_';
  }
  return safe;
}

}  // namespace delivery
