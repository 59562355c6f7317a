/*
 * Writes one line to the log per call, reopening the file each time; once the file is past the
 * roll-over size it is first renamed over the .old copy, so the new line starts a fresh file.
 */
#include "client_log.h"

#include <windows.h>

#include "delivery_files.h"

namespace delivery {

namespace {
constexpr unsigned long long kRollOverBytes = 1024 * 1024;
}

void ClientLog::Line(const std::wstring& text) const {
  if (path_.empty()) return;
  unsigned long long size = 0;
  if (FileSizeOf(path_, &size) && size > kRollOverBytes)
    MoveFileExW(path_.c_str(), (path_ + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
  SYSTEMTIME now;
  GetSystemTime(&now);
  wchar_t stamp[64];
  _snwprintf_s(stamp, 64, _TRUNCATE, L"%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId());
  std::wstring line = stamp + text;
  // Line breaks become spaces, so each call stays one line in the log.
  for (wchar_t& c : line)
    if (c == L'\r' || c == L'\n') c = L' ';
  AppendToFile(path_, ToUtf8(line) + "\r\n");
}

}  // namespace delivery
