// Places the crash dialog's controls from top to bottom, each text as tall as it
// needs at the dialog's width, and sizes the window to hold them. Every distance
// is in dialog units, so the layout scales with the dialog font and the DPI.
#pragma once

#include "crash_dialog_state.h"

namespace client {

// Places everything for the current state (details open or not, status text) and
// sizes the window, keeping its top-left corner; shows the details only when open.
void LayoutCrashDialog(CrashDialogState& state);

// Moves the window to the middle of the work area of its monitor.
void CenterCrashDialog(HWND window);

}  // namespace client
