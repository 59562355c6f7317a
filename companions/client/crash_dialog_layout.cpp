/*
 * Places the crash dialog's controls from top to bottom, converting dialog units to pixels and
 * measuring wrapped texts in each control's own font, then sizes the window to fit. The texts sit
 * right of the icon. Below them come the details toggle, then the file list and log when expanded,
 * then the feedback boxes when they exist, then the status once it has text. The buttons sit
 * right-aligned in a band at the bottom. LayoutCrashDialog tries the line choices from roomiest
 * down until the window fits the monitor's work area, then shifts the window up if it overhangs.
 * CenterCrashDialog positions it once, after the first layout.
 */
#include "crash_dialog_layout.h"

#include <commctrl.h>

#include <algorithm>

#include "crash_dialog_controls.h"
#include "crash_dialog_ids.h"

namespace client {
namespace {

// Distances in dialog units, after the usual Windows dialog spacing.
constexpr int kContentWidth = 300;  // the client area's width
constexpr int kMargin = 10;
constexpr int kIconGap = 8;
constexpr int kParagraphGap = 7;
constexpr int kLabelGap = 3;
constexpr int kButtonHeight = 14;
constexpr int kButtonMinWidth = 54;
constexpr int kButtonPadding = 10;  // each side of a button's caption
constexpr int kButtonGap = 5;
constexpr int kEditHeight = 14;
constexpr int kBandPadding = 7;     // above and below the buttons

// How many lines the boxes show, roomiest first: the first that fits the screen is used.
struct Lines {
  // These are the rows of the file list, the lines of the log box and the lines of the comment
  // box.
  int listRows;
  int log;
  int comment;
};
// LayoutCrashDialog tries these in order, and the last one stays applied even when it is also too
// tall.
constexpr Lines kLineChoices[] = {{6, 5, 3}, {4, 3, 2}, {2, 2, 1}};

// Converts dialog units to pixels through the dialog's font. Horizontal and vertical units scale
// differently, so widths use X and heights use Y.
class Units {
 public:
  explicit Units(HWND dialog) : dialog_(dialog) {}
  int X(int units) const { return Map(units, 0).right; }
  int Y(int units) const { return Map(0, units).bottom; }

 private:
  // Mapping a rectangle that starts at the origin gives the pixel size as its right and bottom.
  RECT Map(int x, int y) const {
    RECT rect = {0, 0, x, y};
    MapDialogRect(dialog_, &rect);
    return rect;
  }
  HWND dialog_;
};

// The size `text` takes in `window`'s font: wrapped at `width`, or on one line when width is 0.
SIZE TextExtent(HWND window, const std::wstring& text, int width, UINT flags) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  // A width of 0 measures on one line within a box 10000 pixels wide. An empty text is measured as
  // a space so that it still gets a line's height.
  RECT rect = {0, 0, width > 0 ? width : 10000, 0};
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &rect,
            DT_CALCRECT | flags | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  // The returned height is never below the font's line height.
  return {rect.right - rect.left, std::max<LONG>(rect.bottom - rect.top, metrics.tmHeight)};
}

// Measures "Xg" because it spans both a capital's top and a descender.
int LineHeight(HWND window) { return TextExtent(window, L"Xg", 0, 0).cy; }

void Place(HWND control, int x, int y, int width, int height) {
  SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// SW_SHOWNA shows a control without activating it, so showing controls during layout does not move
// the focus.
void Show(HWND control, bool visible) { ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE); }

// Places a wrapped text at y; returns the y below it.
int PlaceText(HWND control, int x, int y, int width) {
  // Statics made with SS_NOPREFIX draw "&" literally, so measuring them with DT_NOPREFIX keeps the
  // measured size equal to what is drawn.
  UINT flags = (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  int height = TextExtent(control, ControlText(control), width, flags).cy;
  Place(control, x, y, width, height);
  Show(control, true);
  return y + height;
}

int ListRowHeight(HWND list) {
  // LVM_GETITEMRECT reads which rectangle to return from the left member, so LVIR_BOUNDS goes
  // there before the call.
  RECT row = {LVIR_BOUNDS, 0, 0, 0};
  if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0 && SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row))) {
    return row.bottom - row.top;
  }
  // With no rows to measure, a row's height is taken as one line plus 4 pixels.
  return LineHeight(list) + 4;
}

int HeaderHeight(HWND list, int width) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  // HDM_LAYOUT asks the header what height it wants within an area of the given width and 1000
  // pixels tall, and it writes the answer into the WINDOWPOS.
  RECT area = {0, 0, width, 1000};
  WINDOWPOS position = {};
  HDLAYOUT layout = {&area, &position};
  if (header && SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout))) return position.cy;
  return LineHeight(list) + 8;
}

