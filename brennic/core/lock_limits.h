#pragma once
#include <windows.h>

// How long each operation waits for one of the library's kernel mutexes (held with
// MutexLock, platform/lock_guard.h) before giving up.
constexpr DWORD kPassLockMs = 2000;   // passes, list writing, an uploading flush
constexpr DWORD kStoreLockMs = 5000;   // store load and save, the stored-counts command
