#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dump_processor.h"
#include "storage.h"

namespace collector {

struct PoolSettings {
  size_t workers = 2;
  std::chrono::seconds lease{120};
  std::chrono::milliseconds poll{1000};
};

// A fixed number of workers that take reports from the database queue, so work
// left by a stopped or crashed collector is picked up by the next one to look.
class ProcessingPool {
 public:
  ProcessingPool(Storage& storage, std::string data_dir, ProcessorSettings processor, PoolSettings pool);
  ~ProcessingPool();

  void Start();
  void Wake();
  // Takes no new work, ends the processors in flight and hands their reports back to
  // the queue, where this or another collector takes them again.
  void Stop();

 private:
  void Work();
  void ProcessOne(const std::string& id);

  Storage& storage_;
  std::string data_dir_;
  ProcessorSettings processor_;
  PoolSettings pool_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};  // set at Stop: processors in flight are ended
  unsigned long long wakeups_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace collector
