#pragma once
#include <windows.h>

// Holds a critical section for a scope: every early return leaves it.
class LockGuard {
 public:
  explicit LockGuard(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
  ~LockGuard() { LeaveCriticalSection(lock_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// Holds a kernel mutex for a scope, if it was acquired within the limit. An abandoned
// mutex (WAIT_ABANDONED) counts as acquired: the wait has handed this thread the
// ownership, and refusing it would keep the mutex owned for good (every later wait
// failing) or hand the same data to the next waiter anyway. Whoever holds the lock
// next repairs what the ended thread left half done.
class MutexLock {
 public:
  MutexLock(HANDLE mutex, DWORD limitMs) : mutex_(Acquire(mutex, limitMs)) {}
  ~MutexLock() {
    if (mutex_ != nullptr) ReleaseMutex(mutex_);
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  bool held() const { return mutex_ != nullptr; }

 private:
  static HANDLE Acquire(HANDLE mutex, DWORD limitMs) {
    if (mutex == nullptr) return nullptr;
    DWORD result = WaitForSingleObject(mutex, limitMs);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? mutex : nullptr;
  }
  HANDLE mutex_;
};
