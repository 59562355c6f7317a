// Kept apart from wait_until.cpp so that helper programs, which wait too but do
// not link GoogleTest, never pull it in.
#include <gtest/gtest.h>

#include "wait_until.h"

namespace testing_support {

Waited::operator ::testing::AssertionResult() const {
  return (met_ ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << Message();
}

}  // namespace testing_support
