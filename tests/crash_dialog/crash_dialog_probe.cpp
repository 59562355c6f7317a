// crash_dialog_probe.exe KIND OUTPUT [--no-upload] [--later]
// Shows the crash dialog for a fixture report of KIND (crash, deadlock, abort,
// install) with a fixed list of outgoing files. Its send action appends
// "comment=..." and "email=..." (UTF-8, one line each, line breaks as \n) to
// OUTPUT and answers "delivered, report id 7f3a-0042", or with --later "will be
// sent later"; with --no-upload the dialog offers no sending. When the dialog
// closes it appends "returned=1" (the send action ran), "returned=0" (closed without
// sending) or "returned=not-shown" (no window could be made): ShowCrashDialog's result.
// Exit codes: 0 shown and closed, 2 bad command line.
#include <windows.h>

#include <cstring>
#include <string>

#include "crash_dialog.h"
#include "report_format.h"

namespace {

void CopyField(wchar_t* field, size_t capacity, const std::wstring& text) {
  wcsncpy(field, text.c_str(), capacity - 1);
  field[capacity - 1] = L'\0';
}

// 2026-12-13 09:41:00 UTC plus `seconds`, as a FILETIME.
uint64_t FixtureTime(int seconds) { return 134102604600000000ULL + 10000000ULL * static_cast<uint64_t>(seconds); }

bool FillKind(const std::wstring& kind, ReportFile& head) {
  if (kind == L"crash") {
    head.reportKind = ReportKindCrash;
    head.crash.exceptionCode = 0xC0000005;
    head.crash.exceptionAddress = 0x004017BA;
    head.crash.numberParameters = 2;
    head.crash.exceptionInformation[0] = 1;  // write
    head.crash.exceptionInformation[1] = 0x10;
    CopyField(head.crash.faultModulePath, 260, L"C:\\Program Files\\Marlune\\report_demo_host.exe");
  } else if (kind == L"deadlock") {
    head.reportKind = ReportKindDeadlock;
  } else if (kind == L"abort") {
    head.reportKind = ReportKindUserAbort;
    CopyField(head.abortText, 3072, L"The settings file is damaged & cannot be read.");
  } else if (kind == L"install") {
    head.reportKind = ReportKindInstallFail;
    CopyField(head.installFailText, 1001, L"The disk is full.");
  } else {
    return false;
  }
  return true;
}

void Append(const std::wstring& path, const std::wstring& text) {
  std::string bytes = ToUtf8(text);
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring OneLine(std::wstring text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\r') continue;
    out += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  static report_reader::DecodedReport report;  // its head is large for the stack
  ReportFile& head = report.head;
  CopyField(head.fileDescription, 40, L"Marlune Demo Host");
  CopyField(head.fileVersion, 40, L"2.4.1.7");
  CopyField(head.companyName, 64, L"Marlune");
  CopyField(head.modulePath, 260, L"C:\\Program Files\\Marlune\\report_demo_host.exe");
  if (!FillKind(argv[1], head)) return 2;
  // Ten lines: the dialog shows the last eight.
  for (int i = 1; i <= 10; ++i) {
    report.log.push_back({0, FixtureTime(i), L"log line " + std::to_wstring(i) + (i == 10 ? L": opening settings.ini" : L"")});
  }

  bool canSend = true;
  bool later = false;
  for (int i = 3; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--no-upload") == 0) canSend = false;
    else if (std::wcscmp(argv[i], L"--later") == 0) later = true;
    else return 2;
  }
  client::CrashDialogInput input;
  input.report = &report;
  input.canSend = canSend;
  input.files = {{L"MarluneApp4120.qvrp", 10240 + 2048, false, false},
                 {L"MarluneApp4120.dmp", 191488, false, false},
                 {L"settings.ini", 1234, false, false},
                 {L"trace.log", 0, true, false},
                 {L"capture.bin", 3565158, false, true}};
  const std::wstring output = argv[2];
  client::DialogEnd end = client::ShowCrashDialog(input, [&](const std::wstring& comment, const std::wstring& email) {
    Append(output, L"comment=" + OneLine(comment) + L"\nemail=" + OneLine(email) + L"\n");
    client::SendOutcome outcome;
    outcome.delivered = !later;
    outcome.message = later ? L"No connection: the report will be sent later." : L"Report id 7f3a-0042.";
    return outcome;
  });
  Append(output, end == client::DialogEnd::kSendRan  ? L"returned=1\n"
                 : end == client::DialogEnd::kNotSent ? L"returned=0\n"
                                                      : L"returned=not-shown\n");
  return 0;
}
