// The calls that change the report file while the process runs: the message log,
// the file list and the watched processes. Each takes reporterLock and finds the
// view still mapped, or answers "blank".
#include "platform/hresult.h"
#include "platform/lock_guard.h"
#include "reporter.h"

// Runs work(view) holding reporterLock, while the view is still mapped.
template <typename Work>
HRESULT CReporter::WithView(Work work) {
  LockGuard guard(&reporterLock);
  ReportFile* view = file_.View();
  if (view == nullptr) return kResultBlank;
  return work(view);
}

HRESULT CReporter::AddText(const wchar_t* format, va_list args) {
  // A look without the lock answers "not initialized" (or "shutting down") before
  // formatting; the view is looked at again under the lock, which a shutdown holds
  // while it unmaps.
  if (file_.View() == nullptr || closing_ != 0) return kResultBlank;

  // Formatting touches nothing shared: it runs before the lock is taken.
  wchar_t text[MessageLog::kTextCapacity];
  uint32_t length = 0;
  const HRESULT formatted = MessageLog::Format(text, format, args, &length);
  if (formatted != S_OK) return formatted;
  return WithView([&](ReportFile* view) { return log_.Append(view, text, length); });
}

HRESULT CReporter::AddFile(const wchar_t* path, DWORD value1, DWORD value2) {
  return WithView([&](ReportFile* view) { return files_.Add(view, path, value1, value2); });
}

HRESULT CReporter::RemoveFile(const wchar_t* path) {
  return WithView([&](ReportFile* view) { return files_.Remove(view, path); });
}

HRESULT CReporter::StartMonitoringProcess(DWORD processId) {
  // The monitor thread cannot stop and restart itself.
  if (IsMonitorThread()) return HResultFromWin32(ERROR_POSSIBLE_DEADLOCK);
  return WithView([&](ReportFile* view) { return monitor_.Watch(processId, view); });
}

HRESULT CReporter::StopMonitoringProcess(DWORD processId) {
  if (IsMonitorThread()) return HResultFromWin32(ERROR_POSSIBLE_DEADLOCK);
  return WithView([&](ReportFile* view) { return monitor_.Unwatch(processId, view); });
}
