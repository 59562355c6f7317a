// A host whose threads keep working while its main thread shuts the library down.
// Runs the steps named on its command line in order and prints one line per step,
// "<step> 0x<value>"; reaching the end it prints "end" and exits with 7.
//   the steps every host shares (common/host_steps.h)
//   loggers:N        N threads call Quorvel_AddText, Quorvel_AddFile and
//                    Quorvel_RemoveFile in turn until one of them fails
//   joinloggers      waits up to 20 s for them; prints "logger 0x<failure>" for each
//                    and "calls 0x<count>"
//   abortthread:T    a thread that will call Quorvel_UserAbort(T) at "go"
//   avthread         a thread that will write to address 0x10 at "go"
//   go               lets the waiting thread run (prints nothing: the next step
//                    follows at once)
//   spin:N           N rounds of an empty loop (finer than a sleep)
//   sleep:MS         Sleep(MS)
//
// Started as the user-interface program (a single argument ending in ".qvrp") it
// opens that report in the report folder and appends one line to the file named by
// QUORVEL_CLIENT_RECORD: "opened <report kind>" or "missing <error>".
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "../crash_host/faults.h"
#include "host_steps.h"
#include "quorvel.h"
#include "quorvel/report_format.h"

namespace {

constexpr int kRanToTheEnd = 7;

// --- the stand-in user-interface program ---

void AppendRecord(const std::string& line) {
  wchar_t path[MAX_PATH] = L"";
  if (GetEnvironmentVariableW(L"QUORVEL_CLIENT_RECORD", path, MAX_PATH) == 0) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

int CheckReport(const wchar_t* name) {
  wchar_t local[MAX_PATH] = L"";
  SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, FALSE);
  const std::wstring path = std::wstring(local) + L"\\Marlune\\Quorvel\\" + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  char line[64];
  if (file == INVALID_HANDLE_VALUE) {
    snprintf(line, sizeof(line), "missing %lu", GetLastError());
    AppendRecord(line);
    return 1;
  }
  uint32_t kind = 0xFFFFFFFF;
  DWORD read = 0;
  SetFilePointer(file, report_offset::kReportKind, nullptr, FILE_BEGIN);
  ReadFile(file, &kind, sizeof(kind), &read, nullptr);
  CloseHandle(file);
  snprintf(line, sizeof(line), "opened %u", kind);
  AppendRecord(line);
  return 0;
}

bool IsReportName(const wchar_t* argument) {
  const size_t length = wcslen(argument);
  return length > 5 && wcscmp(argument + length - 5, L".qvrp") == 0;
}

// --- the host ---

volatile LONG calls = 0;

struct Logger {
  HANDLE thread = nullptr;
  HRESULT failure = S_OK;
};
std::vector<Logger*> loggers;

DWORD WINAPI LoggerProc(void* argument) {
  Logger* logger = static_cast<Logger*>(argument);
  const wchar_t* path = L"C:\\race\\attached.log";
  for (unsigned round = 0;; ++round) {
    HRESULT hr;
    switch (round % 3) {
      case 0:
        hr = Quorvel_AddText(L"line %u of thread %lu", round, GetCurrentThreadId());
        break;
      case 1:
        hr = Quorvel_AddFile(path, round, 0);
        break;
      default:
        hr = Quorvel_RemoveFile(path);
        break;
    }
    InterlockedIncrement(&calls);
    if (FAILED(hr)) {
      logger->failure = hr;
      return 0;
    }
  }
}

HANDLE goEvent = nullptr;
std::wstring abortText;

DWORD WINAPI AbortProc(void*) {
  WaitForSingleObject(goEvent, INFINITE);
  HRESULT hr = Quorvel_UserAbort(L"%s", abortText.c_str());
  PrintStep(L"abort", static_cast<unsigned long>(hr));
  return 0;
}

DWORD WINAPI AccessViolationProc(void*) {
  WaitForSingleObject(goEvent, INFINITE);
  WriteToLowAddress();
  return 0;
}

void StartWaitingThread(LPTHREAD_START_ROUTINE proc) {
  if (goEvent == nullptr) goEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(CreateThread(nullptr, 0, proc, nullptr, 0, nullptr));
}

StepTable Steps() {
  StepTable steps = QuorvelSteps();
  steps.insert({
      {L"loggers",
       [](const Step& s) {
         for (unsigned long i = 0, n = s.Number(1); i < n; ++i) {
           Logger* logger = new Logger;
           logger->thread = CreateThread(nullptr, 0, LoggerProc, logger, 0, nullptr);
           loggers.push_back(logger);
         }
         s.Print(0);
       }},
      {L"joinloggers",
       [](const Step&) {
         for (Logger* logger : loggers) {
           DWORD waited = WaitForSingleObject(logger->thread, 20000);
           PrintStep(L"logger", waited == WAIT_OBJECT_0 ? static_cast<unsigned long>(logger->failure) : 0xFFFFFFFFul);
         }
         PrintStep(L"calls", static_cast<unsigned long>(calls));
       }},
      {L"abortthread",
       [](const Step& s) {
         abortText = s.Rest(1);
         StartWaitingThread(AbortProc);
         s.Print(0);
       }},
      {L"avthread",
       [](const Step& s) {
         StartWaitingThread(AccessViolationProc);
         s.Print(0);
       }},
      {L"go", [](const Step&) { SetEvent(goEvent); }},
      {L"spin",
       [](const Step& s) {
         for (volatile unsigned long i = 0, n = s.Number(1); i < n; i = i + 1) {
         }
       }},
      {L"sleep", [](const Step& s) { Sleep(s.Number(1)); }},
  });
  return steps;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && IsReportName(argv[1])) return CheckReport(argv[1]);
  RunSteps(Steps(), argc, argv);
  return EndOfSteps(kRanToTheEnd);
}
