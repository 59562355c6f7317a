// QuorvelClient.exe REPORTNAME
// The reference user-interface program (a window program: no console): reads the
// report (the live process's mapping, else the file in the report folder) and
// writes it beside the report file as text (.txt) and JSON (.json); for a crash of
// a live process also a minidump (.dmp). Exit codes: 0 written, 2 bad command line,
// 3 not readable as a report, 4 a file could not be written, 5 the report is
// damaged (written as far as it could be read, with what is wrong). With the
// environment variable QUORVEL_CLIENT_RECORD naming a file, it first appends its own
// command line there (one UTF-8 line), so tests can see how it was started.
// With a "delivery" element in the host's QuorvelConfig.xml it then hands the
// report to a detached instance of itself that asks the user and sends it
// (report_delivery.h); those instances' command lines are not recorded.
#include <windows.h>
#include <objbase.h>
#include <dbghelp.h>

#include <cstdio>
#include <string>

#include "command_line.h"
#include "console_output.h"
#include "delivery_config.h"
#include "delivery_files.h"
#include "minidump.h"
#include "platform/unique_handle.h"
#include "report_decoder.h"
#include "report_delivery.h"
#include "report_format.h"
#include "report_source.h"

namespace {

void RecordCommandLine() {
  wchar_t path[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"QUORVEL_CLIENT_RECORD", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  delivery::AppendToFile(path, ToUtf8(GetCommandLineW()) + "\n");
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return ok && written == bytes.size();
}

const char kUsage[] =
    "QuorvelClient MarluneAppNNN.qvrp\n"
    "Reads the report of the crash reporter (the live process's mapping if it still runs,\n"
    "else the file in %LOCALAPPDATA%\\Marlune\\Quorvel) and writes beside the report file\n"
    "MarluneAppNNN.txt and MarluneAppNNN.json, and for a crash of a live process\n"
    "MarluneAppNNN.dmp. With QUORVEL_CLIENT_RECORD naming a file, it first appends its\n"
    "command line there. With a \"delivery\" element in the host's QuorvelConfig.xml it\n"
    "then asks the user (or not) and sends the report to its uploadUrl from a detached\n"
    "instance of itself; reports not yet taken wait in the report folder's pending\n"
    "folder, and QuorvelClient.log there says what was sent, kept or refused.\n"
    "\n"
    "QuorvelClient --send-pending[=CONFIG]   sends what waits in the pending folder, with\n"
    "the time limits and retention of that QuorvelConfig.xml (the launcher starts it so)\n"
    "\n"
    "Exit codes: 0 written, 2 bad command line, 3 not readable as a report (missing, too\n"
    "short, unknown format version), 4 a file could not be written, 5 damaged.\n";

unsigned long DumpTypeOf(client::DumpType type) {
  switch (type) {
    case client::DumpType::kDataSegments: return MiniDumpWithDataSegs;
    case client::DumpType::kFullMemory: return MiniDumpWithFullMemory;
    default: return MiniDumpNormal;
  }
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The detached instances: "--deliver=NAME --config=PATH" and "--send-pending[=PATH]".
bool RunDeliveryMode(int argc, wchar_t** argv, int* exitCode) {
  std::wstring first = argc >= 2 ? argv[1] : L"";
  if (argc == 3 && StartsWith(first, L"--deliver=") && StartsWith(argv[2], L"--config=")) {
    *exitCode = client::RunDeliver(first.substr(10), std::wstring(argv[2]).substr(9));
    return true;
  }
  if (argc == 2 && (first == L"--send-pending" || StartsWith(first, L"--send-pending="))) {
    *exitCode = client::RunSendPending(first.size() > 15 ? first.substr(15) : L"");
    return true;
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int exitCode = 0;
  if (RunDeliveryMode(argc, argv, &exitCode)) return exitCode;
  RecordCommandLine();
  UseParentConsoleForOutput();
  if (argc == 2 && IsHelp(argv[1])) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || std::wstring(argv[1]).compare(0, 2, L"--") == 0) {
    fputs(kUsage, stderr);
    return 2;
  }
  report_reader::LoadedReport loaded;
  report_reader::DecodedReport report;
  std::wstring error;
  if (!report_reader::LoadReport(argv[1], &loaded, &error) || !report_reader::DecodeReport(loaded.bytes, &report, &error)) {
    fprintf(stderr, "QuorvelClient: %s\n", ToUtf8(error).c_str());
    return 3;
  }
  client::DeliveryConfig config = client::ReadDeliveryConfig(
      client::FindConfigForHost(report_reader::FieldText(report.head.modulePath, 260)));
  report_reader::MinidumpNote dump =
      WriteCrashMinidump(report, loaded.live, loaded.outputStem + L".dmp", DumpTypeOf(config.minidumpType));
  bool ok = WriteWhole(loaded.outputStem + L".txt", report_reader::FormatText(report, loaded.source, dump));
  ok = WriteWhole(loaded.outputStem + L".json", report_reader::FormatJson(report, loaded.source, dump)) && ok;
  if (!ok) return 4;
  client::HandOverReport(loaded, report, dump, config);
  if (report.problems.empty()) return 0;
  fprintf(stderr, "QuorvelClient: the report is damaged: %s\n", ToUtf8(report.problems[0]).c_str());
  return 5;
}
