// The crash dialog's window: a modal dialog from an in-memory template whose
// controls are made and placed in code (crash_dialog_controls, crash_dialog_layout).
// Everything runs on the caller's thread inside DialogBoxIndirectParamW; the send
// action too, with the buttons disabled and "Sending the report..." showing.
#include "crash_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "crash_dialog_controls.h"
#include "crash_dialog_ids.h"
#include "crash_dialog_layout.h"
#include "crash_dialog_state.h"
#include "crash_dialog_template.h"

namespace client {
namespace {

// The main instruction's colour and size, after the system's own message dialogs.
constexpr COLORREF kHeadingColour = RGB(0x00, 0x33, 0x99);
constexpr int kHeadingScalePercent = 150;

HFONT MakeHeadingFont(HWND dialog) {
  LOGFONTW font = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(font), &font);
  font.lfHeight = MulDiv(font.lfHeight, kHeadingScalePercent, 100);
  return CreateFontIndirectW(&font);
}

HICON LoadWarningIcon() {
  int size = GetSystemMetrics(SM_CXICON);
  return static_cast<HICON>(LoadImageW(nullptr, IDI_WARNING, IMAGE_ICON, size, size, LR_SHARED));
}

void Start(CrashDialogState& state) {
  state.headingFont = MakeHeadingFont(state.window);
  state.icon = LoadWarningIcon();
  state.contentBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  CreateCrashDialogControls(state);
  LayoutCrashDialog(state);
  CenterCrashDialog(state.window);
  SetForegroundWindow(state.window);
}

// After the window and its controls are gone: they drew with these.
void Finish(CrashDialogState& state) {
  if (state.headingFont) DeleteObject(state.headingFont);
  if (state.contentBrush) DeleteObject(state.contentBrush);
}

void ToggleDetails(CrashDialogState& state) {
  state.expanded = !state.expanded;
  SetDlgItemTextW(state.window, kCrashDialogDetailsToggle, DetailsToggleText(state.expanded));
  LayoutCrashDialog(state);
}

std::wstring OutcomeText(const SendOutcome& outcome) {
  if (outcome.delivered) {
    return L"Thank you, the report was sent." + (outcome.message.empty() ? L"" : L" " + outcome.message);
  }
  return outcome.message.empty() ? L"The report could not be sent now; it will be sent later." : outcome.message;
}

void Send(CrashDialogState& state) {
  HWND dialog = state.window;
  std::wstring comment = ControlText(GetDlgItem(dialog, kCrashDialogComment));
  std::wstring email = ControlText(GetDlgItem(dialog, kCrashDialogEmail));
  for (int id : {int{IDOK}, int{IDCANCEL}, int{kCrashDialogComment}, int{kCrashDialogEmail}}) EnableWindow(GetDlgItem(dialog, id), FALSE);
  SetDlgItemTextW(dialog, kCrashDialogStatus, L"Sending the report\u2026");
  LayoutCrashDialog(state);
  UpdateWindow(dialog);
  state.sending = true;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  SendOutcome outcome = (*state.send)(comment, email);
  SetCursor(previous);
  state.sending = false;
  state.sent = true;

  // What is left to do is closing: the send button goes, "Don't send" becomes "Close".
  SetDlgItemTextW(dialog, kCrashDialogStatus, OutcomeText(outcome).c_str());
  ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
  HWND close = GetDlgItem(dialog, IDCANCEL);
  SetWindowTextW(close, L"&Close");
  EnableWindow(close, TRUE);
  for (int id : {int{kCrashDialogComment}, int{kCrashDialogEmail}}) {
    SendDlgItemMessageW(dialog, id, EM_SETREADONLY, TRUE, 0);
    EnableWindow(GetDlgItem(dialog, id), TRUE);
  }
  SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(close), TRUE);
  LayoutCrashDialog(state);
}

bool OnCommand(CrashDialogState& state, int id) {
  switch (id) {
    case IDOK:
      if (state.sent || !state.input->canSend || !*state.send) {
        EndDialog(state.window, IDCANCEL);
      } else {
        Send(state);
      }
      return true;
    case IDCANCEL:
      if (!state.sending) EndDialog(state.window, IDCANCEL);
      return true;
    case kCrashDialogDetailsToggle:
      ToggleDetails(state);
      return true;
    default:
      return false;
  }
}

// White content above a band in the dialog colour that holds the buttons.
void PaintBand(CrashDialogState& state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(state.window, &paint);
  RECT client;
  GetClientRect(state.window, &client);
  RECT band = {client.left, state.bandTop, client.right, client.bottom};
  FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
  RECT line = {client.left, state.bandTop, client.right, state.bandTop + 1};
  FillRect(dc, &line, GetSysColorBrush(COLOR_3DLIGHT));
  EndPaint(state.window, &paint);
}

INT_PTR ColourFor(CrashDialogState& state, HDC dc, HWND control) {
  int id = GetDlgCtrlID(control);
  if (id == IDOK || id == IDCANCEL) return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, id == kCrashDialogHeading ? kHeadingColour : GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<INT_PTR>(state.contentBrush);
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<CrashDialogState*>(GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<CrashDialogState*>(lParam);
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      state->window = window;
      Start(*state);
      // Focus on the default button: Enter sends (or closes), Escape does not send.
      SetFocus(GetDlgItem(window, state->input->canSend ? IDOK : IDCANCEL));
      return FALSE;
    case WM_COMMAND:
      return state && OnCommand(*state, LOWORD(wParam)) ? TRUE : FALSE;
    case WM_CTLCOLORDLG:
      return state ? reinterpret_cast<INT_PTR>(state->contentBrush) : 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return state ? ColourFor(*state, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)) : 0;
    case WM_PAINT:
      if (!state) return FALSE;
      PaintBand(*state);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

DialogEnd ShowCrashDialog(const CrashDialogInput& input, const SendAction& send) {
  if (input.report == nullptr) return DialogEnd::kNotShown;
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  CrashDialogState state;
  state.input = &input;
  state.send = &send;
  state.text = BuildCrashDialogText(*input.report);
  std::vector<WORD> dialogTemplate = CrashDialogTemplate(state.text.product);
  INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                           reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), nullptr,
                                           DialogProc, reinterpret_cast<LPARAM>(&state));
  // Without a desktop to show it on (a service, a display that went away) the user
  // was asked nothing: say so where the program's errors go, and send nothing.
  if (result == -1) fprintf(stderr, "crash dialog: DialogBoxIndirectParam failed: %lu\n", GetLastError());
  Finish(state);
  if (result == -1) return DialogEnd::kNotShown;
  return state.sent ? DialogEnd::kSendRan : DialogEnd::kNotSent;
}

}  // namespace client
