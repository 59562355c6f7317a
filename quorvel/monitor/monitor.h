#pragma once
// The monitor part of the reporter: one thread per initialized process that waits on
// its wait slots (stop, parent, run-client request, deadlock request, watched
// processes) and tells the reporter (MonitorHost) what happened.
//  Owns: the wait slots and their handles (the stop and run-client events, the
//    parent process and the deadlock event with their placeholders, the watched
//    processes), the count of watched processes and the thread.
//  Threads: the host thread that initializes, closes or changes the watched list
//    holds reporterLock (Close, StartMonitoringProcess, StopMonitoringProcess); the
//    monitor thread reads the slots while it waits, so every change of the list
//    stops it first and starts a new one. The hand-off signals the run-client slot
//    from any thread.
//  The watched process ids are also written into the report file, whose view the
//  caller passes in while it holds reporterLock.
#include <windows.h>

#include <cstdint>

#include "platform/unique_handle.h"
#include "quorvel/report_format.h"

// Slots of the monitor thread's wait array.
enum WaitSlot : int {
  kSlotMonitorStop = 0,
  kSlotParent = 1,
  kSlotRunClient = 2,
  kSlotDeadlock = 3,
  kSlotFirstWatched = 4,
  kWaitSlotCount = 14,
};
constexpr int kMaxWatchedProcesses = 10;

// What the monitor thread reports to the reporter. Each call runs on the monitor
// thread and takes reporterLock through Monitor::EnterLock.
class MonitorHost {
 public:
  virtual void OnWatchedProcessEnded(int slot) = 0;
  virtual void OnDeadlockRequest() = 0;
  virtual void OnParentGone() = 0;
  // Runs the user-interface program for a filed report; ends the process.
  virtual HRESULT RunClient() = 0;

 protected:
  ~MonitorHost() = default;
};

// The calling thread is the running monitor thread. Known from the thread's first
// instruction on, before its starter has even stored its handle.
bool IsMonitorThread();

class Monitor {
 public:
  Monitor(MonitorHost& host, CRITICAL_SECTION* reporterLock);
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Initialization steps (monitor_thread.cpp). The view gives the process ids.
  HRESULT CreateDeadlockEvent(DWORD initFlag, const ReportFile* view);
  HRESULT WatchParentProcess(DWORD initFlag, const ReportFile* view);
  HRESULT Start();
  void Stop();
  // Back to the freshly constructed state; the thread is stopped (Close).
  void Reset();

  // The watched list (watched_processes.cpp), under reporterLock, view not null.
  HRESULT Watch(DWORD processId, ReportFile* view);
  HRESULT Unwatch(DWORD processId, ReportFile* view);
  bool IsWatchedSlot(int slot) const { return slot >= 0 && slot < watchedCount_; }
  // Writes the ended process's record into the view and drops it from the list.
  void DescribeEnded(int slot, ReportFile* view);
  void ClearDeadlockRequest() { ResetEvent(deadlockEvent_.get()); }

  // Takes reporterLock on the monitor thread without ever blocking on it
  // (monitor_lock.cpp). False when the thread is to stop.
  bool EnterLock();

  // For the hand-off (report/hand_off.h).
  void RequestRunClient() { SetEvent(runClientEvent_.get()); }
  void ClearRunClientRequest() { ResetEvent(runClientEvent_.get()); }
  // The monitor thread while it runs, else null.
  HANDLE LiveThread() const;
  // At the end of reporting: stops the thread (unless it is the caller) within a
  // second, then ends every watched process.
  void EndForExit();

  // What the tests look at.
  HANDLE WaitHandle(int slot) const { return waitHandles_[slot]; }
  HANDLE ParentPlaceholder() const { return parentPlaceholderEvent_.get(); }
  HANDLE DeadlockPlaceholder() const { return deadlockPlaceholderEvent_.get(); }
  int32_t WatchedCount() const { return watchedCount_; }

 private:
  static DWORD WINAPI ThreadProc(void* monitor);
  void Run();
  bool ParentHasEnded() const;
  void RemoveWatched(int slot, ReportFile* view);

  void SetWatched(int slot, UniqueHandle process);

  MonitorHost& host_;
  CRITICAL_SECTION* const reporterLock_;
  // The owners of every handle the thread waits on. The placeholders stand in the
  // parent and deadlock slots while there is no parent or deadlock event to wait on.
  UniqueHandle stopEvent_;
  UniqueHandle runClientEvent_;
  UniqueHandle parentPlaceholderEvent_;
  UniqueHandle deadlockPlaceholderEvent_;
  UniqueHandle parentProcess_;
  UniqueHandle deadlockEvent_;
  UniqueHandle watched_[kMaxWatchedProcesses];
  int32_t watchedCount_ = 0;
  UniqueHandle thread_;
  // What the thread waits on, in slot order: borrowed from the owners above, never
  // closed through this array. It changes only while no thread waits, except the
  // parent slot, which the thread itself turns back to its placeholder.
  HANDLE waitHandles_[kWaitSlotCount] = {};
};
