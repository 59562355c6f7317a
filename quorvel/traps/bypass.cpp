// Trap bypass: a host exempts a stretch of its own code, on one thread, from every
// trap. The counter is the thread's own; the frontstop registration it suspends is
// shared (trap_set.h).
#include "traps/trap_host.h"
#include "traps/trap_set.h"
#include "traps/thread_value.h"
#include "traps/trap_bypass.h"

void StartTrapBypass(TrapHost* host) {
  if (host->View() == nullptr) return;
  const int32_t depth = trapBypassDepth.Get() + 1;
  trapBypassDepth.Set(depth);
  if (depth == 1) host->Traps().SuspendFrontstop();
}

// An end without a start takes the counter below 0: the thread is then not
// bypassed, and the start that brings it back to 0 suspends nothing.
void EndTrapBypass(TrapHost* host) {
  if (host->View() == nullptr) return;
  const int32_t depth = trapBypassDepth.Get() - 1;
  trapBypassDepth.Set(depth);
  if (depth == 0) host->Traps().ResumeFrontstop();
}
