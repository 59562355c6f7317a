#include "handoff/hand_off.h"

#include "platform/debug_output.h"
#include "platform/start_program.h"

namespace {
// Process-wide like the reporter itself: at most one hand-off ever runs.
volatile LONG handOffThreadId = 0;

// Marks the calling thread as the one handing a report over (RunClient).
void MarkHandOffThread() { InterlockedExchange(&handOffThreadId, static_cast<LONG>(GetCurrentThreadId())); }
}  // namespace

bool IsHandOffThread() { return static_cast<DWORD>(handOffThreadId) == GetCurrentThreadId(); }

HandOff::HandOff(HandOffHost& host, Monitor& monitor, LauncherLink& launcher)
    : host_(host), monitor_(monitor), launcher_(launcher), clientDoneEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

HandOff::~HandOff() {
  if (clientDoneEvent_ != nullptr) CloseHandle(clientDoneEvent_);
}

DWORD WINAPI HandOff::ClientRunnerProc(void* handOff) {
  static_cast<HandOff*>(handOff)->RunClient();
  return 0;
}

HRESULT HandOff::RunClient() {
  MarkHandOffThread();
  monitor_.ClearRunClientRequest();
  ResetEvent(clientDoneEvent_);
  HRESULT hr = StartProgram(clientExePath_, host_.ReportName(), true, nullptr, nullptr);
  if (FAILED(hr)) {
    // Nothing may keep the process from ending: the report stays on disk for a
    // later look.
    DebugPrintf(L"Quorvel: the user-interface program \"%s\" could not be started: 0x%08lX; report kept in %s\n",
                clientExePath_, hr, host_.ReportPath());
  }
  EndReporting();
}

void HandOff::EndReporting() {
  // Traps removed, view and file closed; the file stays for the user-interface program.
  host_.CloseForExit();
  TerminateProcess(GetCurrentProcess(), 0);
  WaitForSingleObject(GetCurrentProcess(), 1000);
  ExitProcess(0);
}
