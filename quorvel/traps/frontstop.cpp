// The first-chance trap. It sees every exception of the process, including the many
// a host raises and handles itself, so it reports on its own only what the host is
// unlikely to handle: an exception on a thread without handlers of its own, or one
// whose innermost handler belongs to system code that lets it through.
#include <cstdint>

#include "quorvel/report_format.h"
#include "traps/handler_chain.h"
#include "traps/rule_match.h"
#include "traps/seh_guard.h"
#include "traps/trap_host.h"
#include "traps/trap_run.h"
#include "traps/trap_set.h"
#include "traps/traps.h"

namespace {

// Raised by the system's debugger-output routine, which handles them itself, on any
// thread. Forced, every debug print of a thread with two registration records (its
// own and the routine's) would end the process as a crash; the library prints too.
constexpr DWORD kDebuggerOutput = 0x40010006;
constexpr DWORD kDebuggerOutputWide = 0x4001000A;

bool IsDebuggerOutput(DWORD code) { return code == kDebuggerOutput || code == kDebuggerOutputWide; }

bool InRange(const AddressRange& range, uint32_t address) { return range.low <= address && address < range.high; }

uint32_t AddressValue(const void* address) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)); }

// Whether the chain's shape alone makes the exception worth a first-chance report.
bool ChainForcesReport(const HandlerChain& chain, const ReportFile& view, const TrapSet& traps,
                       const EXCEPTION_RECORD& record) {
  const uint32_t handler = AddressValue(chain.innermostHandler);
  bool force = chain.innermostHandler == reinterpret_cast<void*>(&QuorvelGuardHandler);
  // Depth 0: only the system's outermost record, nobody on the thread will handle it.
  if (chain.depth == 0 || chain.depth == 2) force = true;
  if (view.initFlag == 0) {
    const AddressRange& rpcrt4 = traps.SystemRange(kRangeRpcrt4);
    if (InRange(rpcrt4, handler) || InRange(traps.SystemRange(kRangeNtdll), handler) ||
        InRange(traps.SystemRange(kRangeMsvcrt), handler)) {
      force = true;
    }
    if (chain.depth < 5 && InRange(traps.SystemRange(kRangeCrtMalloc), handler)) force = true;
    // The RPC runtime raises and handles its own exceptions.
    if (InRange(rpcrt4, AddressValue(record.ExceptionAddress))) force = false;
  }
  return force;
}

}  // namespace

bool FrontstopIgnoresCode(DWORD code) {
  if (code == static_cast<DWORD>(STATUS_STACK_OVERFLOW)) return false;
  TrapHost* host = PublishedTrapHost();
  return host != nullptr && host->Traps().StackOverflowOnly();
}

bool FrontstopDecides(const TrapFacts& facts) {
  const EXCEPTION_RECORD& record = *facts.pointers->ExceptionRecord;
  if (FrontstopIgnoresCode(record.ExceptionCode)) return false;
  TrapHost* host = PublishedTrapHost();
  if (host == nullptr) return false;
  const ReportFile* view = host->View();
  if (view == nullptr) return false;
  const TrapSet& traps = host->Traps();
  if (facts.bypassDepth > 0) return false;
  const HandlerChain chain = WalkHandlerChain(facts.chainHead, StackRange{facts.stackLow, facts.stackHigh});
  if (!chain.intact) return false;
  const bool force = !IsDebuggerOutput(record.ExceptionCode) && ChainForcesReport(chain, *view, traps, record);
  const int verdict = MatchExceptionRules(traps.Rules(), facts.pointers, true);
  return verdict == kVerdictIncluded || (verdict == kVerdictNoRule && force);
}

LONG CALLBACK FrontstopHandler(EXCEPTION_POINTERS* pointers) {
  // The cheap exit first: most hosts that set "stackOverflowOnly" raise exceptions
  // of their own by the thousand.
  if (!FrontstopIgnoresCode(pointers->ExceptionRecord->ExceptionCode)) RunTrap(FrontstopDecides, pointers);
  return EXCEPTION_CONTINUE_SEARCH;
}
