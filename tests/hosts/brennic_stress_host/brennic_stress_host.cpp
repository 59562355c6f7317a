// A host that drives Brennic.dll from several threads at once, for the tests that
// count what became of every event and detection. Options, in any order:
//   threads=N        intake threads (default 4)
//   errors=N         error events in all, queued with VrelQuorvel(id, "stress", 0),
//                    ids "e<thread>-<n>"
//   detections=N     virus detections in all, VrelReportVirusInfo("V<n % names>", path)
//   names=N          distinct virus names (default 50)
//   send=KIND        what a further thread does every `every` ms while intake runs:
//                    deal1 (DealWithList(1, 1)), deal3 (DealWithList(3, 1)),
//                    errortime (Run32Send "errortime"), deal20, deal21
//                    (DealWithList(2, 0 or 1)), virustime; a comma-separated list
//                    takes them in turn
//   every=MS         (default 50)
//   settle=MS        wait between the end of intake and the unload (default 0)
//   pace=N           each intake thread sleeps 1 ms after every N items (default 0:
//                    never), so that sends fall between its calls
// Then FreeLibrary, on the main thread, while nothing else calls the library.
// Prints "sends N" and "unload-ms N".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "brennic.h"

namespace {

struct Options {
  int threads = 4;
  int errors = 0;
  int detections = 0;
  int names = 50;
  std::vector<std::wstring> sends;
  DWORD every = 50;
  DWORD settle = 0;
  int pace = 0;
};

HMODULE brennic = nullptr;

template <typename Function>
Function Export(const char* name) {
  FARPROC address = GetProcAddress(brennic, name);
  if (address == nullptr) {
    printf("no export %s\n", name);
    ExitProcess(4);
  }
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

Options Parse(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    size_t equals = arg.find(L'=');
    std::wstring key = arg.substr(0, equals);
    std::wstring value = equals == std::wstring::npos ? L"" : arg.substr(equals + 1);
    int number = _wtoi(value.c_str());
    if (key == L"threads") options.threads = number;
    else if (key == L"errors") options.errors = number;
    else if (key == L"detections") options.detections = number;
    else if (key == L"names") options.names = number;
    else if (key == L"every") options.every = static_cast<DWORD>(number);
    else if (key == L"settle") options.settle = static_cast<DWORD>(number);
    else if (key == L"pace") options.pace = number;
    else if (key == L"send") {
      for (size_t start = 0; start <= value.size();) {
        size_t comma = value.find(L',', start);
        if (comma == std::wstring::npos) comma = value.size();
        options.sends.push_back(value.substr(start, comma - start));
        start = comma + 1;
      }
    } else {
      printf("unknown option %ls\n", arg.c_str());
      ExitProcess(2);
    }
  }
  return options;
}

void Send(const std::wstring& kind) {
  auto deal = Export<DealWithListFunction>("DealWithList");
  auto run32 = Export<Run32SendFunction>("Run32Send");
  if (kind == L"deal1") deal(1, 1);
  else if (kind == L"deal3") deal(3, 1);
  else if (kind == L"deal20") deal(2, 0);
  else if (kind == L"deal21") deal(2, 1);
  else if (kind == L"errortime") {
    char text[] = "errortime";
    run32(nullptr, nullptr, text, SW_SHOW);
  } else if (kind == L"virustime") {
    char text[] = "virustime";
    run32(nullptr, nullptr, text, SW_SHOW);
  }
}

// Thread t takes every threads-th item, so that the threads interleave.
void Intake(const Options& options, int thread) {
  auto queueError = Export<VrelQuorvelFunction>("VrelQuorvel");
  auto report = Export<VrelReportVirusInfoFunction>("VrelReportVirusInfo");
  int done = 0;
  auto paced = [&] {
    if (options.pace > 0 && ++done % options.pace == 0) Sleep(1);
  };
  for (int n = thread; n < options.errors; n += options.threads) {
    std::wstring id = L"e" + std::to_wstring(thread) + L"-" + std::to_wstring(n);
    queueError(id.c_str(), L"stress", 0, 0);
    paced();
  }
  for (int n = thread; n < options.detections; n += options.threads) {
    std::wstring name = L"V" + std::to_wstring(n % options.names);
    report(name.c_str(), L"C:\\scan\\infected.exe");
    paced();
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options = Parse(argc, argv);
  brennic = LoadLibraryW(L"Brennic.dll");
  if (brennic == nullptr) {
    printf("load failed %lu\n", GetLastError());
    return 3;
  }

  volatile LONG intakeDone = 0;
  int sends = 0;
  std::thread sender([&] {
    if (options.sends.empty()) return;
    while (intakeDone == 0) {
      Send(options.sends[static_cast<size_t>(sends) % options.sends.size()]);
      ++sends;
      Sleep(options.every);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < options.threads; ++t) threads.emplace_back(Intake, std::cref(options), t);
  for (std::thread& thread : threads) thread.join();
  InterlockedExchange(&intakeDone, 1);
  sender.join();
  printf("sends %d\n", sends);

  Sleep(options.settle);
  DWORD started = GetTickCount();
  FreeLibrary(brennic);
  printf("unload-ms %lu\n", static_cast<unsigned long>(GetTickCount() - started));
  fflush(stdout);
  return 0;
}
