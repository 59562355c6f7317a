// A host that initializes Quorvel and then really faults. Runs the steps named on
// its command line in order and prints one line per step, "<step> 0x<value>";
// reaching the end it prints "end" and exits with kRanToTheEnd.
//   coinit                 CoInitializeEx, apartment-threaded
//   init:F                 Quorvel_Initialize(F)
//   initnc:F               Quorvel_InitializeNoCrash(F, the host's own folder)
//   shutdown               Quorvel_Shutdown
//   bypass / endbypass     Quorvel_StartTrapBypass / Quorvel_EndTrapBypass
//   hostfilter             installs the host's own unhandled-exception filter
//   filter                 prints 1 when the current filter is the host's
//   av                     writes to address 0x10 (registers hold marker values)
//   jump:A                 calls code at address A
//   div0 / illegal         integer divide by zero / an illegal instruction
//   overflow               overflows the stack
//   raise:C                raises exception C, which nobody handles
//   handled:C              raises C under a frame handler of the host that
//                          dismisses it, then goes on ("handled:C 0x1")
//   continuecheck          prints 1 when the system calls a vectored continue
//                          handler after a frame handler dismissed an exception
//   debugout:T             writes T to the debugger output under a frame handler
//                          of the host's that lets every exception pass
//   loaducrt               loads ucrtbase.dll (before init, for its handlers to be set)
//   hostinvalid            the host's own invalid-parameter handler in ucrtbase.dll;
//                          it prints "hostinvalid-ran" and lets the call fail
//   hostabort              the host's own SIGABRT handler; prints "hostabort-ran"
//   invalidparam           ucrtbase's strcpy_s with a null destination
//   purecall               ucrtbase's _purecall, what a pure virtual slot calls
//   purevirtual            the C++ runtime's pure virtual slot (__cxa_pure_virtual)
//   abort                  abort()
//   catchterminate         Quorvel_CatchTerminate
//   terminate              std::terminate()
//   fastfail:C             __fastfail(C)
//   loadlib:NAME           LoadLibrary(NAME); prints its load address
//   freelib:NAME           FreeLibrary of the loaded NAME
//   callfault:NAME         calls FaultHere of the loaded NAME (fault_module.dll under
//                          any name), which writes to address 0x10
//   callfreed:NAME         loads NAME, unloads it and calls where its FaultHere was
//   thread:STEP            runs one step on a new thread and waits for it
//   together:N:STEP        N threads run STEP at the same moment
//   hold:STEP              a second thread runs STEP and stays alive; later
//                          steps run while it holds (for example its bypass)
// At start it prints "base", its own load address, and "thread", its id.
#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "faults.h"
#include "host_steps.h"
#include "quorvel.h"

namespace {

constexpr int kRanToTheEnd = 7;

LONG WINAPI HostFilter(EXCEPTION_POINTERS* pointers) {
  PrintStep(L"hostfilter-ran", pointers->ExceptionRecord->ExceptionCode);
  return EXCEPTION_CONTINUE_SEARCH;
}

volatile LONG continueCalls = 0;

LONG CALLBACK CountContinue(EXCEPTION_POINTERS*) {
  InterlockedIncrement(&continueCalls);
  return EXCEPTION_CONTINUE_SEARCH;
}

const StepTable& Steps();

}  // namespace

extern "C" void __cxa_pure_virtual();

namespace {

template <typename T>
T Ucrt(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ucrtbase.dll"), name)));
}

void __cdecl HostInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
  PrintStep(L"hostinvalid-ran", 1);
}

void __cdecl HostAbort(int signal) { PrintStep(L"hostabort-ran", static_cast<unsigned long>(signal)); }


struct ThreadStep {
  std::wstring step;
  HANDLE go = nullptr;     // waited on before running, when set
  HANDLE ready = nullptr;  // set once the thread is about to wait or has run
  HANDLE stay = nullptr;   // waited on after running, when set
};

DWORD WINAPI RunThreadStep(void* argument) {
  ThreadStep* task = static_cast<ThreadStep*>(argument);
  PrintStep(L"thread", GetCurrentThreadId());
  if (task->go != nullptr) {
    SetEvent(task->ready);
    WaitForSingleObject(task->go, INFINITE);
  }
  RunStep(Steps(), Step(task->step));
  if (task->ready != nullptr) SetEvent(task->ready);
  if (task->stay != nullptr) WaitForSingleObject(task->stay, INFINITE);
  return 0;
}

void Together(int count, const std::wstring& step) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<ThreadStep> tasks(count);
  std::vector<HANDLE> threads;
  for (ThreadStep& task : tasks) {
    task.step = step;
    task.go = go;
    task.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    threads.push_back(CreateThread(nullptr, 0, RunThreadStep, &task, 0, nullptr));
    WaitForSingleObject(task.ready, INFINITE);
  }
  SetEvent(go);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
}

std::vector<ThreadStep*> holders;

