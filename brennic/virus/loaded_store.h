#pragma once
// Which part of the counts table this program's store file stands for.
//
// At load the table starts as the store file's rows. While that file is still the
// one read (same file, same size, same time of last write), the file and those rows
// are one copy of the same counts: a flush that moves the table into the list file
// deletes the file, and the unload replaces it with the table. Once someone else has
// taken or rewritten the file (the "virustime" command, another process of the same
// program), the counts read from it are theirs: the table gives them up before it
// is written anywhere, and the unload appends to whatever file is there then.
#include <windows.h>

#include <cstdint>

#include "virus/record_array.h"

struct StoreIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  DWORD sizeHigh = 0;
  DWORD sizeLow = 0;
  FILETIME written = {};
};

struct LoadedStore {
  bool inTable = false;         // rows [first, first + nums.size()) came from the store file
  size_t first = 0;
  RecordArray<int32_t> nums;    // each of those rows' count as read
  StoreIdentity identity;       // of the file as read
};

// The identity of an open file; false when it cannot be had.
bool IdentityOf(HANDLE file, StoreIdentity& identity);
// True when the file at path exists and is still the one described.
bool StillTheSameFile(const wchar_t* path, const StoreIdentity& identity);
