// The list of watched processes: ids in the report file, handles in wait slots 4
// to 13, in registration order. Every change stops the monitor thread and starts
// a new one, since a wait's handle count is fixed while it waits.
#include "monitor/monitor.h"

#include <psapi.h>

#include <utility>

#include "platform/debug_output.h"
#include "platform/hresult.h"
#include "report/device_path.h"
#include "platform/start_program.h"

namespace {
constexpr DWORD kWatchAccess = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE;
}  // namespace

HRESULT Monitor::Watch(DWORD processId, ReportFile* view) {
  if (watchedCount_ >= kMaxWatchedProcesses) return HResultFromWin32(ERROR_BUFFER_OVERFLOW);
  UniqueHandle process(OpenProcess(kWatchAccess, FALSE, processId));
  if (!process) return FailureFromLastError();
  Stop();
  view->watchedProcessIds[watchedCount_] = processId;
  SetWatched(watchedCount_, std::move(process));
  ++watchedCount_;
  return Start();
}

HRESULT Monitor::Unwatch(DWORD processId, ReportFile* view) {
  for (int slot = 0; slot < watchedCount_; ++slot) {
    if (view->watchedProcessIds[slot] != processId) continue;
    Stop();
    RemoveWatched(slot, view);
    return Start();
  }
  return E_INVALIDARG;
}

void Monitor::RemoveWatched(int slot, ReportFile* view) {
  if (slot < 0 || slot >= watchedCount_) return;
  for (int i = slot; i + 1 < kMaxWatchedProcesses; ++i) {
    SetWatched(i, std::move(watched_[i + 1]));
    if (view != nullptr) view->watchedProcessIds[i] = view->watchedProcessIds[i + 1];
  }
  SetWatched(kMaxWatchedProcesses - 1, UniqueHandle());
  if (view != nullptr) view->watchedProcessIds[kMaxWatchedProcesses - 1] = 0;
  --watchedCount_;
}

void Monitor::DescribeEnded(int slot, ReportFile* view) {
  HANDLE process = watched_[slot].get();
  ProcessEndedRecord& ended = view->ended;
  view->reportKind = ReportKindProcessEnded;
  ended.endedProcessId = view->watchedProcessIds[slot];
  ended.endedImagePath[0] = L'\0';
  if (GetProcessImageFileNameW(process, ended.endedImagePath, 260) == 0) ended.endedImagePath[0] = L'\0';
  // A path on a device without a drive letter stays in device form.
  DevicePathToDosPath(ended.endedImagePath, 260);
  DWORD exitCode = 0;
  ended.endedExitCode = GetExitCodeProcess(process, &exitCode) ? exitCode : 0;
  DebugPrintf(L"Quorvel: watched process %lu ended with %lu\n", ended.endedProcessId, ended.endedExitCode);
  RemoveWatched(slot, view);
}
