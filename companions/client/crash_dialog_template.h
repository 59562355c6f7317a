// The crash dialog's window template, built in memory: an empty modal dialog in the
// system's dialog font. Its controls are made and placed by the dialog itself,
// sized from the font and the texts, so that nothing is clipped at any DPI.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace client {

// A DLGTEMPLATEEX with no items; pass data() to DialogBoxIndirectParamW.
std::vector<WORD> CrashDialogTemplate(const std::wstring& title);

}  // namespace client
