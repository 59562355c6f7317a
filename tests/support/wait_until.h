#pragma once
// One way for tests and their helper programs to wait for something that happens
// elsewhere (a file appears, a process ends, a pipe answers, a count is reached).
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>

namespace testing {
class AssertionResult;
}

namespace testing_support {

// What a wait came to: whether the condition held in time, what was awaited and
// how long it took. True when the condition held. Inside a gtest assertion,
// ASSERT_TRUE(WaitUntil(...)) says on failure, for example,
// "gave up after 5000 ms waiting for the list to hold 3 entries".
class Waited {
 public:
  Waited(bool met, DWORD waitedMs, std::string what) : met_(met), waitedMs_(waitedMs), what_(std::move(what)) {}
  explicit operator bool() const { return met_; }
  operator ::testing::AssertionResult() const;  // wait_until_gtest.cpp: for gtest programs only
  DWORD waitedMs() const { return waitedMs_; }
  std::string Message() const;

 private:
  bool met_;
  DWORD waitedMs_;
  std::string what_;
};

std::ostream& operator<<(std::ostream& out, const Waited& waited);

// Checks condition at once and then, sleeping 1, 2, 4 ... up to 16 ms between
// checks, until it holds or timeoutMs have passed (it is checked once more after
// the last sleep). A timeout of 0 checks once.
Waited WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, std::string what);

}  // namespace testing_support
