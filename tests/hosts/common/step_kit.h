#pragma once
// The command line of a test host: steps such as "name:a:b:rest", run in order.
// A host names what each step does in a table; the kit parses the steps, runs
// them by the table and prints results the one way the tests read them back
// (testing_support::StepResult): "<step> 0x<result>".
#include <functional>
#include <map>
#include <string>
#include <vector>

class Step {
 public:
  // later: the arguments after this step on the command line, if any.
  explicit Step(std::wstring text, wchar_t** later = nullptr, int laterCount = 0);
  const std::wstring& text() const { return text_; }
  std::wstring Name() const { return Field(0); }
  // Field `index` (0 is the name); Rest keeps any colons after it.
  std::wstring Field(int index) const;
  std::wstring Rest(int index) const;
  // Field `index` as a number, decimal or 0x hex.
  unsigned long Number(int index) const;
  // Whether the step has field `index` at all (an empty one counts).
  bool Has(int index) const;
  // The steps after this one on the command line.
  std::vector<std::wstring> Later() const { return std::vector<std::wstring>(later_, later_ + laterCount_); }
  // Prints "<step> 0x<value>".
  void Print(unsigned long value) const;

 private:
  std::wstring text_;
  wchar_t** later_;
  int laterCount_;
};

// Prints "<label> 0x<value>" and flushes, so that a test sees it at once.
void PrintStep(const std::wstring& label, unsigned long value);

using StepTable = std::map<std::wstring, std::function<void(const Step&)>>;

// Runs one step by its name. A name the table lacks ends the host: it prints
// "unknown step <step>" and exits with code 2.
void RunStep(const StepTable& table, const Step& step);
// Runs argv[1] to argv[argc - 1] in order.
void RunSteps(const StepTable& table, int argc, wchar_t** argv);
// Says "end" after the last step; returns the host's exit code for it.
int EndOfSteps(int exitCode);

// The host program's path, and its folder without a trailing backslash.
std::wstring OwnPath();
std::wstring OwnFolder();
