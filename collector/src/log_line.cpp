/*
 * Writes time-stamped lines to stderr, behind an on/off flag that every thread reads atomically.
 */
#include "log_line.h"

#include <atomic>
#include <cstdio>

#include "ids.h"

namespace collector {
namespace {
std::atomic<bool> logging{true};
}

void SetLogging(bool on) { logging = on; }

void LogLine(const std::string& text) {
  if (!logging) return;
  std::string line = NowText() + " " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);  // one write: lines never interleave
}

}  // namespace collector
