/*
 * Points standard output or standard error at the parent's console only when that stream does not
 * already lead to a file, pipe or console.
 */
#include "console_output.h"

#include <windows.h>

#include <cstdio>

namespace {

bool Usable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsoleForOutput() {
  bool out = Usable(STD_OUTPUT_HANDLE), err = Usable(STD_ERROR_HANDLE);
  if (out && err) return;
  // Without a parent console, printing stays silent.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) freopen("CONOUT$", "w", stdout);
  if (!err) freopen("CONOUT$", "w", stderr);
}
