/*
 * Provides the helpers behind the trap tests. BuiltException starts from zeroed records and sets
 * only the code and address, so pointers() can be handed straight to a trap. PushedRecord puts its
 * own record at the head of the chain that CurrentThreadBlock gives and puts back the old head
 * when it goes out of scope, so records must go out of scope in the reverse of the order they were
 * pushed. TrapTest gives each test a new reporter over a zero-filled view.
 */
#include "trap_fixture.h"

#include "traps/thread_block.h"

BuiltException::BuiltException(DWORD code, uintptr_t address) {
  record_.ExceptionCode = code;
  record_.ExceptionAddress = reinterpret_cast<void*>(address);
}

PushedRecord::PushedRecord(const void* handler) {
  record_.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(const_cast<void*>(handler));
  record_.Next = CurrentThreadBlock()->ExceptionList;
  CurrentThreadBlock()->ExceptionList = &record_;
}

PushedRecord::~PushedRecord() { CurrentThreadBlock()->ExceptionList = record_.Next; }

namespace {
DWORD WINAPI RunBody(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}
}  // namespace

void OnFreshThread(const std::function<void()>& body) {
  // The thread gets the address of body; the wait below keeps body in scope while the thread runs.
  HANDLE thread = CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
}

ExceptionRule Rule(bool exclude, uint32_t first, uint32_t last, int32_t where, const wchar_t* module,
                   uint32_t from, uint32_t to) {
  ExceptionRule rule;
  rule.exclude = exclude;
  rule.firstCode = first;
  rule.lastCode = last;
  rule.where = where;
  rule.module = module;
  rule.fromAddress = from;
  rule.toAddress = to;
  return rule;
}

TrapSettings DefaultTrapSettings(std::vector<ExceptionRule> rules) {
  TrapSettings settings;
  settings.frontstopTrapper = true;
  settings.backstopTrapper = true;
  settings.unhandledTrapper = true;
  settings.rules = std::move(rules);
  return settings;
}

void TrapTest::SetUp() {
  view_.assign(sizeof(ReportFile), 0);
  reporter_ = new CReporter();
  reporter_->ReportFilePart().UseImage(View());
  Configure(DefaultTrapSettings());
}

void TrapTest::TearDown() {
  // Clears the global only if this test published this reporter, so it is not left pointing at the
  // deleted one.
  if (reporterInstance == reporter_) reporterInstance = nullptr;
  delete reporter_;
}
