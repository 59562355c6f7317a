#include "virus/virus_worker.h"

#include "virus/virus_counts.h"
#include "virus/virus_send.h"

// Detections the table has no room for stay queued, ahead of later ones.
BackgroundQueue::Node* CVirusList::Consume(BackgroundQueue::Node* batch) {
  for (BackgroundQueue::Node* node = batch; node != nullptr; node = node->next) {
    if (MergeRecords(entries, &static_cast<VirusNode*>(node)->record, 1) == 0) return node;
  }
  return nullptr;
}

void CVirusList::Flush() { UploadVirusList(*this); }
