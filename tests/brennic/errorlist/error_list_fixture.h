#pragma once
// A CErrorList of the test's own, loaded by the real load step into a temporary
// installation folder (VrelInstall.dll, beside the test program, is pointed at it
// through VRELINSTALL_FOLDER). Unloaded again at the end of each test.
#include <gtest/gtest.h>

#include <string>

#include "errorlist/error_list.h"
#include "test_support.h"
#include "wait_until.h"

class ErrorListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string ListText() const;
  // Waits until the list file holds `entries` entry lines, at most timeoutMs.
  testing_support::Waited WaitForEntries(size_t entries, DWORD timeoutMs) const;

  testing_support::TempDir install_;
  CErrorList list_;
};

size_t CountOf(const std::string& text, const std::string& part);

// A chain of error nodes, oldest first, as a pass hands it to CErrorList::Consume;
// frees what it still owns.
class Batch {
 public:
  Batch() = default;
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  Batch& Add(const wchar_t* id, const wchar_t* info);  // time 2010-8-14 9:5:3
  BackgroundQueue::Node* first() const { return first_; }

 private:
  BackgroundQueue::Node* first_ = nullptr;
  BackgroundQueue::Node* last_ = nullptr;
};