std::wstring CellText(HWND list, int row, int column) {
  // Cell texts longer than 299 characters are cut at the buffer, and they are used only to measure
  // widths.
  wchar_t buffer[300] = L"";
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 300;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// The size column as wide as its widest cell, the note column the rest of the
// width left of the names, which take what they need first.
void SizeColumns(HWND list, int clientWidth, int visibleRows, const Units& units) {
  int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  int widths[3] = {TextExtent(list, L"File", 0, 0).cx, TextExtent(list, L"Size", 0, 0).cx,
                   TextExtent(list, L"Note", 0, 0).cx};
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < rows; ++row) {
      widths[column] = std::max<int>(widths[column], TextExtent(list, CellText(list, row, column), 0, 0).cx);
    }
    // Each column gets 12 dialog units added to its widest text, header included.
    widths[column] += units.X(12);
  }
  // A vertical scroll bar appears when there are more rows than visibleRows, so its width is kept
  // free.
  int scrollBar = rows > visibleRows ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  // For example, a client width of 400 with widths of 120, 50 and 90 and no scroll bar leaves 140
  // to spare, so the File column becomes 260.
  int spare = clientWidth - scrollBar - widths[0] - widths[1] - widths[2];
  if (spare > 0) widths[0] += spare;  // else the list scrolls sideways
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, widths[0]);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, widths[1]);
  // The last column, Note, is given LVSCW_AUTOSIZE_USEHEADER, which stretches it over whatever
  // width remains in the list.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);
}

int PlaceDetails(HWND dialog, const Units& units, const Lines& lines, int x, int y, int width, bool expanded) {
  const int ids[] = {kCrashDialogFilesLabel, kCrashDialogFiles, kCrashDialogLogLabel, kCrashDialogLog};
  // The details controls are shown or hidden on every layout, so collapsing after an expand
  // removes them, and the returned y then skips them.
  for (int id : ids) Show(GetDlgItem(dialog, id), expanded);
  if (!expanded) return y;
  // This is the top and bottom edge of a client-edge box together.
  const int border = 2 * GetSystemMetrics(SM_CYEDGE);
  y = PlaceText(GetDlgItem(dialog, kCrashDialogFilesLabel), x, y + units.Y(kParagraphGap), width) + units.Y(kLabelGap);
  HWND list = GetDlgItem(dialog, kCrashDialogFiles);
  // The list box shows between 1 and listRows rows: an empty list still gets a one-row box, and
  // extra files scroll. For example, 9 files with {6,5,3} give a box of 6 rows.
  int rows = std::clamp(static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)), 1, lines.listRows);
  int listHeight = HeaderHeight(list, width) + rows * ListRowHeight(list) + border;
  Place(list, x, y, width, listHeight);
  // Columns are sized for the list's inner width, and a scroll bar is counted whenever there are
  // more items than listRows.
  SizeColumns(list, width - border, lines.listRows, units);
  y = PlaceText(GetDlgItem(dialog, kCrashDialogLogLabel), x, y + listHeight + units.Y(kParagraphGap), width) +
      units.Y(kLabelGap);
  HWND log = GetDlgItem(dialog, kCrashDialogLog);
  // The log's height is its line count times the line height, plus the borders and 4 pixels.
  int logHeight = lines.log * LineHeight(log) + border + 4;
  Place(log, x, y, width, logHeight);
  // The newest lines matter most: show the end of the log.
  int end = GetWindowTextLengthW(log);
  SendMessageW(log, EM_SETSEL, end, end);
  SendMessageW(log, EM_SCROLLCARET, 0, 0);
  return y + logHeight;
}

int PlaceFeedback(HWND dialog, const Units& units, const Lines& lines, int x, int y, int width) {
  HWND comment = GetDlgItem(dialog, kCrashDialogComment);
  // When there is no comment box, canSend was false and none of the feedback controls exist.
  if (!comment) return y;
  const int border = 2 * GetSystemMetrics(SM_CYEDGE);
  // The comment label gets 10 dialog units above it, which is more than the paragraph gap.
  y = PlaceText(GetDlgItem(dialog, kCrashDialogCommentLabel), x, y + units.Y(10), width) + units.Y(kLabelGap);
  int commentHeight = lines.comment * LineHeight(comment) + border + 4;
  Place(comment, x, y, width, commentHeight);
  y = PlaceText(GetDlgItem(dialog, kCrashDialogEmailLabel), x, y + commentHeight + units.Y(kParagraphGap), width) +
      units.Y(kLabelGap);
  Place(GetDlgItem(dialog, kCrashDialogEmail), x, y, width, units.Y(kEditHeight));
  return y + units.Y(kEditHeight);
}

int ButtonWidth(HWND button, const Units& units) {
  int text = TextExtent(button, ControlText(button), 0, 0).cx;
  // For example, a caption 30 units wide with 10 units of padding on each side comes to 50 units,
  // which is raised to the minimum of 54.
  return std::max(units.X(kButtonMinWidth), text + 2 * units.X(kButtonPadding));
}

