#include "report/log_clock.h"

#include <windows.h>
#include <x86intrin.h>

namespace {
constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kMeasureTicks = 20 * kTicksPerMs;  // shortest span the rate is measured over
constexpr double kStretchTicks = 10.0 * kTicksPerMs;

uint64_t SystemNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
}  // namespace

void LogClock::Restart(uint64_t time, uint64_t count) {
  anchorTime_ = baseTime_ = time;
  anchorCount_ = baseCount_ = count;
  ticksPerCount_ = 0;
}

uint64_t LogClock::Now() {
  const uint64_t count = __rdtsc();
  uint64_t time;
  if (ticksPerCount_ > 0 && count >= baseCount_ && count - baseCount_ < stretch_) {
    time = baseTime_ + static_cast<uint64_t>(static_cast<double>(count - baseCount_) * ticksPerCount_);
  } else {
    time = SystemNow();
    if (anchorCount_ == 0 || count <= anchorCount_ || time < anchorTime_) {
      // The first answer, or a counter that went back (another processor's).
      Restart(time, count);
    } else {
      if (time - anchorTime_ >= kMeasureTicks) {
        ticksPerCount_ = static_cast<double>(time - anchorTime_) / static_cast<double>(count - anchorCount_);
        stretch_ = static_cast<uint64_t>(kStretchTicks / ticksPerCount_);
      }
      baseTime_ = time;
      baseCount_ = count;
    }
  }
  time -= time % kTicksPerMs;
  if (time < last_) time = last_;
  last_ = time;
  return time;
}
