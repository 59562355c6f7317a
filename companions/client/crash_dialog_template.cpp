#include "crash_dialog_template.h"

namespace client {
namespace {

void PushText(std::vector<WORD>& words, const std::wstring& text) {
  for (wchar_t c : text) words.push_back(static_cast<WORD>(c));
  words.push_back(0);
}

void PushDword(std::vector<WORD>& words, DWORD value) {
  words.push_back(LOWORD(value));
  words.push_back(HIWORD(value));
}

}  // namespace

std::vector<WORD> CrashDialogTemplate(const std::wstring& title) {
  // DS_SHELLFONT with "MS Shell Dlg" gives the system's own dialog font, scaled for
  // the screen's DPI: every size in the layout follows from it.
  const DWORD style = DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  std::vector<WORD> words;
  words.push_back(1);       // dlgVer
  words.push_back(0xFFFF);  // signature: the extended template
  PushDword(words, 0);      // helpID
  PushDword(words, WS_EX_APPWINDOW);  // the crashed program's window is gone: show in the taskbar
  PushDword(words, style);
  words.push_back(0);  // no items
  for (int i = 0; i < 4; ++i) words.push_back(0);  // x, y, cx, cy: set by the layout
  words.push_back(0);  // no menu
  words.push_back(0);  // the dialog class
  PushText(words, title);
  words.push_back(8);        // point size
  words.push_back(FW_NORMAL);
  words.push_back(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, charset
  PushText(words, L"MS Shell Dlg");
  return words;
}

}  // namespace client
