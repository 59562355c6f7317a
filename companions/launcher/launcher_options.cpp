/*
 * Reads the launcher's switches into LauncherOptions and holds the text --help prints. Plain
 * switches are matched exactly, and the "=" switches by their prefix, with the value following it.
 * Numeric values go through ParseDecimal, so a bad number or an unknown switch stops parsing with
 * a one-line message. A repeated switch overwrites the earlier one, except --negative, whose steps
 * accumulate in a set.
 */
#include "launcher_options.h"

#include <cwchar>

#include "command_line.h"

const char kLauncherUsage[] =
    "QuorvelLauncher [switches]\n"
    "Serves the reporting processes of this installation: they register over the pipe\n"
    "\\\\.\\pipe\\LaunchServerPipe, and when one of them reports, the launcher starts the\n"
    "user-interface program on its report. Without switches it serves programs\n"
    "installed beside it and ends when they have all gone.\n"
    "\n"
    "Switches for tests and experiments:\n"
    "  --refuse           answer every step negatively, register nobody\n"
    "  --negative=N,N     answer these reply steps (2, 4, 6, 8) negatively\n"
    "  --close-at=N       close the connection instead of answering step N\n"
    "  --short-at=N       answer step N with 2 bytes only\n"
    "  --silent-at=N      never answer step N\n"
    "  --no-pipe          run without ever creating the pipe\n"
    "  --stay=MS          end after MS milliseconds, whatever happens\n"
    "  --any-process      also serve programs installed elsewhere\n"
    "  --record=PATH      append every byte received to PATH\n"
    "  --client=PATH      the user-interface program (default: QuorvelClient.exe beside it)\n"
    "  --help             this text\n"
    "\n"
    "Exit codes: 0 all served, 1 the pipe could not be served, 2 bad command line.\n";

namespace {

// Matches only the start of the argument, so "--stay=500" gives the value "500", and "--stay="
// alone gives an empty value that Number then refuses.
bool Value(const std::wstring& argument, const wchar_t* name, std::wstring* value) {
  const size_t length = wcslen(name);
  if (argument.compare(0, length, name) != 0) return false;
  *value = argument.substr(length);
  return true;
}

// A switch's number, or a message naming the switch and what it was given.
bool Number(const std::wstring& argument, const std::wstring& text, unsigned long* value, std::wstring* problem) {
  if (ParseDecimal(text, value)) return true;
  *problem = argument.substr(0, argument.find(L'=')) + L" takes a decimal number, not \"" + text + L"\"";
  return false;
}

}  // namespace

bool ParseLauncherOptions(int argc, wchar_t** argv, LauncherOptions* options, std::wstring* problem) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    std::wstring value;
    unsigned long number = 0;
    if (IsHelp(argument)) {
      options->help = true;
    } else if (argument == L"--refuse") {
      options->refuse = true;
    } else if (argument == L"--no-pipe") {
      options->noPipe = true;
    } else if (argument == L"--any-process") {
      options->anyProcess = true;
    } else if (Value(argument, L"--negative=", &value)) {
      // Splits on commas, with start <= size so a last empty piece is still read: "4,6" yields 4
      // then 6 and stops at start 4, while "4," or an empty value reaches an empty piece that
      // ParseDecimal refuses.
      for (size_t start = 0; start <= value.size();) {
        size_t comma = value.find(L',', start);
        if (comma == std::wstring::npos) comma = value.size();
        if (!Number(argument, value.substr(start, comma - start), &number, problem)) return false;
        // ParseDecimal accepts at most nine digits, so the number fits in an int without wrapping.
        options->negativeSteps.insert(static_cast<int>(number));
        start = comma + 1;
      }
    } else if (Value(argument, L"--close-at=", &value)) {
      if (!Number(argument, value, &number, problem)) return false;
      // The default 0 matches no reply step, since the exchange answers only steps 2, 4, 6 and 8;
      // the same holds for --short-at and --silent-at.
      options->closeAt = static_cast<int>(number);
    } else if (Value(argument, L"--short-at=", &value)) {
      if (!Number(argument, value, &number, problem)) return false;
      options->shortAt = static_cast<int>(number);
    } else if (Value(argument, L"--silent-at=", &value)) {
      if (!Number(argument, value, &number, problem)) return false;
      options->silentAt = static_cast<int>(number);
    } else if (Value(argument, L"--stay=", &value)) {
      if (!Number(argument, value, &number, problem)) return false;
      options->stayMs = static_cast<DWORD>(number);
    } else if (Value(argument, L"--record=", &value)) {
      options->recordPath = value;
    } else if (Value(argument, L"--client=", &value)) {
      options->clientPath = value;
    } else {
      *problem = L"unknown switch " + argument + L" (--help lists them)";
      return false;
    }
  }
  return true;
}