// Right-aligned, in the band at the bottom; hidden buttons take no place.
void PlaceButtons(HWND dialog, const Units& units, int right, int y) {
  // Cancel is placed first at the right edge and OK to its left. Each step moves right leftward by
  // the button's width plus the gap.
  for (int id : {IDCANCEL, IDOK}) {
    HWND button = GetDlgItem(dialog, id);
    // The style, not IsWindowVisible: the dialog itself is still hidden on the first layout.
    if (!button || !(GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE)) continue;
    int width = ButtonWidth(button, units);
    Place(button, right - width, y, width, units.Y(kButtonHeight));
    right -= width + units.X(kButtonGap);
  }
}

// Places everything with `lines`; returns the window's height for it.
int Layout(CrashDialogState& state, const Lines& lines) {
  HWND dialog = state.window;
  Units units(dialog);
  const int margin = units.X(kMargin);
  const int clientWidth = units.X(kContentWidth);
  const int iconSize = GetSystemMetrics(SM_CXICON);
  // Every control except the icon starts at this x, to the right of the icon.
  const int x = margin + iconSize + units.X(kIconGap);
  const int width = clientWidth - x - margin;

  int y = units.Y(kMargin);
  Place(GetDlgItem(dialog, kCrashDialogIcon), margin, y, iconSize, iconSize);
  y = PlaceText(GetDlgItem(dialog, kCrashDialogHeading), x, y, width) + units.Y(kLabelGap);
  HWND version = GetDlgItem(dialog, kCrashDialogVersion);
  if (state.text.version.empty()) {
    Show(version, false);
  } else {
    y = PlaceText(version, x, y, width);
  }
  y = PlaceText(GetDlgItem(dialog, kCrashDialogWhat), x, y + units.Y(kParagraphGap), width);
  y = PlaceText(GetDlgItem(dialog, kCrashDialogInvite), x, y + units.Y(kParagraphGap), width);

  HWND toggle = GetDlgItem(dialog, kCrashDialogDetailsToggle);
  // The toggle gets 2 more dialog units above it than a paragraph does.
  y += units.Y(kParagraphGap + 2);
  Place(toggle, x, y, ButtonWidth(toggle, units), units.Y(kButtonHeight));
  y = PlaceDetails(dialog, units, lines, x, y + units.Y(kButtonHeight), width, state.expanded);
  y = PlaceFeedback(dialog, units, lines, x, y, width);

  HWND status = GetDlgItem(dialog, kCrashDialogStatus);
  // The status gets text only from Send. Until then it is hidden and takes no room.
  if (GetWindowTextLengthW(status) > 0) {
    y = PlaceText(status, x, y + units.Y(kParagraphGap), width);
  } else {
    Show(status, false);
  }

  // The band starts a margin below the lowest control, and never above the icon's bottom, so a
  // short layout still clears the icon.
  state.bandTop = std::max(y, units.Y(kMargin) + iconSize) + units.Y(kMargin);
  PlaceButtons(dialog, units, clientWidth - margin, state.bandTop + units.Y(kBandPadding));
  // The client height is the band's top plus a padded row of buttons, and AdjustWindowRectEx adds
  // the frame and caption to turn that into the window size.
  RECT frame = {0, 0, clientWidth, state.bandTop + units.Y(kBandPadding + kButtonHeight + kBandPadding)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
  // Only the size changes here. The position is left for LayoutCrashDialog and CenterCrashDialog
  // to set.
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return frame.bottom - frame.top;
}

RECT WorkArea(HWND window) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  // rcWork starts as the primary screen's size, which stays in place if GetMonitorInfoW fails.
  monitor.rcWork = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

}  // namespace

void LayoutCrashDialog(CrashDialogState& state) {
  RECT area = WorkArea(state.window);
  for (const Lines& lines : kLineChoices) {
    // Layout returns the window height for the given lines. The loop stops at the first choice
    // that fits the work area's height, and otherwise the smallest choice stays applied.
    if (Layout(state, lines) <= area.bottom - area.top) break;
  }
  // Growing downwards must not push the buttons off the screen; on a screen lower
  // than even the smallest layout the buttons stay in view rather than the heading.
  RECT frame = {};
  GetWindowRect(state.window, &frame);
  if (frame.bottom > area.bottom || frame.top < area.top) {
    // If the window fits, it moves up by its overhang but not above the work area's top. Otherwise
    // its bottom is set on the work area's bottom. For example, in an area from 0 to 800, a window
    // from 500 to 900 moves to a top of 400.
    int top = frame.bottom - frame.top <= area.bottom - area.top ? std::max(area.top, frame.top - (frame.bottom - area.bottom))
                                                                  : area.bottom - (frame.bottom - frame.top);
    SetWindowPos(state.window, nullptr, frame.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Repaints everything, because the band may have moved.
  InvalidateRect(state.window, nullptr, TRUE);
}

void CenterCrashDialog(HWND window) {
  RECT frame = {};
  GetWindowRect(window, &frame);
  const RECT area = WorkArea(window);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  // The max keeps the top-left corner inside the work area when the window is larger than that
  // area.
  int left = std::max(area.left, area.left + (area.right - area.left - width) / 2);
  int top = std::max(area.top, area.top + (area.bottom - area.top - height) / 2);
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace client
