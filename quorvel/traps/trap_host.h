#pragma once
// What the traps need of the reporter they serve. The traps are entered by the
// system with nothing but the exception, so they find the reporter that is
// published for the process (reporter.cpp) through PublishedTrapHost().
#include <windows.h>

struct ReportFile;
class TrapSet;

class TrapHost {
 public:
  // The mapped report file; null while the reporter is not initialized or closed.
  virtual const ReportFile* View() const = 0;
  // The traps' own state: settings, registrations, system module ranges.
  virtual TrapSet& Traps() = 0;
  // Files a crash report; does not return once one is filed.
  virtual HRESULT ReportCrash(EXCEPTION_POINTERS* pointers) = 0;

 protected:
  ~TrapHost() = default;
};

// The published reporter; null when there is none (before the first call, after a
// shutdown).
TrapHost* PublishedTrapHost();
