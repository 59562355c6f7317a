/*
 * Copies a detection into a heap node and submits it; a failed allocation drops it silently.
 */
#include "virus/virus_queue.h"

#include <new>

void QueueVirusRecord(CVirusList& list, const VirusRecord& record) {
  VirusNode* node = new (std::nothrow) VirusNode();
  if (node == nullptr) return;
  node->record = record;
  list.queue.Submit(node);
}
