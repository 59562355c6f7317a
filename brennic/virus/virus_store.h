#pragma once
// The store file: the counts table as raw 132-byte records, nothing else. It keeps a
// program's counts between loads of the library.
//
// Life of a count: every detection is sent once, or waits in exactly one place: the
// table in memory, the store file, or the list file (virus_list_file.h).
//  - The load step reads the program's own store into the empty table; the file then
//    stands for those rows (virus/loaded_store.h) and stays on disk, so a process
//    that dies keeps them.
//  - A flush moves the table into the list file and, in the same locked step,
//    deletes the store file that the table stood for.
//  - The unload replaces the store file with the table when the table still holds
//    the part that was read from it; otherwise (nothing was read, the load could not
//    take the file, a flush emptied the table, someone else took the file) it
//    appends the table to whatever file is there. An empty table leaves the file
//    alone.
//  - A write that fails leaves the table as it was, for the next flush or unload.
#include <string>

#include "virus/virus_list.h"

enum StoreResult : int {
  kStoreDone = 0,
  kStoreNoLock = 1,       // queueMutex missing or not had within 5000 ms
  kStoreNoMemory = 2,     // the table could not hold the file: nothing was taken from it
  kStoreNotRead = 3,      // the file is there but could not be read whole: nothing taken
  kStoreNotWritten = 4,   // the file could not be written: the table is unchanged
};

// Appends the file's records to the table as they are (reset non-zero: the table is
// emptied first, but only when the file holds at least one record). An empty path
// means storePath; only then does the table stand for the file afterwards. A missing
// file is not an error; a file's records are taken whole or not at all.
StoreResult LoadVirusStore(CVirusList& list, const std::wstring& path, int reset);

// Writes the table to storePath (replacing or appending, see above) and empties it.
// An empty table leaves the file alone.
StoreResult SaveVirusStore(CVirusList& list);

// Both under queueMutex. True when the table still holds the part read from the store
// file and the file is unchanged; otherwise the table gives that part up (its counts
// are someone else's now) and the answer is false.
bool HoldsLoadedStore(CVirusList& list);
// Nothing in the table stands for the store file any more (its rows went elsewhere,
// or the file is gone and the table is their only copy).
void ForgetLoadedStore(CVirusList& list);
