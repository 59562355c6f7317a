#pragma once
// The supplementary file list part of the reporter: fixed entries of 528 bytes after
// the message log in the report file, the first fileCount of them in use, oldest
// first.
//  Owns: where the list lies in the file and how many entries it has room for.
//  Threads: every call runs under reporterLock (the reporter takes it).
#include <windows.h>

#include <cstdint>

#include "quorvel/report_format.h"

class FileList {
 public:
  // A new file's list.
  void Attach(uint32_t offset, uint32_t capacity) {
    offset_ = offset;
    capacity_ = capacity;
  }
  void Reset() { *this = FileList(); }
  uint32_t Capacity() const { return capacity_; }

  // Adds an entry, dropping the oldest when the list is full; S_FALSE for a list
  // without room.
  HRESULT Add(ReportFile* view, const wchar_t* path, DWORD value1, DWORD value2) const;
  // Removes the first entry with the path (letter case ignored); S_FALSE for none.
  HRESULT Remove(ReportFile* view, const wchar_t* path) const;

 private:
  FileEntry* Entries(ReportFile* view, uint32_t* count) const;

  uint32_t offset_ = 0;
  uint32_t capacity_ = 50;
};
