#pragma once
// A list file taken away from every writer for as long as it is sent or moved: it is
// opened for reading and deletion, sharing reading only, so no writer of this or
// another process can open it meanwhile (a writer keeps its events queued and tries
// again), while the upload module can still read it. What is taken is what is sent,
// and only that is deleted.
#include <windows.h>

#include <string>

#include "platform/unique_handle.h"

class TakenFile {
 public:
  enum Outcome { kTaken, kMissing, kBusy };  // kMissing: no file (or a folder) there

  // Tries for at most patienceMs while another handle (a writer) keeps it open.
  TakenFile(const std::wstring& path, DWORD patienceMs);
  TakenFile(const TakenFile&) = delete;
  TakenFile& operator=(const TakenFile&) = delete;

  Outcome outcome() const { return outcome_; }

  // Copies the whole file to `target`, which must not exist yet. On any failure the
  // partial target is removed. True when the copy is complete.
  bool CopyTo(const std::wstring& target) const;

  // Deletes the file when the handle closes. Where the system refuses, the file is
  // emptied instead, so that what was sent is never sent twice.
  void Remove();

 private:
  std::wstring path_;
  UniqueFileHandle file_;
  Outcome outcome_ = kMissing;
};
