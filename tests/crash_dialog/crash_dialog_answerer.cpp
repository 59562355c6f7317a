// crash_dialog_answerer.exe send|decline COMMENT EMAIL PROGRAM [ARGUMENTS...]
// Answers the crash dialog a crashing program brings up, as its user would: starts
// PROGRAM with ARGUMENTS on a desktop of its own (Wine shows a new desktop on the X
// display named by DISPLAY), waits for it to end, finds the dialog that the
// delivering instance of the user-interface program shows there, types COMMENT
// ("\n" for a line break) and EMAIL into their boxes, and then either presses "Send
// report" and, once the status line says how it went, "Close", or presses "Don't
// send". It waits for that instance to end. One line for each thing it saw:
//   host-ended <exit code> / dialog <heading> / status <status line> / client-ended <code>
// or "failed <what>"; exit code 0 when everything happened, 1 otherwise. An instance
// that does not end in time is terminated, so none outlives a failed run. PROGRAM
// is best a full path: a bare name is looked for beside this program first.
#include <windows.h>

#include <cstdio>
#include <string>

#include "crash_dialog_ids.h"
#include "dialog_driver.h"
#include "test_support.h"

namespace {

using namespace dialog_test;

// 140 s in all at the most (the collector's test gives the whole run 150 s).
constexpr DWORD kHostMs = 40000;
constexpr DWORD kAppearMs = 40000;  // the client writes its copies first; a new desktop comes up slowly
constexpr DWORD kSendMs = 30000;
constexpr DWORD kEndMs = 30000;     // after the dialog, the instance sends what is pending and applies retention

void Say(const std::string& what, const std::wstring& detail) {
  printf("%s %s\n", what.c_str(), testing_support::Narrow(detail).c_str());
  fflush(stdout);
}

int Fail(const std::wstring& what) {
  Say("failed", what);
  return 1;
}

BOOL CALLBACK MatchCrashDialog(HWND window, LPARAM found) {
  wchar_t className[32] = L"";
  GetClassNameW(window, className, 32);
  if (std::wstring(className) != CRASH_DIALOG_CLASS || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

HWND WaitForCrashDialog(DWORD milliseconds) {
  HWND found = nullptr;
  const auto shown = [&] {
    EnumWindows(MatchCrashDialog, reinterpret_cast<LPARAM>(&found));
    return found != nullptr;
  };
  testing_support::WaitUntil(shown, milliseconds, "the crash dialog");
  return found;
}

std::wstring Unescaped(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
      out += L'\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Presses the button and waits, without blocking on the dialog's thread (it runs
// the send action inside the click).
void Click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool WaitUntilHidden(HWND dialog, int id, DWORD milliseconds) {
  return static_cast<bool>(
      testing_support::WaitUntil([&] { return !IsShown(dialog, id); }, milliseconds, "the control to hide"));
}

int Answer(HWND dialog, bool send, const std::wstring& comment, const std::wstring& email) {
  Say("dialog", ControlText(dialog, kCrashDialogHeading));
  if (!Type(dialog, kCrashDialogComment, comment)) return Fail(L"the comment box did not take the comment");
  if (!Type(dialog, kCrashDialogEmail, email)) return Fail(L"the e-mail box did not take the address");
  if (!send) {
    Click(dialog, IDCANCEL);
    return 0;
  }
  if (!IsShown(dialog, IDOK)) return Fail(L"the dialog offers no sending");
  Click(dialog, IDOK);
  if (!WaitUntilHidden(dialog, IDOK, kSendMs)) return Fail(L"sending did not end");
  Say("status", ControlText(dialog, kCrashDialogStatus));
  Click(dialog, IDCANCEL);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5 || (std::wstring(argv[1]) != L"send" && std::wstring(argv[1]) != L"decline")) {
    fputs("usage: crash_dialog_answerer send|decline COMMENT EMAIL PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  std::wstring name = L"CrashDialogAnswerer" + std::to_wstring(GetCurrentProcessId());
  HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  // Window searches see the calling thread's desktop only.
  if (!desktop || !SetThreadDesktop(desktop)) return Fail(L"no desktop of its own");
  std::wstring command;
  for (int i = 4; i < argc; ++i) command += (i > 4 ? L" " : L"") + std::wstring(argv[i]);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.lpDesktop = &name[0];
  PROCESS_INFORMATION host = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &host))
    return Fail(L"cannot start " + command);
  CloseHandle(host.hThread);
  DWORD code = 0;
  bool ended = WaitForSingleObject(host.hProcess, kHostMs) == WAIT_OBJECT_0 && GetExitCodeProcess(host.hProcess, &code);
  CloseHandle(host.hProcess);
  if (!ended) return Fail(L"the host did not end");
  wchar_t hex[16];
  swprintf(hex, 16, L"0x%08lX", code);
  Say("host-ended", hex);

  HWND dialog = WaitForCrashDialog(kAppearMs);
  if (!dialog) return Fail(L"no crash dialog appeared");
  DWORD clientId = 0;
  GetWindowThreadProcessId(dialog, &clientId);
  HANDLE client = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientId);
  if (!client) return Fail(L"cannot open the dialog's process");
  int result = Answer(dialog, std::wstring(argv[1]) == L"send", Unescaped(argv[2]), argv[3]);
  if (WaitForSingleObject(client, result == 0 ? kEndMs : 0) != WAIT_OBJECT_0) {
    TerminateProcess(client, 99);
    WaitForSingleObject(client, 5000);
    result = Fail(L"the dialog's process did not end; terminated");
  } else if (GetExitCodeProcess(client, &code)) {
    Say("client-ended", std::to_wstring(code));
  }
  CloseHandle(client);
  CloseDesktop(desktop);
  return result;
}