StepTable MakeSteps() {
  StepTable steps = QuorvelSteps();
  steps.insert({
      {L"bypass",
       [](const Step& s) {
         Quorvel_StartTrapBypass();
         s.Print(0);
       }},
      {L"endbypass",
       [](const Step& s) {
         Quorvel_EndTrapBypass();
         s.Print(0);
       }},
      {L"hostfilter",
       [](const Step& s) {
         SetUnhandledExceptionFilter(HostFilter);
         s.Print(0);
       }},
      {L"filter",
       [](const Step& s) {
         LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
         SetUnhandledExceptionFilter(current);
         s.Print(current == HostFilter);
       }},
      {L"av", [](const Step&) { WriteToLowAddress(); }},
      {L"jump", [](const Step& s) { JumpTo(s.Number(1)); }},
      {L"div0", [](const Step&) { DivideByZero(); }},
      {L"illegal", [](const Step&) { IllegalInstruction(); }},
      {L"overflow", [](const Step&) { OverflowStack(); }},
      {L"raise", [](const Step& s) { RaiseException(s.Number(1), 0, 0, nullptr); }},
      {L"handled",
       [](const Step& s) {
         RaiseHandled(s.Number(1));
         s.Print(1);
       }},
      {L"continuecheck",
       [](const Step& s) {
         PVOID handler = AddVectoredContinueHandler(1, CountContinue);
         RaiseHandled(0xE0000077);
         RemoveVectoredContinueHandler(handler);
         s.Print(continueCalls > 0);
       }},
      {L"debugout",
       [](const Step& s) {
         DebugOutputUnderOwnHandler(s.Rest(1).c_str());
         s.Print(1);
       }},
      {L"loaducrt", [](const Step& s) { s.Print(LoadLibraryW(L"ucrtbase.dll") != nullptr); }},
      {L"hostinvalid",
       [](const Step& s) {
         using Handler = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t);
         auto set = Ucrt<Handler(__cdecl*)(Handler)>("_set_invalid_parameter_handler");
         set(HostInvalidParameter);
         s.Print(0);
       }},
      {L"hostabort",
       [](const Step& s) {
         signal(SIGABRT, HostAbort);
         s.Print(0);
       }},
      {L"invalidparam",
       [](const Step& s) {
         auto copy = Ucrt<int(__cdecl*)(char*, size_t, const char*)>("strcpy_s");
         s.Print(static_cast<unsigned long>(copy(nullptr, 0, "x")));
       }},
      {L"purecall",
       [](const Step& s) {
         Ucrt<void(__cdecl*)()>("_purecall")();
         s.Print(0);
       }},
      {L"purevirtual",
       [](const Step& s) {
         __cxa_pure_virtual();  // what the C++ runtime puts in a pure virtual slot
         s.Print(0);
       }},
      {L"abort", [](const Step&) { abort(); }},
      {L"catchterminate",
       [](const Step& s) {
         Quorvel_CatchTerminate();
         s.Print(0);
       }},
      {L"terminate", [](const Step&) { std::terminate(); }},
      {L"fastfail",
       [](const Step& s) {
         const unsigned long code = s.Number(1);
         asm volatile("int $0x29" : : "c"(code) : "memory");
         s.Print(0);
       }},
      {L"loadlib",
       [](const Step& s) {
         s.Print(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(LoadLibraryW(s.Rest(1).c_str()))));
       }},
      {L"freelib", [](const Step& s) { s.Print(FreeLibrary(GetModuleHandleW(s.Rest(1).c_str()))); }},
      {L"callfault",
       [](const Step& s) {
         HMODULE module = GetModuleHandleW(s.Rest(1).c_str());
         reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "FaultHere")))();
         s.Print(0);
       }},
      {L"callfreed",
       [](const Step& s) {
         HMODULE module = LoadLibraryW(s.Rest(1).c_str());
         void* code = reinterpret_cast<void*>(GetProcAddress(module, "FaultHere"));
         s.Print(FreeLibrary(module));
         reinterpret_cast<void (*)()>(code)();
       }},
      {L"thread",
       [](const Step& s) {
         ThreadStep task;
         task.step = s.Rest(1);
         HANDLE thread = CreateThread(nullptr, 0, RunThreadStep, &task, 0, nullptr);
         WaitForSingleObject(thread, INFINITE);
         CloseHandle(thread);
       }},
      {L"together", [](const Step& s) { Together(static_cast<int>(s.Number(1)), s.Rest(2)); }},
      {L"hold",
       [](const Step& s) {
         ThreadStep* task = new ThreadStep;
         task->step = s.Rest(1);
         task->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
         task->stay = CreateEventW(nullptr, TRUE, FALSE, nullptr);
         CreateThread(nullptr, 0, RunThreadStep, task, 0, nullptr);
         WaitForSingleObject(task->ready, INFINITE);
         holders.push_back(task);
       }},
  });
  return steps;
}

const StepTable& Steps() {
  static const StepTable steps = MakeSteps();
  return steps;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  PrintStep(L"base", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))));
  PrintStep(L"thread", GetCurrentThreadId());
  RunSteps(Steps(), argc, argv);
  for (ThreadStep* task : holders) SetEvent(task->stay);
  return EndOfSteps(kRanToTheEnd);
}
