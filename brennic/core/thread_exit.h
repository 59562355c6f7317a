#pragma once
#include <windows.h>

// Sets `event` and ends the calling thread without coming back into this module:
// SetEvent returns straight into ExitThread. A worker thread of a DLL that tells its
// unloader "done" this way never runs the DLL's code after the unloader let the DLL
// go; with a plain SetEvent followed by a call to end the thread, the return from
// SetEvent lands in a module that may already be unmapped.
[[noreturn]] void SetEventAndExitThread(HANDLE event, DWORD exitCode);
