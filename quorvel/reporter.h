#pragma once
// The process-wide reporter object behind every export. It is made of parts, each
// owning its state (see each part's header), and wires them together:
//   ReportFileMapping  report/report_file.h   the report file, its mapping and view
//   MessageLog         report/message_log.h   the message log in the file
//   FileList           report/file_list.h     the supplementary file list in the file
//   Monitor            monitor/monitor.h      the monitor thread, watched processes,
//                                             deadlock and parent wait
//   LauncherLink       report/launcher_link.h the launcher: pipe and options block
//   TrapSet            traps/trap_set.h       the traps
//   HandOff            handoff/hand_off.h     report requests, running the client,
//                                             the end of reporting
// The settings are read at initialization into a Settings value (config/settings.h)
// and handed to the parts; nothing writes back into them.
//
// Who runs what:
//  - The host's threads call the exports; each export first obtains the reporter
//    through GetOrCreateReporter(). Initialization runs on one host thread while
//    nothing else runs in the library. Quorvel_Shutdown may race with calls on other
//    threads: it closes the reporter under reporterLock (Close) and never frees it,
//    so a thread that still holds the pointer finds it closed and answers "blank".
//  - The traps run on whichever thread raised the exception.
//  - The monitor thread (monitor/) waits on its slots and runs the client.
// Every write into the mapped report file happens while reporterLock is held.
#include <windows.h>

#include <cstdarg>
#include <cstdint>

#include "config/settings.h"
#include "handoff/hand_off.h"
#include "monitor/monitor.h"
#include "report/file_list.h"
#include "report/launcher_link.h"
#include "report/message_log.h"
#include "report/report_file.h"
#include "traps/trap_host.h"
#include "traps/trap_set.h"

class CReporter final : public TrapHost, private MonitorHost, private HandOffHost {
 public:
  CReporter();
  ~CReporter();

  // Shutdown (reporter.cpp): takes reporterLock, waiting at most waitMs, then stops
  // the monitor thread, removes the traps, closes and deletes the report file and
  // returns the reporter to its freshly constructed state. False, with nothing
  // closed, when the lock stayed held: a report in progress owns the file and ends
  // the process.
  bool Close(DWORD waitMs);
  CReporter(const CReporter&) = delete;
  CReporter& operator=(const CReporter&) = delete;

  // Initialization sequences (initialize.cpp).
  HRESULT Initialize(DWORD initFlag);
  HRESULT InitializeNoCrash(DWORD initFlag, const wchar_t* folder);
  // Quorvel_InitializeWithOptions, before Initialize.
  void SetLaunchOptions(DWORD optionValue, const wchar_t* optionText) { launcher_.SetOptions(optionValue, optionText); }
  // The settings of the last configuration read.
  const Settings& CurrentSettings() const { return settings_; }

  // Message log and supplementary files (reporter_calls.cpp).
  HRESULT AddText(const wchar_t* format, va_list args);
  HRESULT AddFile(const wchar_t* path, DWORD value1, DWORD value2);
  HRESULT RemoveFile(const wchar_t* path);

  // Watched processes (reporter_calls.cpp).
  HRESULT StartMonitoringProcess(DWORD processId);
  HRESULT StopMonitoringProcess(DWORD processId);
  void StopMonitorThread() { monitor_.Stop(); }

  // Report requests (reporter_requests.cpp).
  HRESULT ReportCrash(EXCEPTION_POINTERS* pointers) override;
  HRESULT ReportManagedException(const wchar_t* text1, const wchar_t* text2, const wchar_t* text3,
                                 const wchar_t* text4);
  HRESULT ReportUserAbort(const wchar_t* text);
  HRESULT ReportInstallFail(const wchar_t* text);

  // The traps' view of the reporter (traps/trap_host.h).
  const ReportFile* View() const override { return file_.View(); }
  TrapSet& Traps() override { return traps_; }

  // The parts, for the tests and benchmarks that look inside.
  ReportFileMapping& ReportFilePart() { return file_; }
  const MessageLog& Log() const { return log_; }
  const FileList& Files() const { return files_; }
  const Monitor& MonitorPart() const { return monitor_; }
  LauncherLink& Launcher() { return launcher_; }
  const HandOff& HandOffPart() const { return handOff_; }

  CRITICAL_SECTION reporterLock;

 private:
  template <typename Write, typename Undo>
  HRESULT FileReport(Write write, Undo undo);
  template <typename Work>
  HRESULT WithView(Work work);
  HRESULT CreateReportFile(DWORD initFlag);
  void CloseReportFile(bool deleteFile);
  // Settings just read: kept, and handed to the parts that use them.
  void TakeSettings(const Settings& settings, DWORD initFlag);

  // MonitorHost (reporter_events.cpp).
  void OnWatchedProcessEnded(int slot) override;
  void OnDeadlockRequest() override;
  void OnParentGone() override;
  HRESULT RunClient() override { return handOff_.RunClient(); }

  // HandOffHost (reporter_events.cpp).
  const wchar_t* ReportPath() const override { return file_.Path(); }
  const wchar_t* ReportName() const override { return file_.Name(); }
  void CloseForExit() override;

  Settings settings_;
  ReportFileMapping file_;
  MessageLog log_;
  FileList files_;
  Monitor monitor_;
  LauncherLink launcher_;
  TrapSet traps_;
  HandOff handOff_;
  // Set while Close runs: calls that have not yet taken the lock give up at once.
  volatile LONG closing_ = 0;
};

// The single reporter, created on first use; null until then and after shutdown.
extern CReporter* volatile reporterInstance;

// Returns the reporter, constructing it when there is none (or taking back the one a
// shutdown closed). Two threads that make their first call at once get the same
// object. Null only when it cannot be allocated.
CReporter* GetOrCreateReporter();
// Closes the published reporter and withdraws it (Quorvel_Shutdown). The object is
// kept for the next GetOrCreateReporter: threads may still hold it.
void ShutdownReporter();
