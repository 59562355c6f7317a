// A host for the pipeline tests: runs the steps named on its command line, in
// order, and prints one line per step, "<step> 0x<result>", plus a few facts
// ("thread <id>", "child <pid>"). Steps:
//   coinit                   CoInitializeEx, apartment-threaded
//   init:F                   Quorvel_Initialize(F)
//   initopt:F:V[:text]       Quorvel_InitializeWithOptions(F, V, text or null)
//   initnc:F                 Quorvel_InitializeNoCrash(F, this program's folder)
//   abort:text | abortn:N    Quorvel_UserAbort(L"%s", text or N generated characters)
//   installn:N               Quorvel_InstallFail(L"%s", N generated characters)
//   managed:a:b              Quorvel_ManagedException(a, b, null, null)
//   managednull              Quorvel_ManagedException(null, null, null, null)
//   addfile:PATH             Quorvel_AddFile(PATH, 1, 0)
//   crash                    a real access violation, filed from a vectored
//                            handler through Quorvel_UnmanagedException
//   watch:PID | watchself[:label]  Quorvel_StartMonitoringProcess
//   unwatch:PID              Quorvel_StopMonitoringProcess
//   unwatchchild:N           Quorvel_StopMonitoringProcess of the N-th child
//   child:MS:CODE            starts "pipeline_host sleep:MS exit:CODE", prints
//                            "child <pid>" and watches it
//   onmonitor:report|watch   once the monitor thread next writes debug output,
//                            file a crash report for that output's exception, or
//                            watch this process, from that thread (which it
//                            prints as "monitor-thread <id>"; the call's result
//                            as "from-monitor 0x<result>")
//   hold:MS                  waits up to MS for the event
//                            "QuorvelPipelineGo<own pid>", which a test sets
//   ready                    sets the event "QuorvelPipelineReady<own pid>"
//   spawn:wait|nowait ...    starts this program with the remaining steps (it
//                            shares this one's output), prints "spawned <pid>", waits
//                            for that child's "ready" or not, and ends
//   delete:name              deletes a file beside this program
//   sleep:MS | exit:CODE | shutdown
// pipeline_core_host, built from the same source on the library's code, adds:
//   lock | unlock            enter or leave reporterLock on this thread
//   stopmonitor              stop the monitor thread (as a failed wait would end it)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_steps.h"
#include "quorvel.h"
#ifdef PIPELINE_CORE_HOST
#include "reporter.h"
#endif

namespace {

DWORD mainThreadId = 0;
std::vector<DWORD> children;
volatile LONG monitorAction = 0;  // 0 none, 1 report, 2 watch
void* monitorHandler = nullptr;

void Say(const char* what, unsigned long value) {
  printf("%s %lu\n", what, value);
  fflush(stdout);
}

// "0123456789" repeated: a test can rebuild any prefix.
std::wstring Generated(DWORD count) {
  std::wstring text;
  for (DWORD i = 0; i < count; ++i) text.push_back(static_cast<wchar_t>(L'0' + i % 10));
  return text;
}

// Starts this program again; with shareOutput the child writes into our output.
DWORD StartSelf(const std::wstring& arguments, bool shareOutput, HANDLE* processOut) {
  std::wstring commandLine = L"\"" + OwnPath() + L"\" " + arguments;
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (shareOutput) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(OwnPath().c_str(), buffer.data(), nullptr, nullptr, shareOutput, 0, nullptr, nullptr, &startup,
                      &info)) {
    return 0;
  }
  CloseHandle(info.hThread);
  if (processOut) {
    *processOut = info.hProcess;
  } else {
    CloseHandle(info.hProcess);
  }
  return info.dwProcessId;
}

HANDLE OwnEvent(const wchar_t* prefix, DWORD processId) {
  wchar_t name[64];
  _snwprintf(name, 64, L"%s%lu", prefix, processId);
  name[63] = 0;
  return CreateEventW(nullptr, TRUE, FALSE, name);
}

LONG CALLBACK FileAccessViolation(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
  HRESULT hr = Quorvel_UnmanagedException(pointers);
  PrintStep(L"crash-report", static_cast<unsigned long>(hr));
  ExitProcess(7);  // only when the report did not end the process
}

