#pragma once
// The client end of the launcher's pipe (quorvel/launcher_messages.h).
#include <windows.h>

#include "platform/pipe_transfer.h"
#include "quorvel/launcher_messages.h"

constexpr DWORD kPipeWaitMs = 5000;          // one WaitNamedPipeW
constexpr DWORD kPipeRetryPauseMs = 100;     // after no instance or a busy pipe
constexpr int kPipeAttempts = 100;
// One write or one 4-byte reply. A launcher that stops reading or answering must
// not hold initialization for ever.
constexpr DWORD kPipeTransferTimeoutMs = 5000;

// Connects to the launcher's pipe, retrying while no instance exists yet or all are
// busy. Returns 0 with *pipeOut open (overlapped, so transfers can time out),
// 0x80070102 after the last attempt, or the failure of the wait or the open.
HRESULT ConnectLauncherPipe(HANDLE* pipeOut);

// Writes one block and reads the launcher's 4-byte status into *replyOut (preset
// to E_FAIL). Returns 0 for a status of 0 or above, 1 for a negative status, or a
// failure when the write or the read fails, moves fewer bytes than asked or runs
// out of time.
HRESULT WritePipeBlock(HANDLE pipe, const void* data, DWORD length, LONG* replyOut);
