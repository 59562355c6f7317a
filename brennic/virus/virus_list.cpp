#include "virus/virus_list.h"

// Only the unload step saves; whatever is still in memory here is gone.
CVirusList::~CVirusList() {
  queue.Close();
  if (queueMutex != nullptr) CloseHandle(queueMutex);
  queueMutex = nullptr;
  loadedStore.nums.Free();
  entries.Free();
}

namespace {

// A namespace-scope static: constructed before the load step runs, so it outlives
// the installation module's holder (a function-local static made by the first
// lookup), which is destroyed first and releases the module.
CVirusList processVirusList;

}  // namespace

CVirusList& TheVirusList() { return processVirusList; }
