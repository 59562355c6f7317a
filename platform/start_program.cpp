/*
 * Starts a program with a quoted command line built on the heap, optionally waits for it, and
 * hands out its process handle.
 */
#include "platform/start_program.h"

#include <cwchar>
#include <new>

#include "platform/format_text.h"
#include "platform/hresult.h"
#include "platform/unique_handle.h"

HRESULT StartProgram(const wchar_t* programPath, const wchar_t* arguments, bool wait, DWORD* processIdOut,
                     HANDLE* processHandleOut) {
  if (programPath == nullptr) return E_INVALIDARG;
  if (arguments == nullptr) arguments = L"";
  // Two quotes, the blank and the null.
  const size_t capacity = wcslen(programPath) + wcslen(arguments) + 4;
  // Example: "a.exe" and "x" need 5 + 1 + 4 = 10 characters, that is "\"a.exe\" x" plus the null.
  wchar_t* commandLine = new (std::nothrow) wchar_t[capacity];
  if (commandLine == nullptr) return E_OUTOFMEMORY;
  FormatText(commandLine, capacity, L"\"%s\" %s", programPath, arguments);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write into its command line, so it gets this writable heap copy rather than
  // a constant.
  BOOL created = CreateProcessW(programPath, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  // This is read before delete[], so the reported error is the one CreateProcessW left.
  HRESULT failure = created ? S_OK : FailureFromLastError();
  delete[] commandLine;
  if (!created) return failure;

  UniqueHandle thread(info.hThread);
  UniqueHandle process(info.hProcess);
  if (processIdOut != nullptr) *processIdOut = info.dwProcessId;
  if (wait) WaitForSingleObject(process.get(), INFINITE);
  if (processHandleOut != nullptr) *processHandleOut = process.release();
  return S_OK;
}
