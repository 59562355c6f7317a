// Handing a written report over: to the launcher when it runs and is in use, else to
// the user-interface program, which the monitor thread (or a client runner) starts.
#include "platform/unique_handle.h"
#include "handoff/hand_off.h"

// Waits until the hand-off is done, with the thread that serves it: if the monitor
// thread is not running, or ends without having served the request, a client
// runner takes over; should even that fail, this thread runs the client itself.
void HandOff::WaitForHandOff() {
  HANDLE server = monitor_.LiveThread();
  UniqueHandle runner;
  for (int round = 0;; ++round) {
    if (server == nullptr) {
      if (round >= 2) RunClient();
      runner.reset(CreateThread(nullptr, kClientRunnerStackSize, ClientRunnerProc, this, 0, nullptr));
      server = runner.get();
      if (server == nullptr) RunClient();
    }
    HANDLE waits[2] = {clientDoneEvent_, server};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return;
    server = nullptr;
  }
}

HRESULT HandOff::RequestReport() {
  ResetEvent(clientDoneEvent_);
  if (launcher_.HandsOver()) {
    // The launcher's client reads the live mapping: the process stays until the
    // launcher has let its event go.
    launcher_.HandOver();
    SetEvent(clientDoneEvent_);
    EndReporting();
  }
  // On the monitor thread, signalling the run-client slot would wait for itself.
  if (IsMonitorThread()) return RunClient();
  monitor_.RequestRunClient();
  WaitForHandOff();
  return S_OK;
}
