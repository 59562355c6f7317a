/*
 * Puts this library's handlers into the invalid-parameter, pure-call and SIGABRT hooks of each C
 * runtime DLL that is already loaded, and takes them out again. The runtimes table holds, for each
 * DLL, the setter functions looked up from it, which hooks were taken and the handlers that were
 * there before. Install fills the table, the handlers read it, and Remove restores from it and
 * then clears it. Each handler turns its failure into a crash report through FileRuntimeFailure,
 * which builds an exception record from the calling thread's registers and hands it to the
 * published host.
 */
#include "traps/runtime_failures.h"

#include <csignal>
#include <cstdint>

#include "quorvel.h"
#include "traps/thread_value.h"
#include "traps/trap_host.h"

namespace {

using InvalidParameterHandler = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t);
using SetInvalidParameterHandlerFn = InvalidParameterHandler(__cdecl*)(InvalidParameterHandler);
using PureCallHandler = void(__cdecl*)();
using SetPureCallHandlerFn = PureCallHandler(__cdecl*)(PureCallHandler);
using SignalHandler = void(__cdecl*)(int);
using SignalFn = SignalHandler(__cdecl*)(int, SignalHandler);

// One C runtime DLL and what the library replaced in it.
struct RuntimeHooks {
  const wchar_t* name;
  HMODULE module;
  SetInvalidParameterHandlerFn setInvalidParameter;
  SetPureCallHandlerFn setPureCall;
  SignalFn signal;
  bool invalidParameterHooked;
  bool pureCallHooked;
  bool abortHooked;
  PureCallHandler previousPureCall;
  SignalHandler previousAbort;
};

// The order is fixed: msvcrt.dll comes first, so FirstPrevious and OnAbortSignal prefer its stored
// handler over the one stored for ucrtbase.dll.
RuntimeHooks runtimes[] = {{L"msvcrt.dll", nullptr, nullptr, nullptr, nullptr, false, false, false, nullptr, nullptr},
                           {L"ucrtbase.dll", nullptr, nullptr, nullptr, nullptr, false, false, false, nullptr, nullptr}};

template <typename T>
T Lookup(HMODULE module, const char* name) {
  // The result is null when the DLL does not export the name, and each caller checks it before
  // use.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// SIG_DFL, SIG_IGN and SIG_ERR are marker values, not handlers that can be called.
bool IsFunction(SignalHandler handler) {
  return handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR;
}

void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
  FileRuntimeFailure(QUORVEL_CODE_INVALID_PARAMETER);
  // Not filed: the runtime's default ends the process.
  TerminateProcess(GetCurrentProcess(), STATUS_INVALID_CRUNTIME_PARAMETER);
}

// The runtime does not say which of its copies called: any runtime's handler the
// host had is called, the first found.
template <typename Previous>
Previous FirstPrevious(Previous RuntimeHooks::*field) {
  for (const RuntimeHooks& runtime : runtimes) {
    if (runtime.*field != nullptr) return runtime.*field;
  }
  return nullptr;
}

void __cdecl OnPureCall() {
  FileRuntimeFailure(QUORVEL_CODE_PURE_CALL);
  // Reached only when FileRuntimeFailure returned, that is, when no report was filed; a null
  // previous handler is skipped.
  if (PureCallHandler previous = FirstPrevious(&RuntimeHooks::previousPureCall)) previous();
  TerminateProcess(GetCurrentProcess(), 3);
}

void __cdecl OnAbortSignal(int signal) {
  FileRuntimeFailure(QUORVEL_CODE_ABORT);
  // Not filed: the host's handler, then abort() goes on to end the process.
  for (const RuntimeHooks& runtime : runtimes) {
    // Only the first runtime with a callable stored handler runs it; when none has one, this
    // returns and abort() carries on.
    if (IsFunction(runtime.previousAbort)) {
      runtime.previousAbort(signal);
      return;
    }
  }
}

}  // namespace

// RtlCaptureContext reads its caller's frame through ebp: this function keeps one.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) void FileRuntimeFailure(DWORD code) {
  // A thread inside a trap bypass files nothing, so the caller's fallback path runs instead.
  if (trapBypassDepth.Get() > 0) return;
  TrapHost* host = PublishedTrapHost();
  if (host == nullptr) return;
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  // RtlCaptureContext records this function's own frame, while the record's address is set apart
  // from it to the return address, the spot in the handler that called this function.
  RtlCaptureContext(&context);
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = code;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = __builtin_return_address(0);
  EXCEPTION_POINTERS pointers = {&record, &context};
  host->ReportCrash(&pointers);
}

void InstallRuntimeFailureTraps(const RuntimeFailureSwitches& switches) {
  for (RuntimeHooks& runtime : runtimes) {
    // GetModuleHandleW finds only DLLs already loaded and takes no reference, so a runtime loaded
    // later keeps its own defaults.
    runtime.module = GetModuleHandleW(runtime.name);
    if (runtime.module == nullptr) continue;
    runtime.setInvalidParameter = Lookup<SetInvalidParameterHandlerFn>(runtime.module, "_set_invalid_parameter_handler");
    runtime.setPureCall = Lookup<SetPureCallHandlerFn>(runtime.module, "_set_purecall_handler");
    runtime.signal = Lookup<SignalFn>(runtime.module, "signal");
    if (switches.invalidParameter && runtime.setInvalidParameter != nullptr) {
      // The setter returns the handler it replaced. With none before, ours stays and is marked
      // hooked. With the host's handler in place, that one is put straight back and Remove leaves
      // this slot alone.
      InvalidParameterHandler previous = runtime.setInvalidParameter(OnInvalidParameter);
      runtime.invalidParameterHooked = previous == nullptr;
      if (previous != nullptr) runtime.setInvalidParameter(previous);  // the host's own stays
    }
    if (switches.pureCall && runtime.setPureCall != nullptr) {
      // Stored even when null, because Remove puts back exactly this value.
      runtime.previousPureCall = runtime.setPureCall(OnPureCall);
      runtime.pureCallHooked = true;
    }
    if (switches.abortSignal && runtime.signal != nullptr) {
      SignalHandler previous = runtime.signal(SIGABRT, OnAbortSignal);
      // SIG_ERR means signal refused the change. Any other previous value, SIG_DFL included, is
      // kept so that Remove can restore it.
      runtime.abortHooked = previous != SIG_ERR;
      runtime.previousAbort = runtime.abortHooked ? previous : nullptr;
    }
  }
}

void RemoveRuntimeFailureTraps() {
  for (RuntimeHooks& runtime : runtimes) {
    if (runtime.invalidParameterHooked) {
      // Restoring and reading happen in one call: if what comes back is not ours, the host
      // installed its own since then, so that one is put back.
      InvalidParameterHandler current = runtime.setInvalidParameter(nullptr);
      if (current != OnInvalidParameter) runtime.setInvalidParameter(current);
    }
    if (runtime.pureCallHooked) {
      PureCallHandler current = runtime.setPureCall(runtime.previousPureCall);
      if (current != OnPureCall) runtime.setPureCall(current);
    }
    if (runtime.abortHooked) {
      SignalHandler current = runtime.signal(SIGABRT, runtime.previousAbort);
      if (current != OnAbortSignal) runtime.signal(SIGABRT, current);
    }
    // Cleared so that a second Remove touches nothing.
    runtime.invalidParameterHooked = runtime.pureCallHooked = runtime.abortHooked = false;
    runtime.previousPureCall = nullptr;
    runtime.previousAbort = nullptr;
  }
}
