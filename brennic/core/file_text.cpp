/*
 * Converts between UTF-16 and the calling thread's ANSI code page, and writes converted text
 * through g_writeFile. Each conversion first asks for the size it needs, then fills a buffer of
 * exactly that size; empty input or a failed conversion gives empty text.
 */
#include "core/file_text.h"

std::string ToFileText(const std::wstring& text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  // An explicit length rather than -1, so no terminating NUL is converted or counted in the
  // result.
  int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string converted(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, &converted[0], bytes, nullptr, nullptr);
  return converted;
}

std::wstring FromFileText(const char* text) {
  if (text == nullptr) return {};
  return FromFileText(std::string(text));
}

std::wstring FromFileText(const std::string& text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::wstring converted(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), length, &converted[0], units);
  return converted;
}

WriteFileFunction g_writeFile = &WriteFile;

bool WriteFileText(HANDLE file, const std::wstring& text) {
  std::string bytes = ToFileText(text);
  return WriteAllBytes(file, bytes.data(), bytes.size());
}

bool WriteAllBytes(HANDLE file, const void* data, size_t bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    // Chunks of at most 1 MiB keep each count within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5
    // MiB.
    DWORD chunk = bytes > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes);
    DWORD written = 0;
    // A write that reports zero bytes returns false instead of looping forever.
    if (!g_writeFile(file, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    bytes -= written;
  }
  return true;
}
