/*
 * Writes text converted by ToAnsi, or raw bytes, through g_writeFile in chunks of at most 1 MiB,
 * stopping with false at a write that fails or writes nothing.
 */
#include "core/file_write.h"

#include "platform/text_encoding.h"

WriteFileFunction g_writeFile = &WriteFile;

bool WriteFileText(HANDLE file, const std::wstring& text) {
  std::string bytes = ToAnsi(text);
  return WriteAllBytes(file, bytes.data(), bytes.size());
}

bool WriteAllBytes(HANDLE file, const void* data, size_t bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    DWORD chunk = bytes > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes);
    DWORD written = 0;
    if (!g_writeFile(file, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    bytes -= written;
  }
  return true;
}
