// The trap for dismissed exceptions: any exception that a handler dismissed and that
// no exclude rule covers is reported before execution continues.
#include "traps/rule_match.h"
#include "traps/trap_host.h"
#include "traps/trap_run.h"
#include "traps/trap_set.h"
#include "traps/traps.h"

bool BackstopDecides(const TrapFacts& facts) {
  TrapHost* host = PublishedTrapHost();
  if (host == nullptr) return false;
  const int verdict = MatchExceptionRules(host->Traps().Rules(), facts.pointers, false);
  return verdict != kVerdictExcluded && facts.bypassDepth <= 0;
}

LONG CALLBACK BackstopHandler(EXCEPTION_POINTERS* pointers) {
  RunTrap(BackstopDecides, pointers);
  return EXCEPTION_CONTINUE_SEARCH;
}
