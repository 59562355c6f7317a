/* Quorvel: in-process crash reporter for 32-bit Windows programs.
 *
 * Call one initialization function early, on a thread on which COM is initialized;
 * the library reads "QuorvelConfig.xml" beside the program (or in the folder given
 * to Quorvel_InitializeNoCrash). Results are HRESULTs: 0 success, 1 nothing done,
 * negative failure; 0x80040007 means "not initialized". A filed report ends the
 * process, so a report function that succeeds does not return in practice.
 *
 * Formats (Quorvel_AddText, Quorvel_UserAbort, Quorvel_InstallFail) follow the wide
 * printf rules of the system's C runtime (msvcrt), not C99's: %s and %ls take a
 * wide string (wchar_t*), %hs and %S a narrow one. A host built with
 * __USE_MINGW_ANSI_STDIO, or used to C99's swprintf, must still pass wide strings
 * for %s here. */
#ifndef QUORVEL_H
#define QUORVEL_H

#include <windows.h>

#include "quorvel_version.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef QUORVEL_BUILDING_DLL
#define QUORVEL_API
#else
#define QUORVEL_API __declspec(dllimport)
#endif

/* Initialization. initFlag: only its low byte counts; non-zero selects the limited
 * mode (stack overflows only, deadlock-request event, no parent watch). */
QUORVEL_API HRESULT __stdcall Quorvel_Initialize(DWORD initFlag);
QUORVEL_API HRESULT __stdcall Quorvel_InitializeWithOptions(DWORD initFlag, DWORD optionValue,
                                                            const wchar_t* optionText);
QUORVEL_API HRESULT __stdcall Quorvel_InitializeNoCrash(DWORD initFlag, const wchar_t* folder);
QUORVEL_API void __stdcall Quorvel_Shutdown(void);

/* Material for a future report: message log and supplementary files.
 * Quorvel_AddText: 0 added, 1 the text cannot fit the log at all; a line is cut to
 * 2047 characters.
 * Quorvel_AddFile lists a file (the path cut to 259 characters; not checked for
 * existence or duplicates) for the user-interface program to take along with the
 * report. value1 and value2 are the host's own: the library stores them verbatim
 * beside the path and gives them no meaning; the user-interface program reads them
 * (QuorvelClient.exe shows them). When the list is full the oldest entry goes.
 * Quorvel_RemoveFile: 0 removed (the oldest entry of that path, case ignored),
 * 1 none matched. */
QUORVEL_API HRESULT __cdecl Quorvel_AddText(const wchar_t* format, ...);
QUORVEL_API HRESULT __stdcall Quorvel_AddFile(const wchar_t* path, DWORD value1, DWORD value2);
QUORVEL_API HRESULT __stdcall Quorvel_RemoveFile(const wchar_t* path);

/* Reports filed by the host. */
QUORVEL_API HRESULT __stdcall Quorvel_UnmanagedException(EXCEPTION_POINTERS* pointers);
/* For __except(Quorvel_CommonExceptionFilter(GetExceptionInformation())): always 1. */
QUORVEL_API LONG __stdcall Quorvel_CommonExceptionFilter(EXCEPTION_POINTERS* pointers);
QUORVEL_API HRESULT __stdcall Quorvel_ManagedException(const wchar_t* text1, const wchar_t* text2,
                                                       const wchar_t* text3, const wchar_t* text4);
QUORVEL_API HRESULT __cdecl Quorvel_UserAbort(const wchar_t* format, ...);
QUORVEL_API HRESULT __cdecl Quorvel_InstallFail(const wchar_t* format, ...);

/* Exception codes of the crash reports filed for C-runtime failures, which end a
 * process without an exception of their own: an invalid parameter, a pure virtual
 * call, abort() (SIGABRT), std::terminate. Each path has its switch in the
 * configuration (docs/configuration.md). */
#define QUORVEL_CODE_INVALID_PARAMETER 0xE0510001UL
#define QUORVEL_CODE_PURE_CALL 0xE0510002UL
#define QUORVEL_CODE_ABORT 0xE0510003UL
#define QUORVEL_CODE_TERMINATE 0xE0510004UL

