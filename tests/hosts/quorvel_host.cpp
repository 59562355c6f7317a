// A host program for the tests: runs the steps named on its command line, in order,
// against Quorvel.dll, and prints one line per step: "<step> 0x<result>".
//   the steps every host shares (common/host_steps.h): coinit, init, initopt,
//   initnc, initncnull, shutdown
//   addtext:text               Quorvel_AddText(L"%s", text)
//   addlong:N                  Quorvel_AddText(L"%s", a text of N letters "abc...zabc...")
//   addfile:V1:V2:path         Quorvel_AddFile(path, V1, V2)
//   removefile:path            Quorvel_RemoveFile(path)
//   reportfile                 prints "reportfile 0x<1 if it exists> <path>" for this
//                              process's report file
//   stale[:hold]               writes 200000 bytes of 0xAB where this process's report
//                              file goes, as an earlier process with the same id
//                              would have left it; with hold, keeps it open for
//                              reading without letting others write (deleting is
//                              allowed)
//   signal:name                sets (creating it) the named manual-reset event
//   wait:name                  waits up to 30 s for the named event (prints 0 when set)
//   abort:text                 Quorvel_UserAbort(L"%s", text)
//   filter                     Quorvel_CommonExceptionFilter on a made-up exception
//   level                      prints the shutdown level and flags
//   setlevel:N                 SetProcessShutdownParameters(N, 0)
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "host_steps.h"
#include "quorvel.h"

namespace {

std::wstring OwnReportFile() {
  wchar_t folder[MAX_PATH] = L"";
  SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE);
  return std::wstring(folder) + L"\\Marlune\\Quorvel\\MarluneApp" + std::to_wstring(GetCurrentProcessId()) + L".qvrp";
}

DWORD WriteStaleReportFile(bool hold) {
  std::wstring path = OwnReportFile();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::string junk(200000, '\xAB');
  DWORD written = 0;
  WriteFile(file, junk.data(), static_cast<DWORD>(junk.size()), &written, nullptr);
  CloseHandle(file);
  // Left open until the process ends. Deleting stays allowed, so that only the
  // library's own restraint keeps the file.
  if (hold) CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
  return written == junk.size() ? 1 : 0;
}

HANDLE NamedEvent(const std::wstring& name) { return CreateEventW(nullptr, TRUE, FALSE, name.c_str()); }

void PrintResult(const Step& step, HRESULT hr) { step.Print(static_cast<unsigned long>(hr)); }

StepTable Steps() {
  StepTable steps = QuorvelSteps();
  steps.insert({
      {L"addtext", [](const Step& s) { PrintResult(s, Quorvel_AddText(L"%s", s.Rest(1).c_str())); }},
      {L"addlong",
       [](const Step& s) {
         std::wstring text;
         for (DWORD n = s.Number(1), k = 0; k < n; ++k) text.push_back(static_cast<wchar_t>(L'a' + k % 26));
         PrintResult(s, Quorvel_AddText(L"%s", text.c_str()));
       }},
      {L"addfile", [](const Step& s) { PrintResult(s, Quorvel_AddFile(s.Rest(3).c_str(), s.Number(1), s.Number(2))); }},
      {L"removefile", [](const Step& s) { PrintResult(s, Quorvel_RemoveFile(s.Rest(1).c_str())); }},
      {L"reportfile",
       [](const Step&) {
         std::wstring path = OwnReportFile();
         printf("reportfile 0x%08lX %ls\n", GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? 1ul : 0ul,
                path.c_str());
         fflush(stdout);
       }},
      {L"stale", [](const Step& s) { s.Print(WriteStaleReportFile(s.Field(1) == L"hold")); }},
      {L"signal",
       [](const Step& s) {
         HANDLE event = NamedEvent(s.Rest(1));
         s.Print(SetEvent(event) ? 0 : GetLastError());
         // Kept open: the event must outlive this step for the waiter to see it.
       }},
      {L"wait",
       [](const Step& s) {
         HANDLE event = NamedEvent(s.Rest(1));
         s.Print(WaitForSingleObject(event, 30000));
         CloseHandle(event);
       }},
      {L"abort", [](const Step& s) { PrintResult(s, Quorvel_UserAbort(L"%s", s.Rest(1).c_str())); }},
      {L"filter",
       [](const Step& s) {
         EXCEPTION_RECORD record = {};
         record.ExceptionCode = 0xE0000001;
         CONTEXT context = {};
         EXCEPTION_POINTERS pointers = {&record, &context};
         s.Print(static_cast<unsigned long>(Quorvel_CommonExceptionFilter(&pointers)));
       }},
      {L"level",
       [](const Step&) {
         DWORD level = 0;
         DWORD flags = 0;
         GetProcessShutdownParameters(&level, &flags);
         PrintStep(L"level", level);
         PrintStep(L"flags", flags);
       }},
      {L"setlevel", [](const Step& s) { s.Print(SetProcessShutdownParameters(s.Number(1), 0)); }},
  });
  return steps;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  RunSteps(Steps(), argc, argv);
  return 0;
}
