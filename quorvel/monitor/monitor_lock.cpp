#include "monitor/monitor.h"

namespace {
constexpr DWORD kLockPollMs = 20;
}

// While the lock is held elsewhere the thread keeps answering its stop event and
// serving a report request that holds the lock and waits for the client (RunClient
// ends the process). Returns true holding the lock; false when the thread is to
// stop, in which case the caller gives up its work (its handle is still signalled
// for the next thread).
bool Monitor::EnterLock() {
  HANDLE waits[2] = {waitHandles_[kSlotMonitorStop], waitHandles_[kSlotRunClient]};
  while (!TryEnterCriticalSection(reporterLock_)) {
    DWORD woken = WaitForMultipleObjects(2, waits, FALSE, kLockPollMs);
    if (woken == WAIT_OBJECT_0) return false;
    if (woken == WAIT_OBJECT_0 + 1) host_.RunClient();
  }
  return true;
}
