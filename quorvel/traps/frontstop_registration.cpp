/*
 * Keeps the frontstop's one vectored-handler registration in step with two facts, under one
 * exclusive lock: whether the traps are installed, and how many threads are inside a bypass.
 * Register adds the handler only when both allow it and none is held, and each other call removes
 * it.
 */
#include "traps/frontstop_registration.h"

#include "traps/traps.h"

namespace {

SRWLOCK registrationLock = SRWLOCK_INIT;
int threadsBypassing = 0;   // threads whose bypass counter is above 0
bool installed = false;      // between RegisterFrontstop and UnregisterFrontstop

class RegistrationLock {
 public:
  RegistrationLock() { AcquireSRWLockExclusive(&registrationLock); }
  ~RegistrationLock() { ReleaseSRWLockExclusive(&registrationLock); }
  RegistrationLock(const RegistrationLock&) = delete;
  RegistrationLock& operator=(const RegistrationLock&) = delete;
};

void Register(PVOID* handle) {
  if (installed && threadsBypassing == 0 && *handle == nullptr) {
    *handle = AddVectoredExceptionHandler(1, FrontstopHandler);
  }
}

void Unregister(PVOID* handle) {
  if (*handle != nullptr) RemoveVectoredExceptionHandler(*handle);
  *handle = nullptr;
}

}  // namespace

void RegisterFrontstop(PVOID* handle) {
  RegistrationLock lock;
  installed = true;
  Register(handle);
}

void UnregisterFrontstop(PVOID* handle) {
  RegistrationLock lock;
  installed = false;
  Unregister(handle);
}

void SuspendFrontstop(PVOID* handle) {
  RegistrationLock lock;
  ++threadsBypassing;
  Unregister(handle);
}

void ResumeFrontstop(PVOID* handle) {
  RegistrationLock lock;
  if (threadsBypassing > 0) --threadsBypassing;
  // Only the last thread to leave re-registers: with two threads bypassing, the first Resume
  // leaves the count at 1 and Register does nothing, and the second brings it to 0 and adds the
  // handler.
  Register(handle);
}
