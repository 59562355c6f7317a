// quorvel_report [--json] REPORT
// Prints a report as text (or JSON). REPORT is a report file name such as
// "MarluneApp123.qvrp" (the live process's mapping if it still runs, else the
// file in the report folder) or the path of a report file.
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_line.h"
#include "report_decoder.h"
#include "report_format.h"
#include "report_source.h"

namespace {

const char kUsage[] =
    "quorvel_report [--json] MarluneAppNNN.qvrp | PATH\n"
    "Prints a report of the crash reporter as text, or as JSON with --json, on standard\n"
    "output; writes nothing beside the report. A report name is read from the live\n"
    "process's mapping if it still runs, else from the report folder\n"
    "(%LOCALAPPDATA%\\Marlune\\Quorvel); a path is read as a file.\n"
    "\n"
    "Exit codes: 0 read, 2 bad command line, 3 not readable as a report (missing, too\n"
    "short, unknown format version), 4 damaged (printed as far as it could be read,\n"
    "with what is wrong).\n";

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool json = false;
  std::wstring name;
  // Arguments are read left to right. Help ends the program at once, even when it comes after
  // other arguments. --json may come anywhere, and any other switch starting with -- is rejected.
  for (int i = 1; i < argc; ++i) {
    std::wstring argument = argv[i];
    if (IsHelp(argument)) {
      fputs(kUsage, stdout);
      return 0;
    } else if (argument == L"--json") {
      json = true;
    } else if (argument.compare(0, 2, L"--") == 0) {
      fprintf(stderr, "quorvel_report: unknown switch %ls (--help lists them)\n", argument.c_str());
      return 2;
    } else if (!name.empty()) {
      fprintf(stderr, "quorvel_report: one report at a time (%ls and %ls)\n", name.c_str(), argument.c_str());
      return 2;
    } else {
      name = argument;
    }
  }
  if (name.empty()) {
    fputs(kUsage, stderr);
    return 2;
  }
  report_reader::LoadedReport loaded;
  std::wstring error;
  report_reader::DecodedReport report;
  // Either failure means nothing printable was read, so the exit code is 3; each call fills error
  // when it returns false.
  if (!report_reader::LoadReport(name, &loaded, &error) || !report_reader::DecodeReport(loaded.bytes, &report, &error)) {
    fprintf(stderr, "quorvel_report: %s\n", ToUtf8(error).c_str());
    return 3;
  }
  // A default note has attempted false and an empty reason, so neither format prints a minidump
  // field.
  const report_reader::MinidumpNote noDump;
  std::string out = json ? report_reader::FormatJson(report, loaded.source, noDump)
                         : report_reader::FormatText(report, loaded.source, noDump);
  fwrite(out.data(), 1, out.size(), stdout);
  // A damaged report is still printed first. Only its first problem goes to standard error, the
  // output lists them all, and the exit code becomes 4.
  if (report.problems.empty()) return 0;
  fprintf(stderr, "quorvel_report: the report is damaged: %s\n", ToUtf8(report.problems[0]).c_str());
  return 4;
}
