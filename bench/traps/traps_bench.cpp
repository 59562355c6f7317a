// One first-chance exception that the host raises and handles itself (its own frame
// handler dismisses it), without the traps and with the frontstop in place, side by
// side in one run:
//   - no traps;
//   - an empty first-chance handler of the host's own: what the system charges for any
//     such handler, the floor under every frontstop figure;
//   - "stackOverflowOnly": the frontstop's early exit;
//   - the full path: trap gate, guard, chain walk (one record of the host's, and 32),
//     rules without a module;
//   - the full path with a rule naming a module: one module lookup per exception.
// The reporter looks initialized to the traps (its view is ordinary memory, as in the
// unit tests); nothing here is reported. Prints per-exception times and their ratio
// to "no traps", from the median and from the lower quartile of many short rounds,
// each timing every variant in turn: on a machine that other work shares, a round
// that lost the processor for a time slice reads slow, which only ever adds time.
//   bench_traps [exceptions per round, default 3000] [rounds, default 61]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../common/bench_clock.h"
#include "../common/bench_stats.h"
#include "reporter.h"
#include "traps/module_name.h"
#include "traps/thread_block.h"

namespace {

constexpr DWORD kHostCode = 0xE0000001;
constexpr int kDeepChain = 32;

EXCEPTION_DISPOSITION __cdecl HostDismisses(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) == 0 &&
      record->ExceptionCode == kHostCode) {
    return ExceptionContinueExecution;
  }
  return ExceptionContinueSearch;
}

EXCEPTION_DISPOSITION __cdecl HostPassesOn(EXCEPTION_RECORD*, void*, CONTEXT*, void*) {
  return ExceptionContinueSearch;
}

void Push(EXCEPTION_REGISTRATION_RECORD& record, EXCEPTION_DISPOSITION(__cdecl* handler)(EXCEPTION_RECORD*, void*,
                                                                                          CONTEXT*, void*)) {
  record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(handler);
  record.Next = CurrentThreadBlock()->ExceptionList;
  CurrentThreadBlock()->ExceptionList = &record;
}

void Pop(EXCEPTION_REGISTRATION_RECORD& record) { CurrentThreadBlock()->ExceptionList = record.Next; }

// The host's own pattern: a frame handler around code that raises.
void RaiseAndHandle() {
  EXCEPTION_REGISTRATION_RECORD record;
  Push(record, HostDismisses);
  RaiseException(kHostCode, 0, 0, nullptr);
  Pop(record);
}

LONG CALLBACK EmptyHandler(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

struct Variant {
  const char* name;
  bool emptyHandler;
  bool traps;
  bool stackOverflowOnly;
  int outerRecords;  // pass-on records of the host's below the one that handles
  bool moduleRule;
  std::vector<double> perException;
};

double TimeOne(CReporter& reporter, Variant& variant, int exceptions) {
  TrapSettings settings;
  settings.frontstopTrapper = true;
  settings.stackOverflowOnly = variant.stackOverflowOnly;
  if (variant.moduleRule) {
    ExceptionRule rule;
    rule.firstCode = rule.lastCode = kHostCode;
    rule.module = L"nosuchmodule";  // looked up, never matches: nothing is reported
    rule.toAddress = 0xFFFFFFFF;
    settings.rules.push_back(rule);
  }
  reporter.Traps().Configure(settings, false);
  if (variant.traps) reporter.Traps().Install();
  void* empty = variant.emptyHandler ? AddVectoredExceptionHandler(1, EmptyHandler) : nullptr;
  // On the stack, where a host's records are.
  EXCEPTION_REGISTRATION_RECORD outer[kDeepChain];
  for (int i = 0; i < variant.outerRecords; ++i) Push(outer[i], HostPassesOn);
  const double start = BenchSeconds();
  for (int i = 0; i < exceptions; ++i) RaiseAndHandle();
  const double elapsed = BenchSeconds() - start;
  for (int i = variant.outerRecords - 1; i >= 0; --i) Pop(outer[i]);
  if (empty != nullptr) RemoveVectoredExceptionHandler(empty);
  if (variant.traps) reporter.Traps().Remove();
  return elapsed / exceptions;
}

// The pieces the full path may call, alone, for the closing figures.
double TimeQuery(int calls) {
  MEMORY_BASIC_INFORMATION region;
  const double start = BenchSeconds();
  for (int i = 0; i < calls; ++i) VirtualQueryEx(GetCurrentProcess(), &region, &region, sizeof(region));
  return (BenchSeconds() - start) / calls;
}

double TimeModuleLookup(int calls) {
  const double start = BenchSeconds();
  for (int i = 0; i < calls; ++i) {
    wchar_t name[260] = L"";
    GetAddressModuleName(reinterpret_cast<const void*>(&RaiseException), name, 260, true, nullptr);
  }
  return (BenchSeconds() - start) / calls;
}

}  // namespace

int main(int argc, char** argv) {
  const int exceptions = argc > 1 ? atoi(argv[1]) : 3000;
  const int rounds = argc > 2 ? atoi(argv[2]) : 61;

  std::vector<uint8_t> view(sizeof(ReportFile), 0);
  CReporter* reporter = GetOrCreateReporter();
  reporter->ReportFilePart().UseImage(reinterpret_cast<ReportFile*>(view.data()));

  Variant variants[] = {
      {"no traps", false, false, false, 0, false, {}},
      {"an empty first-chance handler (the floor)", true, false, false, 0, false, {}},
      {"frontstop, stackOverflowOnly (early exit)", false, true, true, 0, false, {}},
      {"frontstop, full path, chain of 2 records", false, true, false, 0, false, {}},
      {"frontstop, full path, chain of 34 records", false, true, false, kDeepChain, false, {}},
      {"frontstop, full path, rule naming a module", false, true, false, 0, true, {}},
  };
  std::vector<double> query, lookup;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts with another variant, so that no variant always runs first.
    const int count = static_cast<int>(sizeof(variants) / sizeof(variants[0]));
    for (int i = 0; i < count; ++i) {
      Variant& variant = variants[(round + i) % count];
      variant.perException.push_back(TimeOne(*reporter, variant, exceptions));
    }
    query.push_back(TimeQuery(exceptions));
    lookup.push_back(TimeModuleLookup(exceptions));
  }

  printf("One first-chance exception the host handles itself (%d per round, %d rounds):\n", exceptions, rounds);
  printf("  %-45s %8s %6s   %8s %6s\n", "", "median", "", "lower q.", "");
  const double baseline = Median(variants[0].perException);
  const double quietBaseline = LowerQuartile(variants[0].perException);
  for (Variant& variant : variants) {
    const double median = Median(variant.perException);
    const double quiet = LowerQuartile(variant.perException);
    printf("  %-45s %6.2f us  x%.2f   %6.2f us  x%.2f\n", variant.name, median * 1e6, median / baseline, quiet * 1e6,
           quiet / quietBaseline);
  }
  printf("For comparison, alone:\n");
  printf("  %-45s %8.2f us\n", "VirtualQueryEx", Median(query) * 1e6);
  printf("  %-45s %8.2f us\n", "module lookup (query and module file name)", Median(lookup) * 1e6);
  printf("(what dominates: the system's exception dispatch; on the full path one memory query when\n"
         " a registration record lies off the thread's stack; with a rule naming a module, its lookup)\n");

  reporter->ReportFilePart().UseImage(nullptr);
  delete reporter;
  return 0;
}
