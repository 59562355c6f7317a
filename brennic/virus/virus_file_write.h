#pragma once
// Every write of the virus side's files goes through here, so that a full disk (a
// write that fails or stops short) is seen and the counts stay where they were.
#include <windows.h>

#include <cstddef>

// The write every virus file goes through (WriteFile semantics, no overlapped I/O).
// Only tests replace it, to make writes fail the way a full disk would.
using VirusFileWrite = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped);
extern VirusFileWrite g_virusFileWrite;

// True when all of `bytes` were written.
bool WriteAllBytes(HANDLE file, const void* data, size_t bytes);
