/*
 * Writes a minidump of the process behind a live crash report, or records in the returned note why
 * none was written.
 */
#include "minidump.h"

#include <windows.h>
#include <dbghelp.h>

#include "platform/unique_handle.h"

report_reader::MinidumpNote WriteCrashMinidump(const report_reader::DecodedReport& report, bool live,
                                               const std::wstring& path, unsigned long dumpType) {
  report_reader::MinidumpNote note;
  const ReportFile& head = report.head;
  // Other report kinds get an untouched note: not attempted, with no reason.
  if (head.reportKind != ReportKindCrash) return note;
  if (head.crash.exceptionPointers == 0) {
    note.reason = L"none: the report holds no exception pointers";
    return note;
  }
  if (!live) {
    note.reason = L"none: the reporting process has ended";
    return note;
  }
  // From here on attempted is set and path is filled in, so any failure is told through error,
  // with GetLastError's code.
  note.attempted = true;
  note.path = path;
  UniqueHandle process(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE, head.processId));
  if (!process) {
    note.error = GetLastError();
    return note;
  }
  // CREATE_ALWAYS replaces any earlier file at the path, and share mode 0 keeps other openers out
  // while the dump is written.
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    note.error = GetLastError();
    return note;
  }
  MINIDUMP_EXCEPTION_INFORMATION exception = {};
  exception.ThreadId = head.crash.threadId;
  exception.ExceptionPointers =
      reinterpret_cast<PEXCEPTION_POINTERS>(static_cast<uintptr_t>(head.crash.exceptionPointers));
  // TRUE here means the pointer is an address inside the reporting process and is read from there.
  exception.ClientPointers = TRUE;
  note.written = MiniDumpWriteDump(process.get(), head.processId, file.get(), static_cast<MINIDUMP_TYPE>(dumpType),
                                   &exception, nullptr, nullptr) != FALSE;
  if (!note.written) note.error = GetLastError();
  file.reset();  // closed before it can be deleted
  // A failed dump leaves no partial file behind, though note.path still names it.
  if (!note.written) DeleteFileW(path.c_str());
  return note;
}
