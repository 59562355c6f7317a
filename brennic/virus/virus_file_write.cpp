/*
 * Writes a whole buffer through the replaceable g_virusFileWrite hook, in chunks of at most
 * 0x100000 bytes.
 */
#include "virus/virus_file_write.h"

VirusFileWrite g_virusFileWrite = &WriteFile;

bool WriteAllBytes(HANDLE file, const void* data, size_t bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    DWORD chunk = bytes > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes);
    DWORD written = 0;
    // Zero bytes written counts as failure, so a full disk cannot keep this loop running forever.
    if (!g_virusFileWrite(file, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    bytes -= written;
  }
  return true;
}
