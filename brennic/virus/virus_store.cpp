#include "virus/virus_store.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "core/file_write.h"
#include "core/lock_limits.h"
#include "platform/lock_guard.h"
#include "platform/unique_handle.h"

namespace {

constexpr size_t kReadBatch = 32;  // records per ReadFile
constexpr DWORD kStoreBusyMs = 1000;  // how long a store may be held by another process

bool IsOwnStore(const CVirusList& list, const std::wstring& path) {
  return path.empty() || _wcsicmp(path.c_str(), list.storePath.c_str()) == 0;
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// All `records` records, or false when the file ends or fails before that.
bool ReadRecords(HANDLE file, size_t records, RecordArray<VirusEntry>& into) {
  VirusEntry batch[kReadBatch];
  while (records > 0) {
    size_t take = records < kReadBatch ? records : kReadBatch;
    DWORD wanted = static_cast<DWORD>(take * sizeof(VirusEntry));
    DWORD read = 0;
    if (!ReadFile(file, batch, wanted, &read, nullptr) || read != wanted) return false;
    for (size_t i = 0; i < take; ++i) into.Append(batch[i]);  // room was reserved
    records -= take;
  }
  return true;
}

bool WriteRows(HANDLE file, const VirusTable& table) {
  return table.empty() || WriteAllBytes(file, table.data(), table.size() * sizeof(VirusEntry));
}

enum class Replaced { kDone, kBusy, kFailed };

bool Busy(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// Through a new file that replaces the old one only when complete: a failed write
// leaves the old store as it was. `guard` (closed here, before the move) kept the old
// store from being taken away while the new one was written. kBusy: someone opened
// the store in the moment between; the caller decides again.
Replaced ReplaceStore(const CVirusList& list, UniqueFileHandle& guard) {
  std::wstring fresh = list.storePath + L".new";
  bool written = false;
  {
    UniqueFileHandle file(CreateFileW(fresh.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) written = WriteRows(file.get(), list.entries);
  }  // closed before it is moved or deleted
  guard.reset();
  if (written && MoveFileExW(fresh.c_str(), list.storePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Replaced::kDone;
  DWORD error = GetLastError();
  DeleteFileW(fresh.c_str());
  return written && Busy(error) ? Replaced::kBusy : Replaced::kFailed;
}

// Opened for deletion, sharing everything: while it is open, virustime (which opens a
// store for reading and deletion, sharing reading only) cannot take the file, and
// this process's own reads and identity checks still can. Empty when
// the file is missing or held; GetLastError tells which.
UniqueFileHandle GuardStore(const std::wstring& path) {
  return UniqueFileHandle(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// virustime of another process may hold the store for a moment while it takes it:
// the counts wait for it rather than being left unwritten.
HANDLE OpenStoreForAdding(const std::wstring& path) {
  DWORD started = GetTickCount();
  for (;;) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
        GetTickCount() - started >= kStoreBusyMs)
      return file;
    Sleep(20);
  }
}

// After the file's whole records (a torn last record is cut off, so the new ones
// start on a record boundary); a failed write is cut off again.
bool AppendToStore(const CVirusList& list) {
  UniqueFileHandle file(OpenStoreForAdding(list.storePath));
  if (!file) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return false;
  LARGE_INTEGER end;
  end.QuadPart = size.QuadPart - size.QuadPart % static_cast<LONGLONG>(sizeof(VirusEntry));
  if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) return false;
  if (WriteRows(file.get(), list.entries)) return true;
  if (SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN)) SetEndOfFile(file.get());
  return false;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A flush whose thread was ended inside it (at process exit, or by the unload's
// bounded wait) left its marks. The mutex is held here, so that flush no longer runs.
//  - Its new list never took its place: the table still holds every count, and once
//    the flush has deleted the store the table is their only copy.
//  - Its new list took its place, the table was not yet emptied: the list has them.
//  - Its Send was cut: the list stays, unsent, for the next flush. The module may
//    already have queued it (its counts then arrive twice), or may not: whether it
//    did cannot be told from here, and a count sent twice can be seen where a lost
//    one cannot. The unload gives a Send time to finish first (virus_send.cpp).
//  - Its list was sent but not yet deleted: it goes now, so it is not sent again.
void SettleCutFlush(CVirusList& list) {
  if (list.listMoving) {
    std::wstring fresh = list.listPath + L".new";
    if (Exists(fresh)) {
      if (list.loadedStore.inTable && !Exists(list.storePath)) ForgetLoadedStore(list);
      DeleteFileW(fresh.c_str());
    } else {
      // The mark is set only once the new list is complete, and the list goes only by
      // its move: the list in place holds every count of the table.
      list.entries.Free();
      ForgetLoadedStore(list);
    }
    InterlockedExchange(&list.listMoving, 0);
  }
  if (list.listSent) {
    DeleteFileW(list.listPath.c_str());
    InterlockedExchange(&list.listSent, 0);
  }
}

}  // namespace

bool HoldsLoadedStore(CVirusList& list) {
  LoadedStore& loaded = list.loadedStore;
  if (!loaded.inTable) return false;
  if (StillTheSameFile(list.storePath.c_str(), loaded.identity)) return true;
  // Rows that come to nothing are left out, where memory allows.
  size_t end = loaded.first + loaded.nums.size();
  VirusTable kept;
  bool rebuild = kept.Reserve(list.entries.size());
  for (size_t i = 0; i < list.entries.size(); ++i) {
    int32_t num = list.entries[i].num;
    bool loadedRow = i >= loaded.first && i < end;
    if (loadedRow) {
      int64_t rest = static_cast<int64_t>(num) - loaded.nums[i - loaded.first];
      num = rest > INT32_MAX ? INT32_MAX : rest < INT32_MIN ? INT32_MIN : static_cast<int32_t>(rest);
      list.entries.SetNum(i, num);
    }
    if (rebuild && !(loadedRow && num == 0)) kept.Append(list.entries[i]);
  }
  if (rebuild) list.entries.Swap(kept);
  ForgetLoadedStore(list);
  return false;
}

void ForgetLoadedStore(CVirusList& list) {
  list.loadedStore.inTable = false;
  list.loadedStore.first = 0;
  list.loadedStore.nums.Free();
}

StoreResult LoadVirusStore(CVirusList& list, const std::wstring& path, int reset) {
  MutexLock lock(list.queueMutex, kStoreLockMs);
  if (!lock.held()) return kStoreNoLock;
  bool own = IsOwnStore(list, path);
  const std::wstring& name = path.empty() ? list.storePath : path;
  // Sharing deletion too: virustime takes a store away (for reading and deletion) before
  // it reads it through here.
  UniqueFileHandle store(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!store) return Missing(GetLastError()) ? kStoreDone : kStoreNotRead;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(store.get(), &size)) return kStoreNotRead;
  if (size.QuadPart >= 0x7FFFFFFF) return kStoreNoMemory;
  size_t records = static_cast<size_t>(size.QuadPart) / sizeof(VirusEntry);
  if (records == 0) return kStoreDone;

  // Everything is read and all room is had before the table changes: a store is taken
  // whole or not at all, so a caller that deletes loaded stores never deletes a
  // half-read one.
  StoreIdentity identity;
  if (own && !IdentityOf(store.get(), identity)) return kStoreNotRead;
  RecordArray<VirusEntry> read;
  if (!read.Reserve(records)) return kStoreNoMemory;
  if (!ReadRecords(store.get(), records, read)) return kStoreNotRead;
  size_t first = reset ? 0 : list.entries.size();
  RecordArray<int32_t> nums;
  if (own && !nums.Reserve(records)) return kStoreNoMemory;
  if (!list.entries.Reserve(first + records)) return kStoreNoMemory;

  if (reset) {
    list.entries.Clear();
    ForgetLoadedStore(list);
  }
  for (size_t i = 0; i < records; ++i) {
    list.entries.Append(read[i]);
    if (own) nums.Append(read[i].num);
  }
  if (own) {
    LoadedStore& loaded = list.loadedStore;
    loaded.inTable = true;
    loaded.first = first;
    loaded.nums.Swap(nums);
    loaded.identity = identity;
  }
  return kStoreDone;
}

StoreResult SaveVirusStore(CVirusList& list) {
  MutexLock lock(list.queueMutex, kStoreLockMs);
  if (!lock.held()) return kStoreNoLock;
  SettleCutFlush(list);
  // virustime of another process may be taking the store right now: it then sends
  // the rows this table read from it, so the decision to replace is made, and the new
  // file written, while the store cannot be taken; a store held at that moment is
  // waited for (up to a second) and the decision made again.
  DWORD started = GetTickCount();
  for (;;) {
    UniqueFileHandle guard = GuardStore(list.storePath);
    bool retry = GetTickCount() - started < kStoreBusyMs;
    if (!guard && Busy(GetLastError()) && retry) {
      Sleep(20);
      continue;
    }
    bool replace = HoldsLoadedStore(list);
    if (list.entries.empty() || !replace) {
      guard.reset();
      if (list.entries.empty()) return kStoreDone;
      if (!AppendToStore(list)) return kStoreNotWritten;
      break;
    }
    Replaced replaced = ReplaceStore(list, guard);
    if (replaced == Replaced::kDone) break;
    if (replaced == Replaced::kFailed || !retry) return kStoreNotWritten;
    Sleep(20);
  }
  list.entries.Free();
  ForgetLoadedStore(list);
  return kStoreDone;
}
