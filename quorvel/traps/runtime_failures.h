#pragma once
// C-runtime failure paths that end a process without an exception: an invalid
// parameter, a pure virtual call and abort() (SIGABRT). For each C runtime DLL
// loaded at initialization (msvcrt.dll, ucrtbase.dll) the library puts its own
// handler in, which files a crash report with the path's code (quorvel.h,
// QUORVEL_CODE_*); std::terminate reaches the report through the host's
// Quorvel_CatchTerminate or, by default, through abort().
//
// What a host installed before is kept: an invalid-parameter handler of the host's
// stays in place and ours is not installed (the host decided what an invalid
// parameter means, most often "carry on"); a pure-call or SIGABRT handler of the
// host's is called when no report is filed (the reporter is closed, the thread
// bypasses the traps), before the runtime's own default.
#include <windows.h>

struct RuntimeFailureSwitches {
  bool invalidParameter;
  bool pureCall;
  bool abortSignal;
};

void InstallRuntimeFailureTraps(const RuntimeFailureSwitches& switches);
// Puts back what was replaced, unless the host replaced ours since.
void RemoveRuntimeFailureTraps();

// Files a crash report with the given code and the calling thread's registers, as
// a trap would; returns when nothing was filed.
void FileRuntimeFailure(DWORD code);
