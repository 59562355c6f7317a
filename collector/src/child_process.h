#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace collector {

struct ChildResult {
  bool started = false;
  bool timed_out = false;
  bool output_cut = false;  // stdout passed the cap; the child was ended
  bool cancelled = false;   // the caller asked it to end (the collector is stopping)
  int exit_code = -1;       // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err_tail;  // the last part of stderr, for the failure text
  std::string start_error;
};

// Runs argv[0] with both outputs piped; ends it (SIGKILL) when it runs past the time
// limit, writes more than max_output bytes, or `cancel` becomes true, so no dump can
// hold a worker or a stopping collector.
ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit,
                     size_t max_output, const std::atomic<bool>* cancel = nullptr);

}  // namespace collector
