/*
 * Turns each command-line argument into a Step, reads its colon-separated fields through
 * testing_support::StepField, runs it by name from the host's table and prints results in the one
 * form the tests parse.
 */
#include "step_kit.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "test_support.h"

Step::Step(std::wstring text, wchar_t** later, int laterCount)
    : text_(std::move(text)), later_(later), laterCount_(laterCount) {}

std::wstring Step::Field(int index) const { return testing_support::StepField(text_, index); }

std::wstring Step::Rest(int index) const { return testing_support::StepField(text_, index, true); }

unsigned long Step::Number(int index) const { return wcstoul(Field(index).c_str(), nullptr, 0); }

// Field index exists when there are at least index colons, so "init:" has an empty field 1 and
// "init" has none.
bool Step::Has(int index) const {
  int colons = 0;
  for (wchar_t c : text_) colons += c == L':';
  return colons >= index;
}

void Step::Print(unsigned long value) const { PrintStep(text_, value); }

void PrintStep(const std::wstring& label, unsigned long value) {
  printf("%ls 0x%08lX\n", label.c_str(), value);
  fflush(stdout);
}

void RunStep(const StepTable& table, const Step& step) {
  auto found = table.find(step.Name());
  if (found == table.end()) {
    printf("unknown step %ls\n", step.text().c_str());
    fflush(stdout);
    exit(2);
  }
  found->second(step);
}

void RunSteps(const StepTable& table, int argc, wchar_t** argv) {
  // Each step is handed the arguments after it; for the last one that is none.
  for (int i = 1; i < argc; ++i) RunStep(table, Step(argv[i], argv + i + 1, argc - i - 1));
}

int EndOfSteps(int exitCode) {
  printf("end\n");
  fflush(stdout);
  return exitCode;
}

std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring OwnFolder() {
  std::wstring path = OwnPath();
  return path.substr(0, path.find_last_of(L'\\'));
}
