#pragma once
// The hand-off part of the reporter: who serves a filed report, and the end of the
// process after it. A report goes to the launcher when it runs and is in use, else
// to the user-interface program, which the monitor thread starts, or, when there is
// none, a client runner thread started for the purpose. The requesting thread
// (holding reporterLock) never starts a program itself unless both fail.
//  Owns: the path of the user-interface program, the event that says a hand-off is
//    done, and which thread hands a report over (one per process, ever).
//  Threads: RequestReport runs on the thread that filed the report, holding
//    reporterLock; RunClient on the monitor thread, a client runner or the
//    requester; requests on the serving threads must not wait for themselves.
#include <windows.h>

#include "monitor/monitor.h"
#include "report/launcher_link.h"

constexpr DWORD kClientRunnerStackSize = 0x10000;

// The calling thread is inside RunClient: a report is already being handed over
// here, and the process ends once it is done.
bool IsHandOffThread();

// What the hand-off needs of the reporter at the end.
class HandOffHost {
 public:
  virtual const wchar_t* ReportPath() const = 0;
  virtual const wchar_t* ReportName() const = 0;
  // Stops the monitor thread, ends the watched processes, removes the traps and
  // closes the report file without deleting it: the user-interface program reads it.
  virtual void CloseForExit() = 0;

 protected:
  ~HandOffHost() = default;
};

class HandOff {
 public:
  HandOff(HandOffHost& host, Monitor& monitor, LauncherLink& launcher);
  ~HandOff();
  HandOff(const HandOff&) = delete;
  HandOff& operator=(const HandOff&) = delete;

  // The user-interface program, set by the initialization (260 characters).
  wchar_t* ClientPath() { return clientExePath_; }
  const wchar_t* ClientPath() const { return clientExePath_; }
  void Reset() { clientExePath_[0] = L'\0'; }

  // Hands the report written into the view over; the process ends with it. The
  // caller still undoes what is temporary should it come back.
  HRESULT RequestReport();
  // Runs the user-interface program on the report and ends the process.
  HRESULT RunClient();
  [[noreturn]] void EndReporting();

  HANDLE DoneEvent() const { return clientDoneEvent_; }

 private:
  static DWORD WINAPI ClientRunnerProc(void* handOff);
  void WaitForHandOff();

  HandOffHost& host_;
  Monitor& monitor_;
  LauncherLink& launcher_;
  HANDLE clientDoneEvent_ = nullptr;
  wchar_t clientExePath_[260] = {};
};
