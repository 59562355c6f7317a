#include "errorlist/error_list.h"

#include "core/client_identifier.h"
#include "core/file_write.h"
#include "core/storage.h"
#include "errorlist/list_format.h"
#include "platform/format_text.h"
#include "platform/unique_handle.h"

namespace {

CErrorList processErrorList;

const DWORD kUnloadLimitMs = 1000;  // five waits of 200 ms

}  // namespace

CErrorList& ErrorList() { return processErrorList; }

// Whatever is still queued here is freed with the queue: the unload step was the
// last chance to write it, and it said on the debugger output what it could not.
CErrorList::~CErrorList() {
  queue.Close();
  if (queueMutex != nullptr) CloseHandle(queueMutex);
  queueMutex = nullptr;
}

void AttachErrorList(CErrorList& list) {
  std::wstring folder = ErrorListFolder();
  EnsureLastFolderLevel(folder);
  std::wstring path = folder + ExecutableTail() + L".xml";

  // Write sharing only: two processes of one executable append to the same file,
  // while readers and senders stay out until the writer has closed it.
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) {
    list.listPath = path;
    if (GetFileSize(file.get(), nullptr) == 0) {
      WriteFileText(file.get(), ErrorListOpening(GetClientIdentifier()));
      WriteFileText(file.get(), kErrorListClosing);
    }
  }

  list.queueMutex = CreateMutexW(nullptr, FALSE, nullptr);
  list.queue.Open(list.queueMutex);
}

void DetachErrorList(CErrorList& list, Unload how) {
  size_t unwritten = list.queue.StopAndDrain(kUnloadLimitMs, how);
  if (unwritten == 0) return;
  OutputDebugStringW(FormatWide(L"Brennic: %u error events could not be written to \"%s\" at unload\n",
                                static_cast<unsigned>(unwritten), list.listPath.c_str())
                         .c_str());
}
