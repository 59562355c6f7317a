#pragma once
// The message log's clock: UTC as a FILETIME (100-ns ticks) in whole milliseconds,
// the value GetSystemTime gives. Asking the system costs a switch into the kernel
// (about 100 ns under Wine, a quarter of formatting a line); this clock asks it once
// per stretch of 10 ms and in between counts the processor's time-stamp counter
// from the last answer, at the rate measured since the first answer (over 20 ms at
// least; until then every call asks the system). It never goes back. Between
// answers it uses integer arithmetic only (a 32-bit build would otherwise call
// library routines for the conversion from double and the 64-bit remainder), and
// within a millisecond a counted answer costs a counter read and a comparison. Not
// thread-safe: the log calls it under reporterLock.
#include <cstdint>

class LogClock {
 public:
  uint64_t Now();

 private:
  void Restart(uint64_t time, uint64_t count);
  void KeepUntilNextMillisecond(uint64_t time, uint64_t count);

  uint64_t anchorTime_ = 0;  // the first answer: the rate is measured from it
  uint64_t anchorCount_ = 0;
  uint64_t baseTime_ = 0;    // the last answer: the count goes on from it
  uint64_t baseCount_ = 0;
  uint64_t stretch_ = 0;     // counter ticks after which the system is asked again
  uint64_t rate_ = 0;        // FILETIME ticks per counter tick, times 2^32; 0 until measured
  uint64_t inverse_ = 0;     // counter ticks per FILETIME tick, times 2^16
  uint64_t last_ = 0;        // the last answer, a whole millisecond
  uint64_t lastCount_ = 0;   // the count of the last counted answer, and the count
  uint64_t sameUntil_ = 0;   // up to which the answer stays the same millisecond
};