/* Trap bypass of the calling thread, around code that raises exceptions on purpose. */
QUORVEL_API void __stdcall Quorvel_StartTrapBypass(void);
QUORVEL_API void __stdcall Quorvel_EndTrapBypass(void);

/* Watched processes: the end of one files a report. */
QUORVEL_API HRESULT __stdcall Quorvel_StartMonitoringProcess(DWORD processId);
QUORVEL_API HRESULT __stdcall Quorvel_StopMonitoringProcess(DWORD processId);

/* The same functions for LoadLibrary/GetProcAddress callers, by the names the DLL
 * exports ("Quorvel_Initialize"). Quorvel_CommonExceptionFilter alone is exported
 * as "_Quorvel_CommonExceptionFilter@4" (or by ordinal 3). */
typedef HRESULT(__stdcall* Quorvel_InitializeFunction)(DWORD);
typedef HRESULT(__stdcall* Quorvel_InitializeWithOptionsFunction)(DWORD, DWORD, const wchar_t*);
typedef HRESULT(__stdcall* Quorvel_InitializeNoCrashFunction)(DWORD, const wchar_t*);
typedef void(__stdcall* Quorvel_ShutdownFunction)(void);
typedef HRESULT(__cdecl* Quorvel_AddTextFunction)(const wchar_t*, ...);
typedef HRESULT(__stdcall* Quorvel_AddFileFunction)(const wchar_t*, DWORD, DWORD);
typedef HRESULT(__stdcall* Quorvel_RemoveFileFunction)(const wchar_t*);
typedef HRESULT(__stdcall* Quorvel_UnmanagedExceptionFunction)(EXCEPTION_POINTERS*);
typedef LONG(__stdcall* Quorvel_CommonExceptionFilterFunction)(EXCEPTION_POINTERS*);
typedef HRESULT(__stdcall* Quorvel_ManagedExceptionFunction)(const wchar_t*, const wchar_t*, const wchar_t*,
                                                             const wchar_t*);
typedef HRESULT(__cdecl* Quorvel_UserAbortFunction)(const wchar_t*, ...);
typedef HRESULT(__cdecl* Quorvel_InstallFailFunction)(const wchar_t*, ...);
typedef void(__stdcall* Quorvel_StartTrapBypassFunction)(void);
typedef void(__stdcall* Quorvel_EndTrapBypassFunction)(void);
typedef HRESULT(__stdcall* Quorvel_StartMonitoringProcessFunction)(DWORD);
typedef HRESULT(__stdcall* Quorvel_StopMonitoringProcessFunction)(DWORD);

#ifdef __cplusplus
}

#include <cstdlib>
#include <exception>

/* std::terminate of the calling module's own C++ runtime, which the library cannot
 * reach from its DLL, as a crash report with QUORVEL_CODE_TERMINATE. Call once,
 * after the initialization, from the module whose terminate counts (the program,
 * or a DLL with its own runtime). The handler it replaces runs when no report is
 * filed (switched off, not initialized); then abort(). */
namespace quorvel_terminate {
inline std::terminate_handler& Previous() {
  static std::terminate_handler previous = nullptr;
  return previous;
}
/* RtlCaptureContext reads its caller's frame through ebp: the handler keeps one. */
#if defined(__GNUC__)
#define QUORVEL_FRAME_FUNCTION __attribute__((noinline, optimize("no-omit-frame-pointer")))
#else
#define QUORVEL_FRAME_FUNCTION __declspec(noinline)
#pragma optimize("y", off)
#endif
[[noreturn]] inline QUORVEL_FRAME_FUNCTION void OnTerminate() {
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = QUORVEL_CODE_TERMINATE;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(&OnTerminate);
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  RtlCaptureContext(&context);
  EXCEPTION_POINTERS pointers = {&record, &context};
  Quorvel_UnmanagedException(&pointers);
  if (Previous() != nullptr) Previous()();
  std::abort();
}
#if !defined(__GNUC__)
#pragma optimize("", on)
#endif
#undef QUORVEL_FRAME_FUNCTION
}  // namespace quorvel_terminate

inline void Quorvel_CatchTerminate() {
  std::terminate_handler previous = std::set_terminate(quorvel_terminate::OnTerminate);
  if (previous != quorvel_terminate::OnTerminate) quorvel_terminate::Previous() = previous;
}
#endif

#endif /* QUORVEL_H */
