// Quorvel_AddText against formatting the same text alone into a stack buffer, side
// by side in one run: one thread, then four threads at once. Each round times three
// kinds back to back: formatting alone, the floor (formatting, then a critical
// section like the log's around a copy) and AddText. Prints per-call times and their ratio two ways: the median of
// the rounds' ratios, and the ratio of each kind's lower quartile. On a machine that
// other work shares, a round that loses the processor for a time slice (several
// milliseconds) reads tens of percent slow, and the machine's speed drifts between
// rounds: rounds are therefore short and many, one thread's run on the main
// thread, the four threads' on threads that stay, and each ratio is taken within
// one round.
//   bench_addtext [calls per round and thread, default 1000] [rounds, default 301]
#include <windows.h>

#include "../common/bench_clock.h"
#include "../common/bench_stats.h"
#include "../common/host_folder.h"
#include <shlobj.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "quorvel.h"

namespace {

const wchar_t kFormat[] = L"request %d from %s took %d ms (%s)";
volatile wchar_t sink;

// What AddText does before it stores: the same formatter, the same buffer size.
void FormatAlone(const wchar_t* format, ...) {
  wchar_t buffer[2048];
  va_list args;
  va_start(args, format);
  _vsnwprintf_s(buffer, 2048, _TRUNCATE, format, args);
  va_end(args);
  sink = buffer[7];
}

// The floor under AddText: the same formatting, then a lock of the kind the log is
// written under (a critical section, spin count 0) held for a copy of the text into
// a ring. What AddText costs above this is the library's; up to it, the lock's.
CRITICAL_SECTION floorLock;
wchar_t floorRing[32768];
unsigned floorAt = 0;

void FormatAndLock(const wchar_t* format, ...) {
  wchar_t buffer[2048];
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf_s(buffer, 2048, _TRUNCATE, format, args);
  va_end(args);
  const unsigned length = n > 0 ? static_cast<unsigned>(n) + 1 : 1;
  EnterCriticalSection(&floorLock);
  if (floorAt + length > 32768) floorAt = 0;
  wmemcpy(floorRing + floorAt, buffer, length);
  floorAt += length;
  LeaveCriticalSection(&floorLock);
}

void Format(int i) { FormatAlone(kFormat, i, L"worker-thread", i % 1000, L"cache hit"); }
void Floor(int i) { FormatAndLock(kFormat, i, L"worker-thread", i % 1000, L"cache hit"); }
void Add(int i) { Quorvel_AddText(kFormat, i, L"worker-thread", i % 1000, L"cache hit"); }

// Threads that stay for the whole run: each timing hands them the call to make and
// waits until all are done, so that neither a thread's start nor an idle pause
// before it is timed.
class Workers {
 public:
  explicit Workers(int count) : slots_(static_cast<size_t>(count)) {
    for (Slot& slot : slots_) {
      slot.owner = this;
      slot.go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      slot.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      slot.thread = CreateThread(nullptr, 0, Run, &slot, 0, nullptr);
      dones_.push_back(slot.done);
    }
  }
  ~Workers() {
    call_ = nullptr;  // tells the threads to end
    for (Slot& slot : slots_) SetEvent(slot.go);
    for (Slot& slot : slots_) {
      WaitForSingleObject(slot.thread, INFINITE);
      CloseHandle(slot.thread);
      CloseHandle(slot.go);
      CloseHandle(slot.done);
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Nanoseconds per call with every thread making `calls` calls, from the common
  // start to the last thread's end.
  double TimePerCall(void (*call)(int), int calls) {
    call_ = call;
    calls_ = calls;
    const double begin = BenchSeconds();
    for (Slot& slot : slots_) SetEvent(slot.go);
    WaitForMultipleObjects(static_cast<DWORD>(dones_.size()), dones_.data(), TRUE, INFINITE);
    const double elapsed = BenchSeconds() - begin;
    return elapsed * 1e9 / (static_cast<double>(calls) * static_cast<double>(slots_.size()));
  }

 private:
  struct Slot {
    Workers* owner;
    HANDLE go, done, thread;
  };
  static DWORD WINAPI Run(void* parameter) {
    Slot* slot = static_cast<Slot*>(parameter);
    for (;;) {
      WaitForSingleObject(slot->go, INFINITE);
      void (*call)(int) = slot->owner->call_;
      if (call == nullptr) return 0;
      for (int i = 0; i < slot->owner->calls_; ++i) call(i);
      SetEvent(slot->done);
    }
  }
  std::vector<Slot> slots_;
  std::vector<HANDLE> dones_;
  void (*volatile call_)(int) = nullptr;
  volatile int calls_ = 0;
};

// Nanoseconds per call; one thread's calls run on this thread.
double TimePerCall(void (*call)(int), int calls, Workers* workers) {
  if (workers != nullptr) return workers->TimePerCall(call, calls);
  const double begin = BenchSeconds();
  for (int i = 0; i < calls; ++i) call(i);
  return (BenchSeconds() - begin) * 1e9 / calls;
}

void Compare(const char* label, int calls, int threads, int rounds) {
  std::unique_ptr<Workers> workers(threads > 1 ? new Workers(threads) : nullptr);
  std::vector<double> format, floor, add, ratio, floorRatio;
  for (int r = 0; r < rounds; ++r) {
    double f = TimePerCall(Format, calls, workers.get());
    double l = TimePerCall(Floor, calls, workers.get());
    double a = TimePerCall(Add, calls, workers.get());
    format.push_back(f);
    floor.push_back(l);
    add.push_back(a);
    ratio.push_back(a / f);
    floorRatio.push_back(l / f);
  }
  printf("%-10s median: format alone %5.0f ns/call, Quorvel_AddText %5.0f ns/call, ratio %.2f "
         "(floor: format and lock %5.0f ns/call, ratio %.2f)\n",
         label, Median(format), Median(add), Median(ratio), Median(floor), Median(floorRatio));
  printf("%-10s lower quartile: format alone %5.0f ns/call, Quorvel_AddText %5.0f ns/call, ratio %.2f "
         "(floor %.2f)\n",
         "", LowerQuartile(format), LowerQuartile(add), LowerQuartile(add) / LowerQuartile(format),
         LowerQuartile(floor) / LowerQuartile(format));
}

// A folder with the configuration and a stand-in user-interface program.
std::wstring PrepareFolder() {
  std::wstring folder = PrepareBenchFolder(L"qvbench-");
  WriteBenchFile(folder + L"\\QuorvelConfig.xml",
                 "<?xml version=\"1.0\"?>\n<quorvel><runtime><enabled>true</enabled></runtime></quorvel>\n");
  return folder;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int calls = argc > 1 ? _wtoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? _wtoi(argv[2]) : 301;
  if (calls <= 0 || rounds <= 0) return 2;

  InitializeCriticalSectionAndSpinCount(&floorLock, 0);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring folder = PrepareFolder();
  HRESULT hr = Quorvel_InitializeNoCrash(0, folder.c_str());
  if (hr != S_OK) {
    printf("Quorvel_InitializeNoCrash failed: 0x%08lX\n", static_cast<unsigned long>(hr));
    RemoveBenchFolder(folder);
    return 1;
  }
  // Waking four threads must stay small beside a timing: five times the calls in
  // a fifth of the rounds.
  printf("64-KB log (wraps all the time), text of %d characters; 1 thread: %d calls a round, %d rounds; "
         "4 threads: %d calls a round and thread, %d rounds\n",
         static_cast<int>(wcslen(L"request 12345 from worker-thread took 345 ms (cache hit)")), calls, rounds, calls * 5,
         rounds / 5 + 1);
  Compare("1 thread", calls, 1, rounds);
  Compare("4 threads", calls * 5, 4, rounds / 5 + 1);

  Quorvel_Shutdown();
  RemoveBenchFolder(folder);
  CoUninitialize();
  return 0;
}
