#include "virus/virus_lifecycle.h"

#include "core/storage.h"
#include "platform/format_text.h"
#include "virus/virus_store.h"

namespace {

const DWORD kUnloadLimitMs = 1000;  // five waits of 200 ms

}  // namespace

void AttachVirusList(CVirusList& list, const std::wstring& virusFolder, const std::wstring& exeTail) {
  EnsureLastFolderLevel(virusFolder);
  list.storePath = virusFolder + exeTail + L".data";
  list.queueMutex = CreateMutexW(nullptr, FALSE, nullptr);
  LoadVirusStore(list, L"", 1);
  list.listPath = virusFolder + exeTail + L".xml";
  list.queue.Open(list.queueMutex);
}

// The worker is stopped and the queue counted before the save, so that every
// detection taken before the unload reaches the store file.
void DetachVirusList(CVirusList& list, Unload how) {
  size_t uncounted = list.queue.StopAndDrain(kUnloadLimitMs, how);
  SaveVirusStore(list);
  if (uncounted == 0) return;
  OutputDebugStringW(FormatWide(L"Brennic: %u virus detections could not be counted into \"%s\" at unload\n",
                                static_cast<unsigned>(uncounted), list.storePath.c_str())
                         .c_str());
}
