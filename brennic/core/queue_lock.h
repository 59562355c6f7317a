#pragma once
#include <windows.h>

// Holds one of the library's kernel mutexes for a scope, if it was acquired within
// the limit. This is the one rule for an abandoned mutex, on both sides of the
// library: WAIT_ABANDONED counts as acquired. The wait has handed this thread the
// ownership; refusing it would keep the mutex owned for good (every later pass
// skipped) or hand the same data to the next waiter anyway. Whoever holds the lock
// next repairs what the ended thread left half done (see the error writer's pass).
class QueueLock {
 public:
  QueueLock(HANDLE mutex, DWORD limitMs) : mutex_(Acquire(mutex, limitMs)) {}
  ~QueueLock() {
    if (mutex_ != nullptr) ReleaseMutex(mutex_);
  }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  bool held() const { return mutex_ != nullptr; }

 private:
  static HANDLE Acquire(HANDLE mutex, DWORD limitMs) {
    if (mutex == nullptr) return nullptr;
    DWORD result = WaitForSingleObject(mutex, limitMs);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? mutex : nullptr;
  }
  HANDLE mutex_;
};

// How long each operation waits for a lock before giving up.
constexpr DWORD kPassLockMs = 2000;   // passes, list writing, an uploading flush
constexpr DWORD kStoreLockMs = 5000;   // store load and save, the stored-counts command
