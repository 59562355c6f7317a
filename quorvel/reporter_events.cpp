// What the reporter does when the monitor thread sees a watched process end,
// another process ask for a deadlock report, or the parent gone, and how reporting
// ends. Each monitor event takes reporterLock through Monitor::EnterLock, so a
// report in progress on another thread wins.
#include "reporter.h"

void CReporter::OnWatchedProcessEnded(int slot) {
  if (!monitor_.EnterLock()) return;
  ReportFile* view = file_.View();
  if (view == nullptr || !monitor_.IsWatchedSlot(slot)) {
    LeaveCriticalSection(&reporterLock);
    return;
  }
  monitor_.DescribeEnded(slot, view);
  // Never through the launcher: the monitor thread runs the client and ends the
  // process, the lock still held.
  handOff_.RunClient();
}

void CReporter::OnDeadlockRequest() {
  if (!monitor_.EnterLock()) return;
  ReportFile* view = file_.View();
  if (view == nullptr) {
    LeaveCriticalSection(&reporterLock);
    return;
  }
  view->reportKind = ReportKindDeadlock;
  monitor_.ClearDeadlockRequest();
  handOff_.RunClient();
}

void CReporter::OnParentGone() {
  if (!monitor_.EnterLock()) return;
  handOff_.EndReporting();
}

void CReporter::CloseForExit() {
  monitor_.EndForExit();
  CloseReportFile(false);
}
