/*
 * Each error-list test runs in a temporary installation folder, with Data made first so that
 * AttachErrorList can make the list file. Batch builds node chains for CErrorList::Consume and
 * frees the nodes it still holds.
 */
#include "error_list_fixture.h"

using namespace testing_support;

void ErrorListTest::SetUp() {
  SetEnvironmentVariableW(L"VRELINSTALL_FOLDER", install_.path().c_str());
  CreateDirectoryW((install_ / L"Data").c_str(), nullptr);
  AttachErrorList(list_);
  // An empty listPath means the load step could not make the file.
  ASSERT_FALSE(list_.listPath.empty());
}

void ErrorListTest::TearDown() { DetachErrorList(list_, Unload::kByCaller); }

std::string ErrorListTest::ListText() const {
  std::vector<uint8_t> bytes = ReadFileBytes(list_.listPath);
  return std::string(bytes.begin(), bytes.end());
}

Waited ErrorListTest::WaitForEntries(size_t entries, DWORD timeoutMs) const {
  return WaitUntil([&] { return CountOf(ListText(), "<err ") >= entries; }, timeoutMs,
                   "the list file to hold " + std::to_string(entries) + " entries");
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Each search resumes after the whole match, so overlapping occurrences count once.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

Batch::~Batch() {
  while (first_ != nullptr) {
    BackgroundQueue::Node* next = first_->next;
    ErrorNode::Free(first_);
    first_ = next;
  }
}

Batch& Batch::Add(const wchar_t* id, const wchar_t* info) {
  // In SYSTEMTIME order the third field is the weekday, so this is 2010-8-14 9:5:3, the time in
  // the expected lines.
  ErrorNode* node = ErrorNode::Make(id, info, {2010, 8, 6, 14, 9, 5, 3, 0});
  if (last_ != nullptr) last_->next = node;
  else first_ = node;
  last_ = node;
  return *this;
}
