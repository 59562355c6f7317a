/*
 * Lets the tests drive the probe from outside. ProbeOnDesktop creates a uniquely named desktop,
 * moves the calling thread onto it and starts the probe there. It then finds the probe's visible
 * dialog by enumerating top-level windows, and later waits for the process to end. The free
 * helpers read control texts and list cells, and post keyboard messages to whichever control has
 * the focus, so the dialog reacts through its own message loop. Start must run before
 * WaitForDialog and WaitForCleanExit, which use the process handle it fills in. Posted input takes
 * effect later, so callers pair it with the polling waits here.
 */
#include "dialog_driver.h"

#include <commctrl.h>

#include "test_support.h"

namespace dialog_test {
namespace {

struct Search {
  DWORD processId;
  HWND found;
};

// Matches a visible top-level window of the probe's process with the standard dialog class
// "#32770"; returning FALSE stops the enumeration at the first match.
BOOL CALLBACK MatchDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[32] = L"";
  GetClassNameW(window, className, 32);
  if (owner == search->processId && std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The focus belongs to the probe's GUI thread, not the test's, so it is read through
// GetGUIThreadInfo; the result is null when that thread has no focus or the call fails.
HWND FocusOf(HWND dialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

}  // namespace

// A probe still running here is terminated with exit code 99 and given up to five seconds to end
// before the handles and desktop are closed. A zero process_ means Start never created a process.
ProbeOnDesktop::~ProbeOnDesktop() {
  if (process_.hProcess) {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  if (desktop_) CloseDesktop(desktop_);
}

bool ProbeOnDesktop::Start(const std::wstring& arguments, const std::wstring& screen) {
  static int counter = 0;
  // The process id plus a counter makes each desktop name unique within the run and across test
  // processes, so each case gets a fresh desktop and its own size entry.
  std::wstring name = L"CrashDialogTest" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
  if (!screen.empty()) {
    // Wine's desktop process takes a named desktop's size from here (the name is ours alone).
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", name.c_str(), REG_SZ, screen.c_str(),
                    static_cast<DWORD>((screen.size() + 1) * sizeof(wchar_t)));
  }
  desktop_ = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop_) return false;
  // Window searches see the calling thread's desktop only: the test's thread joins
  // the probe's (it owns no window, so it may).
  if (!SetThreadDesktop(desktop_)) return false;
  std::wstring command = L"\"" + testing_support::BuiltFile(L"crash_dialog_probe.exe") + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // lpDesktop names the desktop on which the probe's windows open.
  startup.lpDesktop = &name[0];
  return CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) != 0;
}

HWND ProbeOnDesktop::WaitForDialog(DWORD milliseconds) {
  // The first window on a new desktop waits for Wine to bring the desktop up.
  Search search = {process_.dwProcessId, nullptr};
  // The wait ends when the dialog shows or when the probe has already exited, so a probe that
  // exits early doesn't cost the full timeout; search.found then stays null.
  const auto shownOrEnded = [&] {
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
  };
  testing_support::WaitUntil(shownOrEnded, milliseconds, "the probe's dialog");
  return search.found;
}

bool ProbeOnDesktop::WaitForCleanExit(DWORD milliseconds) {
  // Only a process that ended in time with exit code 0 counts; a probe still running gives false,
  // and the destructor ends it later.
  DWORD code = 1;
  return WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0 &&
         GetExitCodeProcess(process_.hProcess, &code) && code == 0;
}

std::wstring ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // A missing control yields a marker naming its id instead of empty text, so a failed comparison
  // shows what was absent. Texts are cut to 4095 characters.
  if (!control) return L"(no control " + std::to_wstring(id) + L")";
  wchar_t text[4096] = L"";
  SendMessageW(control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
  return text;
}

bool IsShown(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control && IsWindowVisible(control);
}

int ListRows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring ListCell(HWND list, int row, int column) {
  DWORD processId = 0;
  GetWindowThreadProcessId(list, &processId);
  // The list view dereferences the LVITEMW pointer in its own process, so the item and a
  // 256-character text buffer placed right after it are allocated in the probe's memory. The item
  // is written there, the message is sent, and the text is read back from the probe.
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
  if (!process) return L"(cannot open the probe)";
  constexpr int kChars = 256;
  auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + 2 * kChars, MEM_COMMIT, PAGE_READWRITE));
  LVITEMW item = {};
  item.iSubItem = column;
  item.cchTextMax = kChars;
  item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
  wchar_t text[kChars] = L"";
  SIZE_T moved = 0;
  if (remote && WriteProcessMemory(process, remote, &item, sizeof(item), &moved)) {
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(process, remote + sizeof(LVITEMW), text, sizeof(text), &moved);
    // Terminates the text even when the cell filled the buffer; on any failure the empty text is
    // returned.
    text[kChars - 1] = L'\0';
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return text;
}

testing_support::Waited WaitForText(HWND dialog, int id, const std::wstring& part, DWORD milliseconds) {
  return testing_support::WaitUntil([&] { return ControlText(dialog, id).find(part) != std::wstring::npos; },
                                    milliseconds,
                                    "\"" + testing_support::Narrow(part) + "\" in control " + std::to_string(id));
}

testing_support::Waited Type(HWND dialog, int id, const std::wstring& text) {
  HWND control = GetDlgItem(dialog, id);
  std::wstring before = ControlText(dialog, id);
  // Each character is posted as WM_CHAR with a repeat count of 1, and a line break is sent as
  // '\r', as Enter produces. The expected text has "\r\n" there, which is how a multiline edit
  // control stores a break. The comparison covers the whole text, including what was there before.
  for (wchar_t c : text) PostMessageW(control, WM_CHAR, c == L'\n' ? L'\r' : c, 1);
  std::wstring shown = before;
  for (wchar_t c : text) shown += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
  return testing_support::WaitUntil([&] { return ControlText(dialog, id) == shown; }, 5000,
                                    "control " + std::to_string(id) + " to show the typed text");
}

void PressKey(HWND dialog, WORD key) {
  HWND focus = FocusOf(dialog);
  // Both messages go into the probe's queue, so its dialog loop handles them like typed keys. The
  // key-up lParam 0xC0000001 sets the previous-state and transition bits on top of the repeat
  // count of 1, as a real release does.
  PostMessageW(focus ? focus : dialog, WM_KEYDOWN, key, 1);
  PostMessageW(focus ? focus : dialog, WM_KEYUP, key, 0xC0000001);
}

void PressMnemonic(HWND dialog, wchar_t letter) {
  HWND focus = FocusOf(dialog);
  // The message goes to the focused control like a real Alt+letter, leaving the dialog's loop to
  // find the control whose mnemonic matches.
  PostMessageW(focus ? focus : dialog, WM_SYSCHAR, letter, 0x20000001);  // bit 29: Alt is down
}

int FocusedId(HWND dialog) {
  HWND focus = FocusOf(dialog);
  // Gives 0 when no control has the focus or the focus can't be read.
  return focus ? GetDlgCtrlID(focus) : 0;
}

}  // namespace dialog_test
