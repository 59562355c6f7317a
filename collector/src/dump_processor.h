#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "records.h"

namespace collector {

struct ProcessorSettings {
  std::string stackwalk_path;
  std::string symbols_dir;
  std::chrono::milliseconds time_limit{30000};
  size_t max_output = 16u * 1024u * 1024u;
  size_t signature_frames = 3;
};

// Turns one dump into what the report shows. Never throws for a bad dump: an
// unreadable file, a processor failure or a time-out comes back as ok = false with
// the reason in failure. When `cancel` becomes true the processor is ended and the
// result is marked interrupted.
ProcessResult ProcessDump(const std::string& dump_path, const ProcessorSettings& settings,
                          const std::atomic<bool>* cancel = nullptr);

}  // namespace collector
