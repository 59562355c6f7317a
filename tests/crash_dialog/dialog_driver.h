// Drives the crash dialog of crash_dialog_probe.exe from outside, as a user or an
// accessibility tool would: through its window and its own controls. The probe runs
// on a desktop of its own (Wine gives a new desktop its own window on the X display
// in DISPLAY), so the test's own default desktop needs no display.
#pragma once

#include <windows.h>

#include <string>

#include "wait_until.h"

namespace dialog_test {

class ProbeOnDesktop {
 public:
  ProbeOnDesktop() = default;
  ~ProbeOnDesktop();
  ProbeOnDesktop(const ProbeOnDesktop&) = delete;
  ProbeOnDesktop& operator=(const ProbeOnDesktop&) = delete;

  // Starts the probe with `arguments` on a new desktop of `screen` size ("800x480";
  // empty: Wine's default); false when it could not be started.
  bool Start(const std::wstring& arguments, const std::wstring& screen = L"");
  // The probe's dialog once it shows (null after `milliseconds`).
  HWND WaitForDialog(DWORD milliseconds);
  // True when the probe ended within `milliseconds` with exit code 0.
  bool WaitForCleanExit(DWORD milliseconds);

 private:
  HDESK desktop_ = nullptr;
  PROCESS_INFORMATION process_ = {};
};

std::wstring ControlText(HWND dialog, int id);
bool IsShown(HWND dialog, int id);
// The text of a cell of the probe's list view, read through the probe's memory.
std::wstring ListCell(HWND list, int row, int column);
int ListRows(HWND list);

// Types `text` into a control through its message queue; true once it shows it.
testing_support::Waited Type(HWND dialog, int id, const std::wstring& text);
// A key pressed on the control that has the keyboard focus.
void PressKey(HWND dialog, WORD key);
// Alt+letter, the mnemonic of a label or button.
void PressMnemonic(HWND dialog, wchar_t letter);
// The control with the keyboard focus, as its id.
int FocusedId(HWND dialog);
// Waits until the control's text contains `part`.
testing_support::Waited WaitForText(HWND dialog, int id, const std::wstring& part, DWORD milliseconds);

}  // namespace dialog_test
