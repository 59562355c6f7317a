// HvReport.exe: the product's packing program.
//
//   HvReport.exe -MakeZip "archive" [-From "folder"] [-Keep]
//
// Packs every file below the folder (by default the report staging folder, the
// common application-data folder + "\VrelReport\holvane") into a zip archive at the
// given path, replacing an older archive. The packed files are then removed from the
// folder, since they now travel in the archive and the next errortime run stages
// files of the same names again; -Keep leaves them. The archive is written under a
// temporary name and renamed when complete, so a reader never sees half of one.
// Exit codes: 0 packed, 2 bad command line, 3 archive not written.
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

#include "zip_writer.h"

#include "command_line.h"
#include "platform/text_encoding.h"
#include "platform/unique_handle.h"

namespace {

const char kUsage[] =
    "HvReport -MakeZip ARCHIVE [-From FOLDER] [-Keep]\n"
    "Packs every file below FOLDER (by default %ProgramData%\\VrelReport\\holvane, the\n"
    "report staging folder) into the zip archive ARCHIVE, replacing an older one, then\n"
    "REMOVES the packed files from FOLDER (they travel in the archive now); -Keep\n"
    "leaves them. The archive is written as ARCHIVE.part beside it and renamed when\n"
    "complete. Switches are case-insensitive.\n"
    "\n"
    "Exit codes: 0 packed, 2 bad command line, 3 archive not written.\n";

constexpr int kBadCommandLine = 2;
constexpr int kNotWritten = 3;

// A windowless program has no console of its own: what it says goes to the handles
// its starter gave it, if any.
void Say(DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int Refuse(const std::wstring& why) {
  Say(STD_ERROR_HANDLE, "HvReport: " + ToUtf8(why) + " (--help lists the switches)\n");
  return kBadCommandLine;
}

std::wstring StagingFolder() {
  wchar_t common[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE)) return {};
  return std::wstring(common) + L"\\VrelReport\\holvane";
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* data, FILETIME* modified) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD size = GetFileSize(file.get(), nullptr);
  data->assign(size, 0);
  DWORD read = 0;
  bool ok = size == 0 || (ReadFile(file.get(), data->data(), size, &read, nullptr) && read == size);
  GetFileTime(file.get(), nullptr, nullptr, modified);
  return ok;
}

// Collects the files below folder; names relative to the packed root, "/" between levels.
void Collect(const std::wstring& root, const std::wstring& relative, const std::wstring& skip,
             std::vector<ZipEntry>* entries, std::vector<std::wstring>* packed) {
  std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
  WIN32_FIND_DATAW data;
  FindFiles find((folder + L"\\*").c_str(), &data);
  if (!find) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring inner = relative.empty() ? name : relative + L"\\" + name;
    std::wstring full = root + L"\\" + inner;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Collect(root, inner, skip, entries, packed);
      continue;
    }
    if (lstrcmpiW(full.c_str(), skip.c_str()) == 0) continue;
    ZipEntry entry;
    if (!ReadWholeFile(full, &entry.data, &entry.modified)) continue;
    entry.name = ToUtf8(inner);
    for (char& c : entry.name)
      if (c == '\\') c = '/';
    entries->push_back(entry);
    packed->push_back(full);
  } while (find.Next(&data));
}

// 0 when the archive is in place, else the system error that stopped it.
DWORD WriteArchive(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::wstring partial = path + L".part";
  UniqueFileHandle file(
      CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  DWORD written = 0;
  BOOL ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  DWORD error = ok ? (written == bytes.size() ? 0 : ERROR_DISK_FULL) : GetLastError();
  file.reset();  // closed before it is deleted or renamed
  if (error != 0) {
    DeleteFileW(partial.c_str());
    return error;
  }
  return MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH] = {};
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::wstring(full) : path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring archive;
  std::wstring folder;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring option = argv[i];
    if (IsHelp(option)) {
      Say(STD_OUTPUT_HANDLE, kUsage);
      return 0;
    } else if (lstrcmpiW(option.c_str(), L"-MakeZip") == 0) {
      if (i + 1 >= argc) return Refuse(L"-MakeZip needs the archive's path");
      archive = argv[++i];
    } else if (lstrcmpiW(option.c_str(), L"-From") == 0) {
      if (i + 1 >= argc) return Refuse(L"-From needs a folder");
      folder = argv[++i];
    } else if (lstrcmpiW(option.c_str(), L"-Keep") == 0) {
      keep = true;
    } else {
      return Refuse(L"unknown switch " + option);
    }
  }
  if (archive.empty()) return Refuse(L"nothing to do without -MakeZip ARCHIVE");
  if (folder.empty()) folder = StagingFolder();
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  archive = FullPath(archive);

  std::vector<ZipEntry> entries;
  std::vector<std::wstring> packed;
  if (!folder.empty()) Collect(folder, L"", archive, &entries, &packed);
  if (DWORD error = WriteArchive(archive, BuildZip(entries))) {
    Say(STD_ERROR_HANDLE, "HvReport: archive " + ToUtf8(archive) + " not written (" + ToUtf8(SystemError(error)) + ")\n");
    return kNotWritten;
  }
  std::wstring said = L"HvReport: packed " + std::to_wstring(packed.size()) + L" files from " + folder + L" into " +
                      archive;
  if (keep) {
    said += L"; -Keep: left them in the folder";
  } else {
    size_t removed = 0;
    for (const std::wstring& file : packed) removed += DeleteFileW(file.c_str()) ? 1 : 0;
    said += L" and removed " + std::to_wstring(removed) + L" of them from the folder";
  }
  Say(STD_OUTPUT_HANDLE, ToUtf8(said) + "\n");
  return 0;
}
