// The monitor thread and the wait slots it waits on.
#include "platform/debug_output.h"
#include "platform/format_text.h"
#include "monitor/monitor.h"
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

void CloseIfSet(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}
}  // namespace

bool IsMonitorThread() { return static_cast<DWORD>(monitorThreadId) == GetCurrentThreadId(); }

Monitor::Monitor(MonitorHost& host, CRITICAL_SECTION* reporterLock) : host_(host), reporterLock_(reporterLock) {
  waitHandles_[kSlotMonitorStop] = NewUnnamedEvent();
  waitHandles_[kSlotRunClient] = NewUnnamedEvent();
  parentPlaceholderEvent_ = NewUnnamedEvent();
  waitHandles_[kSlotParent] = parentPlaceholderEvent_;
  deadlockPlaceholderEvent_ = NewUnnamedEvent();
  waitHandles_[kSlotDeadlock] = deadlockPlaceholderEvent_;
}

Monitor::~Monitor() {
  CloseIfSet(deadlockPlaceholderEvent_);
  CloseIfSet(parentPlaceholderEvent_);
  CloseIfSet(waitHandles_[kSlotMonitorStop]);
  CloseIfSet(waitHandles_[kSlotRunClient]);
}

void Monitor::Reset() {
  for (int slot = 0; slot < watchedCount_ && slot < kMaxWatchedProcesses; ++slot) {
    CloseIfSet(waitHandles_[kSlotFirstWatched + slot]);
  }
  watchedCount_ = 0;
  CloseIfSet(deadlockEvent_);
  CloseIfSet(parentProcess_);
  waitHandles_[kSlotParent] = parentPlaceholderEvent_;
  waitHandles_[kSlotDeadlock] = deadlockPlaceholderEvent_;
}

HRESULT Monitor::CreateDeadlockEvent(DWORD initFlag, const ReportFile* view) {
  if (!IsLimitedMode(initFlag)) return S_OK;
  wchar_t name[64];
  DWORD processId = view != nullptr ? view->processId : GetCurrentProcessId();
  FormatText(name, 64, L"Deadlock%lu.qvrp", processId);
  deadlockEvent_ = CreateEventW(nullptr, TRUE, FALSE, name);
  if (deadlockEvent_ == nullptr) return FailureFromLastError();
  waitHandles_[kSlotDeadlock] = deadlockEvent_;
  return S_OK;
}

HRESULT Monitor::WatchParentProcess(DWORD initFlag, const ReportFile* view) {
  if (IsLimitedMode(initFlag)) return S_OK;
  DWORD parentId = view != nullptr ? view->parentProcessId : 0;
  parentProcess_ = OpenProcess(SYNCHRONIZE, FALSE, parentId);
  if (parentProcess_ == nullptr) return FailureFromLastError();
  waitHandles_[kSlotParent] = parentProcess_;
  return S_OK;
}

HRESULT Monitor::Start() {
  ResetEvent(waitHandles_[kSlotMonitorStop]);
  ResetEvent(waitHandles_[kSlotRunClient]);
  thread_ = CreateThread(nullptr, kMonitorStackSize, ThreadProc, this, 0, nullptr);
  if (thread_ == nullptr) return FailureFromLastError();
  return S_OK;
}

void Monitor::Stop() {
  if (thread_ == nullptr) return;
  SetEvent(waitHandles_[kSlotMonitorStop]);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

HANDLE Monitor::LiveThread() const {
  HANDLE thread = thread_;
  if (thread == nullptr || WaitForSingleObject(thread, 0) != WAIT_TIMEOUT) return nullptr;
  return thread;
}

void Monitor::EndForExit() {
  // A monitor thread still waiting on the handles closed below is stopped first;
  // it answers its stop event at once, even while it waits for reporterLock.
  if (thread_ != nullptr && !IsMonitorThread()) {
    SetEvent(waitHandles_[kSlotMonitorStop]);
    WaitForSingleObject(thread_, 1000);
  }
  for (int slot = watchedCount_ - 1; slot >= 0; --slot) {
    HANDLE process = waitHandles_[kSlotFirstWatched + slot];
    if (process == nullptr) continue;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 1000);
    CloseHandle(process);
    waitHandles_[kSlotFirstWatched + slot] = nullptr;
  }
  // The file keeps the ids: it still names the processes that were watched.
  watchedCount_ = 0;
}

// The parent slot goes back to its placeholder once the parent has ended, so a
// restarted thread still knows the parent is gone.
bool Monitor::ParentHasEnded() const {
  return parentProcess_ != nullptr && waitHandles_[kSlotParent] == parentPlaceholderEvent_;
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
        waitHandles_[kSlotParent] = parentPlaceholderEvent_;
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
