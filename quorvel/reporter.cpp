#include "reporter.h"

#include <new>

#include "platform/debug_output.h"

CReporter* volatile reporterInstance = nullptr;

TrapHost* PublishedTrapHost() { return reporterInstance; }

namespace {
// A reporter that a shutdown closed and withdrew. Threads that obtained it earlier
// may still be inside it, so it is never freed: the next GetOrCreateReporter takes
// it back instead of allocating another.
CReporter* volatile closedReporter = nullptr;

// EnterCriticalSection with a limit; INFINITE waits as long as it takes.
bool EnterWithin(CRITICAL_SECTION* lock, DWORD waitMs) {
  const DWORD start = GetTickCount();
  while (!TryEnterCriticalSection(lock)) {
    if (waitMs != INFINITE && GetTickCount() - start >= waitMs) return false;
    Sleep(1);
  }
  return true;
}

// A report in progress holds reporterLock until the process ends: the user-interface
// program may keep it for a minute, and a shutdown that gives up leaves it the file.
constexpr DWORD kShutdownWaitMs = 30000;
}  // namespace

CReporter::CReporter() : monitor_(*this, &reporterLock), handOff_(*this, monitor_, launcher_) {
  InitializeCriticalSectionAndSpinCount(&reporterLock, 0);
}

CReporter::~CReporter() {
  Close(INFINITE);
  DeleteCriticalSection(&reporterLock);
  InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&reporterInstance), nullptr, this);
}

bool CReporter::Close(DWORD waitMs) {
  InterlockedExchange(&closing_, 1);
  if (!EnterWithin(&reporterLock, waitMs)) {
    DebugPrintf(L"Quorvel: shutdown leaves %s to the report in progress\n", file_.Path());
    return false;
  }
  // The monitor thread never blocks on the lock: it answers its stop event.
  monitor_.Stop();
  CloseReportFile(true);  // removes the traps, unmaps, closes and deletes the file
  monitor_.Reset();
  launcher_.Reset();
  file_.Reset();
  handOff_.Reset();
  files_.Reset();
  log_.Reset();
  traps_.ClearSystemRanges();
  InterlockedExchange(&closing_, 0);
  LeaveCriticalSection(&reporterLock);
  return true;
}

CReporter* GetOrCreateReporter() {
  CReporter* current = reporterInstance;
  if (current != nullptr) return current;
  CReporter* created =
      static_cast<CReporter*>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&closedReporter), nullptr));
  const bool allocated = created == nullptr;
  if (allocated) created = new (std::nothrow) CReporter();
  if (created == nullptr) return nullptr;
  // Two threads making their first call at once: the first to publish wins, the
  // other discards its own object (or puts the closed one back) and uses the winner's.
  PVOID previous =
      InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&reporterInstance), created, nullptr);
  if (previous == nullptr) return created;
  if (allocated) {
    delete created;
  } else {
    InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&closedReporter), created, nullptr);
  }
  return static_cast<CReporter*>(previous);
}

void ShutdownReporter() {
  CReporter* reporter = reporterInstance;
  if (reporter == nullptr || !reporter->Close(kShutdownWaitMs)) return;
  if (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&reporterInstance), nullptr, reporter) !=
      reporter) {
    return;
  }
  // Should another closed reporter be waiting already (two shutdowns at once), this
  // one stays unused rather than freed under a thread that may hold it.
  InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&closedReporter), reporter, nullptr);
}
