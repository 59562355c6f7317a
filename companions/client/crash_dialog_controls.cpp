/*
 * Creates the crash dialog's child windows once, at zero size and in the dialog's font, so the
 * layout can measure and place them afterwards. Their texts come from the state's prepared text
 * and from the input. The invite wording depends on whether sending is possible. The file list
 * gets three columns and one row per outgoing file, and the log box joins the tail lines. The
 * comment box, the e-mail box and the send button exist only when canSend is set, and without them
 * Close is the default button.
 */
#include "crash_dialog_controls.h"

#include <commctrl.h>

#include "crash_dialog_ids.h"

namespace client {
namespace {

// Makes a visible child at 0,0 with no size, because the layout moves and sizes it later. The id
// travels in the HMENU slot, as it does for child windows. Without WM_SETFONT, a control made by
// CreateWindowEx draws in the system font instead of the dialog's font.
HWND Make(HWND dialog, const wchar_t* windowClass, const std::wstring& text, DWORD style, int id, DWORD exStyle = 0) {
  HWND control = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// Texts from the report keep their "&": the program's name is no mnemonic.
HWND Text(HWND dialog, const std::wstring& text, int id) { return Make(dialog, L"STATIC", text, SS_LEFT | SS_NOPREFIX, id); }

std::wstring InviteText(const CrashDialogInput& input) {
  if (!input.canSend) {
    return L"This copy of the program has no address to send reports to, so the report stays on this computer.";
  }
  return L"A report about this problem helps to fix it. Nothing is sent unless you choose \u201CSend report\u201D.";
}

void AddColumn(HWND list, int index, const wchar_t* title, int format) {
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
  column.fmt = format;
  column.pszText = const_cast<wchar_t*>(title);
  column.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

// Column 0 inserts the row itself, while the other columns only set the text of a row that already
// exists, so each row's cells must be set from column 0 first.
void SetCell(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void FillFiles(HWND list, const std::vector<OutgoingFile>& files) {
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  AddColumn(list, 0, L"File", LVCFMT_LEFT);
  AddColumn(list, 1, L"Size", LVCFMT_RIGHT);
  AddColumn(list, 2, L"Note", LVCFMT_LEFT);
  for (size_t i = 0; i < files.size(); ++i) {
    const OutgoingFile& file = files[i];
    int row = static_cast<int>(i);
    SetCell(list, row, 0, file.name);
    // A missing file shows a dash instead of its recorded size.
    SetCell(list, row, 1, file.missing ? L"\u2013" : SizeText(file.size));
    // When a file is both missing and over the limit, it is noted as missing.
    SetCell(list, row, 2, file.missing ? L"missing, not sent" : file.overLimit ? L"over the size limit, not sent" : L"");
  }
}

// Joins the lines with CRLF because a multiline edit control breaks lines at \r\n. For example,
// {"a","b"} becomes "a\r\nb" with no trailing break.
std::wstring LogText(const std::vector<std::wstring>& lines) {
  if (lines.empty()) return L"(the log is empty)";
  std::wstring text;
  for (const std::wstring& line : lines) text += (text.empty() ? L"" : L"\r\n") + line;
  return text;
}

}  // namespace

std::wstring ControlText(HWND control) {
  if (!control) return L"";
  int length = GetWindowTextLengthW(control);
  // The buffer has room for the text plus the terminating null that GetWindowTextW writes, and the
  // resize drops that null again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(control, &text[0], length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

const wchar_t* DetailsToggleText(bool expanded) {
  return expanded ? L"What this &report contains <<" : L"What this &report contains >>";
}

void CreateCrashDialogControls(CrashDialogState& state) {
  HWND dialog = state.window;
  const CrashDialogInput& input = *state.input;
  // The icon is set after creation, and SS_REALSIZEIMAGE keeps it at the size it was loaded with.
  HWND icon = Make(dialog, L"STATIC", L"", SS_ICON | SS_REALSIZEIMAGE, kCrashDialogIcon);
  SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(state.icon), 0);
  HWND heading = Text(dialog, state.text.heading, kCrashDialogHeading);
  // The larger heading font from Start stays in use by this control, which is why Finish deletes
  // it only after the dialog is gone.
  SendMessageW(heading, WM_SETFONT, reinterpret_cast<WPARAM>(state.headingFont), FALSE);
  Text(dialog, state.text.version, kCrashDialogVersion);
  Text(dialog, state.text.whatHappened, kCrashDialogWhat);
  Text(dialog, InviteText(input), kCrashDialogInvite);

  // From here on, creation order is the Tab order.
  Make(dialog, L"BUTTON", DetailsToggleText(false), BS_PUSHBUTTON | WS_TABSTOP, kCrashDialogDetailsToggle);
  Make(dialog, L"STATIC", L"Files in the report:", SS_LEFT, kCrashDialogFilesLabel);
  HWND files = Make(dialog, WC_LISTVIEWW, L"", LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | WS_TABSTOP,
                    kCrashDialogFiles, WS_EX_CLIENTEDGE);
  FillFiles(files, input.files);
  Make(dialog, L"STATIC", L"Last lines of its log:", SS_LEFT, kCrashDialogLogLabel);
  Make(dialog, L"EDIT", LogText(state.text.logTail),
       ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, kCrashDialogLog, WS_EX_CLIENTEDGE);

  // The feedback controls exist only when the report can be sent. The layout checks whether the
  // comment box exists to decide whether to place them.
  if (input.canSend) {
    Make(dialog, L"STATIC", L"&What were you doing when it happened? (optional)", SS_LEFT, kCrashDialogCommentLabel);
    HWND comment = Make(dialog, L"EDIT", L"", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP,
                        kCrashDialogComment, WS_EX_CLIENTEDGE);
    // The comment box is capped at 4000 characters and the e-mail box at 254.
    SendMessageW(comment, EM_LIMITTEXT, 4000, 0);
    Make(dialog, L"STATIC", L"&E-mail address, if we may ask you about it (optional):", SS_LEFT, kCrashDialogEmailLabel);
    HWND email = Make(dialog, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kCrashDialogEmail, WS_EX_CLIENTEDGE);
    SendMessageW(email, EM_LIMITTEXT, 254, 0);
  }
  Text(dialog, L"", kCrashDialogStatus);
  // Exactly one button is BS_DEFPUSHBUTTON: Send when sending is possible, otherwise Close. Enter
  // therefore does what that button says, and Escape, as IDCANCEL, never sends.
  if (input.canSend) Make(dialog, L"BUTTON", L"&Send report", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
  Make(dialog, L"BUTTON", input.canSend ? L"Do&n't send" : L"&Close", (input.canSend ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON) | WS_TABSTOP,
       IDCANCEL);
}

}  // namespace client
