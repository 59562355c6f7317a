#pragma once
#include <windows.h>

// One transfer on a pipe opened for overlapped I/O (either end) that gives up
// after timeoutMs. True when all `length` bytes moved; else false with the last
// error set (WAIT_TIMEOUT for a peer that stopped, ERROR_INVALID_DATA for a short
// transfer).
bool PipeTransfer(HANDLE pipe, bool write, void* data, DWORD length, DWORD timeoutMs);
