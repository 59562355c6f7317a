/*
 * Runs one overlapped pipe read or write on its own event, waits at most timeoutMs, and succeeds
 * only when every byte moved.
 */
#include "platform/pipe_transfer.h"

#include "platform/unique_handle.h"

bool PipeTransfer(HANDLE pipe, bool write, void* data, DWORD length, DWORD timeoutMs) {
  UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return false;
  OVERLAPPED overlapped = {};
  overlapped.hEvent = done.get();
  DWORD moved = 0;
  BOOL ok = write ? WriteFile(pipe, data, length, &moved, &overlapped)
                  : ReadFile(pipe, data, length, &moved, &overlapped);
  if (!ok) {
    if (GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(done.get(), timeoutMs) != WAIT_OBJECT_0) {
      // Cancel and wait out the I/O before returning, because it still points at this frame's
      // OVERLAPPED and at the caller's data.
      CancelIo(pipe);
      GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
      // Replaces the cancellation's error.
      SetLastError(WAIT_TIMEOUT);
      return false;
    }
    if (!GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) return false;
  } else if (!GetOverlappedResult(pipe, &overlapped, &moved, TRUE)) {
    return false;
  }
  if (moved != length) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}
