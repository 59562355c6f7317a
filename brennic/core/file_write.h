#pragma once
// Every file the library writes (error lists, virus lists) holds text in the calling
// thread's ANSI code page, without a byte-order mark: the programs that read those
// files on the product's side expect exactly that. Inside the library all text is
// UTF-16; it is converted (ToAnsi, FromAnsi of platform/text_encoding.h) only on the
// way to and from files and the narrow command line of the rundll32 entry.
#include <windows.h>

#include <string>

// Converts text and writes all of it, without a terminating NUL, at the file's
// current position. True when every byte was written: a full disk must not lose what
// a caller still holds in memory.
bool WriteFileText(HANDLE file, const std::wstring& text);

// Writes all of `bytes` (in as many WriteFile calls as it takes); true when all were
// written, false when a write failed or wrote nothing.
bool WriteAllBytes(HANDLE file, const void* data, size_t bytes);

// The WriteFile every write of the library's files goes through. Only tests replace
// it, to make writes fail the way a full disk does.
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
extern WriteFileFunction g_writeFile;
