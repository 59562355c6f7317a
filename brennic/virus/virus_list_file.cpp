#include "virus/virus_list_file.h"

#include <string>

#include "core/client_identifier.h"
#include "core/file_write.h"
#include "core/lock_limits.h"
#include "platform/format_text.h"
#include "platform/lock_guard.h"
#include "platform/text_encoding.h"
#include "platform/unique_handle.h"
#include "virus/list_line.h"
#include "virus/virus_counts.h"
#include "virus/virus_store.h"

namespace {

// Longer lines are none that this library wrote: they are skipped unread.
constexpr size_t kLineLimit = 4096;

enum class Unsent { kAdded, kUnreadable, kNoMemory };

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool TakeLine(std::string& line, VirusTable& rows) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  VirusEntry entry;
  return !ParseListEntryLine(line, entry) || MergeEntry(rows, entry);
}

// Adds the entries of the list file at path (if there is one) into rows.
Unsent ReadUnsentList(const std::wstring& path, VirusTable& rows) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Missing(GetLastError()) ? Unsent::kAdded : Unsent::kUnreadable;
  char buffer[4096];
  std::string line;
  bool skipping = false;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr)) return Unsent::kUnreadable;
    if (read == 0) break;
    for (DWORD i = 0; i < read; ++i) {
      if (buffer[i] == '\n') {
        if (!skipping && !TakeLine(line, rows)) return Unsent::kNoMemory;
        line.clear();
        skipping = false;
      } else if (!skipping) {
        skipping = line.size() >= kLineLimit;
        if (skipping) {
          line.clear();
        } else {
          line += buffer[i];
        }
      }
    }
  }
  return skipping || TakeLine(line, rows) ? Unsent::kAdded : Unsent::kNoMemory;
}

bool WriteLine(HANDLE file, const std::wstring& line) {
  std::string text = ToAnsi(line);
  return WriteAllBytes(file, text.data(), text.size());
}

bool WriteListFile(const std::wstring& path, const VirusTable& rows) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  if (!WriteLine(file.get(), FormatWide(L"<virlist cid=\"%s\">\r\n", GetClientIdentifier().c_str()))) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!WriteLine(file.get(), ListEntryLine(rows[i]))) return false;
  }
  return WriteLine(file.get(), L"</virlist>\r\n");
}

}  // namespace

int WriteVirusList(CVirusList& list) {
  MutexLock lock(list.queueMutex, kPassLockMs);
  if (!lock.held()) return 1;
  VirusTable rows;
  if (ReadUnsentList(list.listPath, rows) != Unsent::kAdded) return 1;
  bool storeHeld = HoldsLoadedStore(list);
  // Without an unsent list the table is written as it is: no copy, no memory needed.
  const VirusTable* source = &list.entries;
  if (!rows.empty()) {
    if (!MergeEntries(rows, list.entries)) return 1;
    source = &rows;
  }
  if (source->empty()) return 1;

  std::wstring fresh = list.listPath + L".new";
  bool written = WriteListFile(fresh, *source);
  if (!written) {
    DeleteFileW(fresh.c_str());
    return 1;
  }
  // The store goes before the list takes its counts: should the list then fail to
  // take its place, the table is their only copy and the unload writes them back.
  InterlockedExchange(&list.listMoving, 1);
  if (storeHeld) {
    if (!DeleteFileW(list.storePath.c_str()) && !Missing(GetLastError())) {
      InterlockedExchange(&list.listMoving, 0);
      DeleteFileW(fresh.c_str());
      return 1;
    }
    ForgetLoadedStore(list);
  }
  if (!MoveFileExW(fresh.c_str(), list.listPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    InterlockedExchange(&list.listMoving, 0);
    DeleteFileW(fresh.c_str());
    return 1;
  }
  list.entries.Free();
  InterlockedExchange(&list.listMoving, 0);
  return 0;
}
