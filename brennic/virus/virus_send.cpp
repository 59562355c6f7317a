#include "virus/virus_send.h"

#include <cwchar>

#include "core/lock_limits.h"
#include "platform/lock_guard.h"
#include "platform/unique_handle.h"
#include "send/taken_file.h"
#include "send/upload_frame.h"
#include "virus/virus_counts.h"
#include "virus/virus_list_file.h"
#include "virus/virus_store.h"

namespace {

const wchar_t kReportType[] = L"VirusInfo";
const DWORD kTakeStoreMs = 200;  // a program holds its store only while it reads or adds

// Rows of the same virus from different stores become one row; the rows read from
// this program's own store stay where they are, so the table still knows which part
// the store file stands for. When memory is short the table keeps its rows unmerged,
// so no count is lost.
void MergeTableRows(CVirusList& list) {
  const LoadedStore& loaded = list.loadedStore;
  size_t keep = loaded.inTable ? loaded.first + loaded.nums.size() : 0;
  VirusTable merged;
  if (!merged.Reserve(list.entries.size())) return;
  for (size_t i = 0; i < list.entries.size(); ++i) {
    if (i < keep) {
      merged.Append(list.entries[i]);
    } else {
      MergeEntry(merged, list.entries[i]);
    }
  }
  list.entries.Swap(merged);
}

}  // namespace

// Without the upload module or a report object the list is not written: the counts
// stay in the table and reach the store file at unload. The table's lock is held from
// the list's writing to its deletion: another flush (virustime on a host thread, a
// flush request on the worker) would otherwise take the list being sent for an unsent
// one, add its counts in and send them again, or write new counts into it just before
// it is deleted. The module is loaded before the lock is taken, so that the lock is
// never held while waiting for the loader's.
int UploadVirusList(CVirusList& list) {
  if (list.uploadSwitch == 0) {
    WriteVirusList(list);
    return 1;
  }
  WithUploadReport([&](IUploadReport* report) {
    MutexLock lock(list.queueMutex, kPassLockMs);
    report->SetReportType(kReportType);
    if (!lock.held() || WriteVirusList(list) != 0) {
      report->Release();  // nothing to send; the object is not left to leak
      return;
    }
    report->AttachFile(list.listPath.c_str());
    // Once Send has begun, the list may be in the module's hands before Send returns;
    // cut there, it would stay as unsent and go again with the next flush. The
    // unload gives a Send a little longer to finish (virus_store.cpp settles a cut).
    BackgroundQueue::UncutStretch uncut(list.queue);
    report->Send(1);
    InterlockedExchange(&list.listSent, 1);
    report->Release();
    DeleteFileW(list.listPath.c_str());
    InterlockedExchange(&list.listSent, 0);
  });
  return 1;
}

int DealWithVirusList(CVirusList& list, uint32_t arg) {
  list.uploadSwitch = static_cast<LONG>(arg);
  list.queue.RequestFlush();
  return 1;
}

int SendStoredVirusStores(CVirusList& list, const std::wstring& storeFolder) {
  MutexLock lock(list.queueMutex, kStoreLockMs);
  if (!lock.held()) return 1;
  // Detections taken in so far are counted too; the worker's passes wait for the
  // lock this command holds to the end.
  list.queue.RunPass(0);

  WIN32_FIND_DATAW found;
  FindFiles find((storeFolder + L"*.data").c_str(), &found);
  if (find) {
    do {
      std::wstring path = storeFolder + found.cFileName;
      // This program's own store is already in the table since the load step (or
      // stays on disk when the load could not take it): the flush or the unload
      // deals with it by the rules of virus_store.h.
      if (_wcsicmp(path.c_str(), list.storePath.c_str()) == 0) continue;
      // Taken away from its program first, so that what is read is exactly what is
      // deleted: while it is taken no program can open it to add counts, and it goes
      // by this handle. A store its program has open (reading it at load, adding to
      // it at unload) stays for a later command, as does one the table could not
      // take whole. Deleting by name after reading would fail while the program holds
      // the file, and its counts would be sent and kept both.
      TakenFile taken(path, kTakeStoreMs);
      if (taken.outcome() != TakenFile::kTaken) continue;
      if (LoadVirusStore(list, path, 0) == kStoreDone) taken.Remove();
    } while (find.Next(&found));
    MergeTableRows(list);
  }

  list.uploadSwitch = 1;
  int result = UploadVirusList(list);
  list.uploadSwitch = 0;
  return result;
}
