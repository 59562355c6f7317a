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
#include "virus/record_array.h"
#include "virus/virus_entry.h"
#include "virus/virus_record.h"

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
  RecordArray<VirusEntry> entries;  // counts, in order of first appearance; under queueMutex
  volatile LONG uploadSwitch = 0;   // non-zero: a flush also uploads the list file
  HANDLE queueMutex = nullptr;      // the table, the store and list files, and every pass
  BackgroundQueue queue{*this, &DeleteNode};

 private:
  static void DeleteNode(BackgroundQueue::Node* node) { delete static_cast<VirusNode*>(node); }
};

CVirusList& TheVirusList();
