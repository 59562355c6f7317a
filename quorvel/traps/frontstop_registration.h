#pragma once
#include <windows.h>

// The frontstop's registration is one for the whole process, while bypasses are
// opened and closed by each thread on its own and the traps may be removed while a
// bypass is open. Under one lock these keep exactly one registration while the
// traps are installed and no thread is inside a bypass, and none otherwise, so no
// registration is left behind for nobody to remove. `handle` is the registration's
// handle, kept by the traps' part (trap_set.h).
void RegisterFrontstop(PVOID* handle);    // the traps are installed
void UnregisterFrontstop(PVOID* handle);  // the traps are removed
void SuspendFrontstop(PVOID* handle);     // a thread entered its first bypass
void ResumeFrontstop(PVOID* handle);      // a thread left its last bypass
