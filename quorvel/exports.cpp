// The library's sixteen exports. Each obtains the reporter first and hands the work
// to it; the formatting exports format before they touch the reporter.
#include "quorvel.h"

#include <cwchar>

#include "platform/format_text.h"
#include "reporter.h"
#include "traps/trap_bypass.h"

namespace {
// Both report texts are cut to their capacity minus one character.
constexpr size_t kUserAbortCapacity = 3072;
constexpr size_t kInstallFailCapacity = 1001;
// A folder of up to 259 characters plus its terminator.
constexpr size_t kFolderCapacity = 260;

// The report texts are formatted before the reporter is touched, cut to the buffer.
HRESULT FormatAndFile(wchar_t* text, size_t capacity, const wchar_t* format, va_list args,
                      HRESULT (CReporter::*file)(const wchar_t*)) {
  // The text is formatted before the reporter is created, and the va_list is read only here.
  FormatTextV(text, capacity, format, args);
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return (reporter->*file)(text);
}

// ReportCrash needs both the record and the context. Missing either one is refused.
bool IsUsable(const EXCEPTION_POINTERS* pointers) {
  return pointers != nullptr && pointers->ExceptionRecord != nullptr && pointers->ContextRecord != nullptr;
}
}  // namespace

extern "C" {

HRESULT __stdcall Quorvel_AddFile(const wchar_t* path, DWORD value1, DWORD value2) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return reporter->AddFile(path, value1, value2);
}

// The reporter formats the text itself from the va_list. va_end runs only after it returns.
HRESULT __cdecl Quorvel_AddText(const wchar_t* format, ...) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  va_list args;
  va_start(args, format);
  HRESULT hr = reporter->AddText(format, args);
  va_end(args);
  return hr;
}

LONG __stdcall Quorvel_CommonExceptionFilter(EXCEPTION_POINTERS* pointers) {
  CReporter* reporter = GetOrCreateReporter();
  // Returns EXCEPTION_EXECUTE_HANDLER even when nothing could be reported.
  if (reporter != nullptr && IsUsable(pointers)) reporter->ReportCrash(pointers);
  return EXCEPTION_EXECUTE_HANDLER;
}

void __stdcall Quorvel_EndTrapBypass() {
  // When the reporter cannot be created, the call does nothing, with no error returned.
  if (CReporter* reporter = GetOrCreateReporter()) EndTrapBypass(reporter);
}

HRESULT __stdcall Quorvel_Initialize(DWORD initFlag) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return reporter->Initialize(initFlag);
}

HRESULT __stdcall Quorvel_InitializeNoCrash(DWORD initFlag, const wchar_t* folder) {
  wchar_t folderCopy[kFolderCapacity];
  // A cut folder would name another folder: refuse it.
  if (folder == nullptr || !CopyText(folderCopy, kFolderCapacity, folder)) return E_INVALIDARG;
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return reporter->InitializeNoCrash(initFlag, folderCopy);
}

HRESULT __stdcall Quorvel_InitializeWithOptions(DWORD initFlag, DWORD optionValue, const wchar_t* optionText) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  // The text only informs the launcher: a longer one is cut to 1023 characters.
  reporter->SetLaunchOptions(optionValue, optionText);
  return reporter->Initialize(initFlag);
}

HRESULT __cdecl Quorvel_InstallFail(const wchar_t* format, ...) {
  wchar_t text[kInstallFailCapacity];
  va_list args;
  va_start(args, format);
  // E_OUTOFMEMORY when the reporter cannot be created, otherwise ReportInstallFail's result.
  HRESULT hr = FormatAndFile(text, kInstallFailCapacity, format, args, &CReporter::ReportInstallFail);
  va_end(args);
  return hr;
}

HRESULT __stdcall Quorvel_ManagedException(const wchar_t* text1, const wchar_t* text2, const wchar_t* text3,
                                           const wchar_t* text4) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return reporter->ReportManagedException(text1, text2, text3, text4);
}

HRESULT __stdcall Quorvel_RemoveFile(const wchar_t* path) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return reporter->RemoveFile(path);
}

// Does not create the reporter, unlike every other export.
void __stdcall Quorvel_Shutdown() { ShutdownReporter(); }

HRESULT __stdcall Quorvel_StartMonitoringProcess(DWORD processId) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return reporter->StartMonitoringProcess(processId);
}

void __stdcall Quorvel_StartTrapBypass() {
  if (CReporter* reporter = GetOrCreateReporter()) StartTrapBypass(reporter);
}

HRESULT __stdcall Quorvel_StopMonitoringProcess(DWORD processId) {
  CReporter* reporter = GetOrCreateReporter();
  if (reporter == nullptr) return E_OUTOFMEMORY;
  return reporter->StopMonitoringProcess(processId);
}

HRESULT __stdcall Quorvel_UnmanagedException(EXCEPTION_POINTERS* pointers) {
  CReporter* reporter = GetOrCreateReporter();
  // The reporter is created before the pointers are checked, so with no reporter even unusable
  // pointers give E_OUTOFMEMORY.
  if (reporter == nullptr) return E_OUTOFMEMORY;
  if (!IsUsable(pointers)) return E_INVALIDARG;
  // Quorvel_CatchTerminate's report (quorvel.h) has a switch of its own.
  if (pointers->ExceptionRecord->ExceptionCode == QUORVEL_CODE_TERMINATE && !reporter->CurrentSettings().terminateTrapper) {
    // S_FALSE: the terminate report is accepted but not filed while its switch is off.
    return S_FALSE;
  }
  return reporter->ReportCrash(pointers);
}

HRESULT __cdecl Quorvel_UserAbort(const wchar_t* format, ...) {
  wchar_t text[kUserAbortCapacity];
  va_list args;
  va_start(args, format);
  // The user-abort text gets the larger 3072-character buffer.
  HRESULT hr = FormatAndFile(text, kUserAbortCapacity, format, args, &CReporter::ReportUserAbort);
  va_end(args);
  return hr;
}

}  // extern "C"
