/*
 * Implements the polling wait declared in the header and the text that describes its result.
 */
#include "wait_until.h"

namespace testing_support {

namespace {
constexpr DWORD kLongestSleepMs = 16;
}

Waited WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, std::string what) {
  const DWORD start = GetTickCount();
  for (DWORD sleepMs = 1;; sleepMs = sleepMs < kLongestSleepMs ? sleepMs * 2 : kLongestSleepMs) {
    const bool met = condition();
    // Unsigned subtraction keeps elapsed correct across a GetTickCount wraparound.
    const DWORD elapsed = GetTickCount() - start;
    if (met || elapsed >= timeoutMs) return Waited(met, elapsed, std::move(what));
    // The sleep is cut to the time left, so the last check falls at about timeoutMs.
    Sleep(sleepMs < timeoutMs - elapsed ? sleepMs : timeoutMs - elapsed);
  }
}

std::string Waited::Message() const {
  return (met_ ? "met after " : "gave up after ") + std::to_string(waitedMs_) + " ms waiting for " + what_;
}

std::ostream& operator<<(std::ostream& out, const Waited& waited) { return out << waited.Message(); }

}  // namespace testing_support
