#include "report/log_clock.h"

#include <windows.h>
#include <x86intrin.h>

namespace {
constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kMeasureTicks = 20 * kTicksPerMs;  // shortest span the rate is measured over
constexpr double kStretchTicks = 10.0 * kTicksPerMs;
constexpr int kRateShift = 32;  // the rate in fixed point: ticks per count << 32

uint64_t SystemNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// (a * b) >> 32 without losing the high bits: the three partial products fit.
uint64_t MultiplyShift(uint64_t a, uint64_t b) {
  const uint64_t aLow = static_cast<uint32_t>(a), aHigh = a >> 32;
  const uint64_t bLow = static_cast<uint32_t>(b), bHigh = b >> 32;
  return ((aLow * bLow) >> 32) + aLow * bHigh + aHigh * bLow + ((aHigh * bHigh) << 32);
}
}  // namespace

void LogClock::Restart(uint64_t time, uint64_t count) {
  anchorTime_ = baseTime_ = time;
  anchorCount_ = baseCount_ = count;
  rate_ = 0;
}

// Where the millisecond of the counted answer ends, as a count: one FILETIME tick
// early, so that the rounding of the two rates can never keep a millisecond too
// long; never past the stretch after which the system is asked.
void LogClock::KeepUntilNextMillisecond(uint64_t time, uint64_t count) {
  const uint64_t remaining = last_ + kTicksPerMs - time;  // at least 1: time < last_ + 1 ms
  const uint64_t end = count + (((remaining - 1) * inverse_) >> 16);
  const uint64_t stretchEnd = baseCount_ + stretch_;
  lastCount_ = count;
  sameUntil_ = end < stretchEnd ? end : stretchEnd;
}

uint64_t LogClock::Now() {
  const uint64_t count = __rdtsc();
  if (count >= lastCount_ && count < sameUntil_) return last_;
  sameUntil_ = 0;
  uint64_t time;
  bool counted = false;
  if (rate_ != 0 && count >= baseCount_ && count - baseCount_ < stretch_) {
    time = baseTime_ + MultiplyShift(count - baseCount_, rate_);
    counted = true;
  } else {
    time = SystemNow();
    if (anchorCount_ == 0 || count <= anchorCount_ || time < anchorTime_) {
      // The first answer, or a counter that went back (another processor's).
      Restart(time, count);
    } else {
      if (time - anchorTime_ >= kMeasureTicks) {
        const double ticksPerCount =
            static_cast<double>(time - anchorTime_) / static_cast<double>(count - anchorCount_);
        rate_ = static_cast<uint64_t>(ticksPerCount * 4294967296.0);
        inverse_ = static_cast<uint64_t>(65536.0 / ticksPerCount);
        stretch_ = static_cast<uint64_t>(kStretchTicks / ticksPerCount);
      }
      baseTime_ = time;
      baseCount_ = count;
    }
  }
  // Whole milliseconds; the division only when the millisecond has changed.
  if (time < last_ || time - last_ >= kTicksPerMs) {
    const uint64_t whole = time - time % kTicksPerMs;
    if (whole > last_) last_ = whole;
  }
  if (counted) KeepUntilNextMillisecond(time, count);
  return last_;
}
