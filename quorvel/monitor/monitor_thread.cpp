// The monitor thread and the wait slots it waits on.
#include "monitor/monitor.h"

#include <utility>

#include "platform/debug_output.h"
#include "platform/format_text.h"
#include "platform/start_program.h"

namespace {
constexpr DWORD kMonitorStackSize = 0x20000;
constexpr DWORD kQuietStretchMs = 10000;

// Process-wide like the reporter itself.
volatile LONG monitorThreadId = 0;

// Called by the monitor thread when it starts and when it ends.
void MarkMonitorThread(bool running) {
  const LONG self = static_cast<LONG>(GetCurrentThreadId());
  if (running) {
    InterlockedExchange(&monitorThreadId, self);
  } else {
    InterlockedCompareExchange(&monitorThreadId, 0, self);
  }
}

bool IsLimitedMode(DWORD initFlag) { return (initFlag & 0xFF) != 0; }

HANDLE NewUnnamedEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
}  // namespace

bool IsMonitorThread() { return static_cast<DWORD>(monitorThreadId) == GetCurrentThreadId(); }

Monitor::Monitor(MonitorHost& host, CRITICAL_SECTION* reporterLock)
    : host_(host),
      reporterLock_(reporterLock),
      stopEvent_(NewUnnamedEvent()),
      runClientEvent_(NewUnnamedEvent()),
      parentPlaceholderEvent_(NewUnnamedEvent()),
      deadlockPlaceholderEvent_(NewUnnamedEvent()) {
  waitHandles_[kSlotMonitorStop] = stopEvent_.get();
  waitHandles_[kSlotRunClient] = runClientEvent_.get();
  waitHandles_[kSlotParent] = parentPlaceholderEvent_.get();
  waitHandles_[kSlotDeadlock] = deadlockPlaceholderEvent_.get();
}

// The thread is stopped before (Close, or the reporter's destructor); the owners
// close what is left.
Monitor::~Monitor() = default;

void Monitor::Reset() {
  for (int slot = 0; slot < kMaxWatchedProcesses; ++slot) SetWatched(slot, UniqueHandle());
  watchedCount_ = 0;
  deadlockEvent_.reset();
  parentProcess_.reset();
  waitHandles_[kSlotParent] = parentPlaceholderEvent_.get();
  waitHandles_[kSlotDeadlock] = deadlockPlaceholderEvent_.get();
}

void Monitor::SetWatched(int slot, UniqueHandle process) {
  watched_[slot] = std::move(process);
  waitHandles_[kSlotFirstWatched + slot] = watched_[slot].get();
}

HRESULT Monitor::CreateDeadlockEvent(DWORD initFlag, const ReportFile* view) {
  if (!IsLimitedMode(initFlag)) return S_OK;
  wchar_t name[64];
  DWORD processId = view != nullptr ? view->processId : GetCurrentProcessId();
  FormatText(name, 64, L"Deadlock%lu.qvrp", processId);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
  if (event == nullptr) return FailureFromLastError();
  deadlockEvent_.reset(event);
  waitHandles_[kSlotDeadlock] = event;
  return S_OK;
}

HRESULT Monitor::WatchParentProcess(DWORD initFlag, const ReportFile* view) {
  if (IsLimitedMode(initFlag)) return S_OK;
  DWORD parentId = view != nullptr ? view->parentProcessId : 0;
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parentId);
  if (parent == nullptr) return FailureFromLastError();
  parentProcess_.reset(parent);
  waitHandles_[kSlotParent] = parent;
  return S_OK;
}

HRESULT Monitor::Start() {
  ResetEvent(stopEvent_.get());
  ResetEvent(runClientEvent_.get());
  HANDLE thread = CreateThread(nullptr, kMonitorStackSize, ThreadProc, this, 0, nullptr);
  if (thread == nullptr) return FailureFromLastError();
  thread_.reset(thread);
  return S_OK;
}

void Monitor::Stop() {
  if (!thread_) return;
  SetEvent(stopEvent_.get());
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

HANDLE Monitor::LiveThread() const {
  HANDLE thread = thread_.get();
  if (thread == nullptr || WaitForSingleObject(thread, 0) != WAIT_TIMEOUT) return nullptr;
  return thread;
}

void Monitor::EndForExit() {
  // A monitor thread still waiting on the handles closed below is stopped first;
  // it answers its stop event at once, even while it waits for reporterLock.
  if (thread_ && !IsMonitorThread()) {
    SetEvent(stopEvent_.get());
    WaitForSingleObject(thread_.get(), 1000);
  }
  for (int slot = watchedCount_ - 1; slot >= 0; --slot) {
    HANDLE process = watched_[slot].get();
    if (process == nullptr) continue;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 1000);
    SetWatched(slot, UniqueHandle());
  }
  // The file keeps the ids: it still names the processes that were watched.
  watchedCount_ = 0;
}

// The parent slot goes back to its placeholder once the parent has ended, so a
// restarted thread still knows the parent is gone.
bool Monitor::ParentHasEnded() const {
  return parentProcess_ && waitHandles_[kSlotParent] == parentPlaceholderEvent_.get();
}

DWORD WINAPI Monitor::ThreadProc(void* monitor) {
  MarkMonitorThread(true);
  static_cast<Monitor*>(monitor)->Run();
  MarkMonitorThread(false);
  return 0;
}

void Monitor::Run() {
  DebugPrintf(L"Quorvel: monitor thread %lu watches %d processes\n", GetCurrentThreadId(),
              static_cast<int>(watchedCount_));
  bool parentGone = ParentHasEnded();
  for (;;) {
    int watched = watchedCount_;
    if (watched < 0) watched = 0;
    if (watched > kMaxWatchedProcesses) watched = kMaxWatchedProcesses;
    DWORD woken =
        WaitForMultipleObjects(static_cast<DWORD>(kSlotFirstWatched + watched), waitHandles_, FALSE, kQuietStretchMs);
    if (woken == WAIT_FAILED) {
      DebugPrintf(L"Quorvel: monitor thread wait failed: %lu\n", GetLastError());
      return;
    }
    if (woken == WAIT_TIMEOUT) {
      if (parentGone) host_.OnParentGone();
      continue;
    }
    if (woken >= WAIT_OBJECT_0 + kWaitSlotCount) continue;
    const int slot = static_cast<int>(woken - WAIT_OBJECT_0);
    switch (slot) {
      case kSlotMonitorStop:
        return;
      case kSlotParent:
        waitHandles_[kSlotParent] = parentPlaceholderEvent_.get();
        parentGone = true;
        break;
      case kSlotRunClient:
        host_.RunClient();
        break;
      case kSlotDeadlock:
        host_.OnDeadlockRequest();
        break;
      default:
        host_.OnWatchedProcessEnded(slot - kSlotFirstWatched);
        break;
    }
  }
}
