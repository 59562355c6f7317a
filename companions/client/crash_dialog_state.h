// What the crash dialog's window keeps while it shows: its input, the words built
// from the report, the fonts it made, and where the user is (details open, sent).
#pragma once

#include <windows.h>

#include "crash_dialog.h"
#include "crash_dialog_text.h"

namespace client {

struct CrashDialogState {
  const CrashDialogInput* input = nullptr;  // weak
  const SendAction* send = nullptr;          // weak
  CrashDialogText text;
  HWND window = nullptr;
  HFONT headingFont = nullptr;    // owned, deleted after the dialog's window is gone
  HICON icon = nullptr;           // weak: a shared system icon
  HBRUSH contentBrush = nullptr;  // owned, likewise: the white area above the buttons
  bool expanded = false;
  bool sending = false;
  bool sent = false;            // the send action ran
  int bandTop = 0;              // client y where the button band starts, in pixels
};

}  // namespace client