// Debug output raises an exception on the writing thread: a host handler that
// files reports sees it on the monitor thread too.
LONG CALLBACK ActOnMonitorOutput(EXCEPTION_POINTERS* pointers) {
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  const DWORD kWideDebugOutput = 0x4001000A;  // Wine raises only the narrow one
  const DWORD kDebugOutput = 0x40010006;
  if ((code != kWideDebugOutput && code != kDebugOutput) || GetCurrentThreadId() == mainThreadId) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  LONG action = InterlockedExchange(&monitorAction, 0);
  if (action != 0) Say("monitor-thread", GetCurrentThreadId());
  if (action == 1) PrintStep(L"from-monitor", static_cast<unsigned long>(Quorvel_UnmanagedException(pointers)));
  if (action == 2) {
    PrintStep(L"from-monitor", static_cast<unsigned long>(Quorvel_StartMonitoringProcess(GetCurrentProcessId())));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void PrintResult(const Step& step, HRESULT hr) { step.Print(static_cast<unsigned long>(hr)); }

void Abort(const Step& s) {
  std::wstring text = s.Name() == L"abort" ? s.Rest(1) : Generated(s.Number(1));
  PrintResult(s, Quorvel_UserAbort(L"%s", text.c_str()));
}

// Starts the later steps in a child that shares this one's output, and ends.
void Spawn(const Step& s) {
  std::wstring rest;
  for (const std::wstring& later : s.Later()) rest += std::wstring(rest.empty() ? L"" : L" ") + L"\"" + later + L"\"";
  HANDLE child = nullptr;
  DWORD childId = StartSelf(rest, true, &child);
  Say("spawned", childId);
  if (childId != 0 && s.Field(1) == L"wait") {
    HANDLE ready = OwnEvent(L"QuorvelPipelineReady", childId);
    HANDLE waits[2] = {ready, child};
    s.Print(WaitForMultipleObjects(2, waits, FALSE, 30000));
  }
  exit(0);
}

StepTable Steps() {
  StepTable steps = QuorvelSteps();
  steps.insert({
      {L"abort", Abort},
      {L"abortn", Abort},
      {L"installn", [](const Step& s) { PrintResult(s, Quorvel_InstallFail(L"%s", Generated(s.Number(1)).c_str())); }},
      {L"managed",
       [](const Step& s) {
         PrintResult(s, Quorvel_ManagedException(s.Field(1).c_str(), s.Field(2).c_str(), nullptr, nullptr));
       }},
      {L"managednull", [](const Step& s) { PrintResult(s, Quorvel_ManagedException(nullptr, nullptr, nullptr, nullptr)); }},
      {L"addfile", [](const Step& s) { PrintResult(s, Quorvel_AddFile(s.Rest(1).c_str(), 1, 0)); }},
      {L"crash",
       [](const Step&) {
         Say("thread", GetCurrentThreadId());
         Say("base", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))));
         AddVectoredExceptionHandler(1, FileAccessViolation);
         *static_cast<volatile int*>(nullptr) = 1;
       }},
      {L"watch", [](const Step& s) { PrintResult(s, Quorvel_StartMonitoringProcess(s.Number(1))); }},
      {L"unwatchchild",
       [](const Step& s) {
         DWORD index = s.Number(1);
         PrintResult(s, Quorvel_StopMonitoringProcess(index >= 1 && index <= children.size() ? children[index - 1] : 0));
       }},
      {L"watchself", [](const Step& s) { PrintResult(s, Quorvel_StartMonitoringProcess(GetCurrentProcessId())); }},
      {L"unwatch", [](const Step& s) { PrintResult(s, Quorvel_StopMonitoringProcess(s.Number(1))); }},
      {L"child",
       [](const Step& s) {
         DWORD child = StartSelf(L"sleep:" + s.Field(1) + L" exit:" + s.Field(2), false, nullptr);
         children.push_back(child);
         Say("child", child);
         PrintResult(s, Quorvel_StartMonitoringProcess(child));
       }},
      {L"onmonitor",
       [](const Step& s) {
         if (monitorHandler == nullptr) monitorHandler = AddVectoredExceptionHandler(1, ActOnMonitorOutput);
         InterlockedExchange(&monitorAction, s.Field(1) == L"report" ? 1 : 2);
         s.Print(0);
       }},
      {L"hold",
       [](const Step& s) {
         HANDLE go = OwnEvent(L"QuorvelPipelineGo", GetCurrentProcessId());
         s.Print(WaitForSingleObject(go, s.Number(1)));
       }},
      {L"ready",
       [](const Step& s) {
         SetEvent(OwnEvent(L"QuorvelPipelineReady", GetCurrentProcessId()));  // kept open for the process's life
         s.Print(0);
       }},
      {L"spawn", Spawn},
      {L"delete",
       [](const Step& s) { s.Print(DeleteFileW((OwnFolder() + L"\\" + s.Field(1)).c_str()) ? 0 : GetLastError()); }},
      {L"sleep",
       [](const Step& s) {
         Sleep(s.Number(1));
         s.Print(0);
       }},
      {L"exit", [](const Step& s) { exit(static_cast<int>(s.Number(1))); }},
#ifdef PIPELINE_CORE_HOST
      {L"lock",
       [](const Step& s) {
         EnterCriticalSection(&GetOrCreateReporter()->reporterLock);
         s.Print(0);
       }},
      {L"unlock",
       [](const Step& s) {
         LeaveCriticalSection(&GetOrCreateReporter()->reporterLock);
         s.Print(0);
       }},
      {L"stopmonitor",
       [](const Step& s) {
         GetOrCreateReporter()->StopMonitorThread();
         s.Print(0);
       }},
#endif
  });
  return steps;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  mainThreadId = GetCurrentThreadId();
  RunSteps(Steps(), argc, argv);
  return 0;
}
