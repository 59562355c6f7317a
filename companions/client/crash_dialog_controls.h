// The crash dialog's controls: made once when the dialog starts, in the order the
// Tab key visits them, with their texts; the layout places them afterwards.
#pragma once

#include <string>

#include "crash_dialog_state.h"

namespace client {

void CreateCrashDialogControls(CrashDialogState& state);

// A control's text (empty for a null window).
std::wstring ControlText(HWND control);

// The details toggle's caption for the current state ("... >>" or "... <<").
const wchar_t* DetailsToggleText(bool expanded);

}  // namespace client
