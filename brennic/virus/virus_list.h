#pragma once
// The virus side's process-wide state: the queue of detections on their way to the
// counts table, the table itself, and the lock that guards the table and the store
// and list files. Tests build their own instances; the library uses the one from
// TheVirusList().
//
// Threads: any host thread queues detections without waiting (virus_queue.cpp); the
// queue's worker merges them into the table and runs the flushes that DealWithList
// asks for (virus_worker.cpp); store, list and send operations hold queueMutex for
// their whole work, so a pass waits for them instead of dropping anything.
#include <windows.h>

#include <string>

#include "core/background_queue.h"
#include "virus/loaded_store.h"
#include "virus/record_array.h"
#include "virus/virus_entry.h"
#include "virus/virus_record.h"
#include "virus/virus_table.h"

struct VirusNode : BackgroundQueue::Node {
  VirusRecord record;
};

class CVirusList : public BackgroundQueue::Owner {
 public:
  CVirusList() = default;
  ~CVirusList();
  CVirusList(const CVirusList&) = delete;
  CVirusList& operator=(const CVirusList&) = delete;

  // Merges a batch into the table, oldest first; returns the first detection the
  // table had no room for (kept for the next pass), or null (virus_worker.cpp).
  BackgroundQueue::Node* Consume(BackgroundQueue::Node* batch) override;
  // The flush DealWithList asked for: UploadVirusList.
  void Flush() override;

  std::wstring storePath;
  std::wstring listPath;
  VirusTable entries;               // counts, in order of first appearance; under queueMutex
  volatile LONG uploadSwitch = 0;   // non-zero: a flush also uploads the list file
  HANDLE queueMutex = nullptr;      // the table, the store and list files, and every pass
  BackgroundQueue queue{*this, &DeleteNode};

  // The counts' own bookkeeping. loadedStore (under queueMutex): which rows of
  // entries the store file stands for (see virus/loaded_store.h). The two marks tell
  // the unload where a flush stopped if its thread was ended in the middle of it
  // (virus_store.cpp): listMoving from the store's deletion until the new list is in
  // place and the table emptied (under queueMutex), listSent from the return of Send
  // until the sent list is deleted.
  LoadedStore loadedStore;
  volatile LONG listMoving = 0;
  volatile LONG listSent = 0;

 private:
  static void DeleteNode(BackgroundQueue::Node* node) { delete static_cast<VirusNode*>(node); }
};

CVirusList& TheVirusList();
