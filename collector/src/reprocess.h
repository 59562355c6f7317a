#pragma once

#include <functional>
#include <string>

#include "storage.h"

namespace collector {

// Puts reports back into the processing queue, so that symbols that arrived after
// a report was processed show in it. The raw dump was kept; processing it again
// replaces the earlier result (and moves the report to its new crash group).
class Reprocessing {
 public:
  Reprocessing(Storage& storage, std::function<void()> wake) : storage_(storage), wake_(std::move(wake)) {}

  // False when there is no such report.
  bool Report(const std::string& id);

  // Every failed report, and every done one with a frame of the module (code file
  // or debug file name, case ignored) that has no function name: the reports a
  // new symbol file for that module can change. Returns how many were queued.
  size_t Module(const std::string& module);

 private:
  Storage& storage_;
  std::function<void()> wake_;
};

// Whether a processed report's details show a frame of module without a function.
bool HasUnsymbolizedFrame(const std::string& details_json, const std::string& module);

}  // namespace collector
