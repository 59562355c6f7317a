/*
 * Runs a fixed set of worker threads that claim reports from the storage queue, process each one
 * and store its result. A worker notes the wakeup count, claims a report under a lease, and when
 * the queue is empty waits until Wake moves the count, Stop is called or the poll interval passes.
 * Stop sets stopping_ under the mutex for waiting workers and cancel_ for processors in flight,
 * then joins every thread. A report whose processing was interrupted is released back to the
 * queue.
 */
#include "processing_pool.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "durable_folder.h"
#include "log_line.h"
#include "report_intake.h"
#include "report_without_dump.h"
#include "small_file.h"

namespace collector {

ProcessingPool::ProcessingPool(Storage& storage, std::string data_dir, ProcessorSettings processor,
                               PoolSettings pool)
    : storage_(storage), data_dir_(std::move(data_dir)), processor_(std::move(processor)), pool_(pool) {}

ProcessingPool::~ProcessingPool() { Stop(); }

void ProcessingPool::Start() {
  for (size_t i = 0; i < pool_.workers; ++i) threads_.emplace_back([this] { Work(); });
}

void ProcessingPool::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakeups_;
  }
  wake_.notify_one();
}

void ProcessingPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cancel_ = true;
  wake_.notify_all();
  // Stop can run twice, once explicitly and once from the destructor; the cleared list makes the
  // second join nothing.
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void ProcessingPool::Work() {
  for (;;) {
    unsigned long long seen;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      // Taken before claiming so that a Wake landing between an empty claim and the wait is not
      // lost: the count has moved and the wait returns at once.
      seen = wakeups_;
    }
    std::optional<std::string> id;
    try {
      id = storage_.ClaimNext(pool_.lease);
    } catch (const StorageError& e) {
      // A failed claim falls through to the wait, so a database outage is retried once per poll
      // interval rather than in a tight loop.
      LogLine(std::string("queue: ") + e.what());
    }
    if (id) {
      ProcessOne(*id);
      continue;
    }
    // Other collectors on the same database do not wake us: poll as well.
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, pool_.poll, [&] { return stopping_ || wakeups_ != seen; });
  }
}

void ProcessingPool::ProcessOne(const std::string& id) {
  auto started = std::chrono::steady_clock::now();
  try {
    auto report = storage_.GetReport(id);
    if (!report) return;
    std::string folder = StoredFolderPath(data_dir_, kReportArea, id) + "/";
    std::string dump_path, json_path;
    for (const auto& file : nlohmann::json::parse(report->upload.files_json)) {
      if (file.value("part", "") == kDumpPart) dump_path = folder + file.value("stored", "");
      if (file.value("part", "") == kReportJsonPart) json_path = folder + file.value("stored", "");
    }
    // With no dump part, the result comes from the report's JSON part and kind alone; otherwise
    // the dump processor runs, watching cancel_.
    ProcessResult result = dump_path.empty()
                               ? ResultWithoutDump(ReadSmallFile(json_path, kMaxReportJson), report->upload.kind)
                               : ProcessDump(dump_path, processor_, &cancel_);
    if (result.interrupted) {
      storage_.ReleaseClaim(id);
      LogLine("processing " + id + " handed back to the queue");
      return;
    }
    storage_.FinishReport(id, result);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    LogLine("processed " + id + " " + (result.ok ? "done " + result.signature : "failed: " + result.failure) +
            " (" + std::to_string(ms.count()) + " ms)");
  } catch (const std::exception& e) {
    // The report stays claimed; its lease runs out and it is tried again.
    LogLine("processing " + id + ": " + e.what());
  }
}

}  // namespace collector
