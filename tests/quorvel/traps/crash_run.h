#pragma once
// Runs the crashing host in a folder of its own and collects what it left: its
// output, its exit code and its report file, read at literal offsets.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exports/host_folder.h"
#include "quorvel/report_format.h"
#include "test_support.h"

constexpr DWORD kRanToTheEnd = 7;  // the host's exit code when no fault ended it

struct CrashRun {
  testing_support::ChildResult child;
  std::vector<uint8_t> report;  // the report file as the process left it; empty if none
  std::wstring hostPath;        // full path of the host program
  std::vector<std::string> clientRuns;  // command lines the client was started with
  bool realClient = false;
  std::string clientText;               // the real client's text rendering of the report

  // The value the host printed for a step, or 0xFFFFFFFF.
  unsigned long Printed(const std::string& step) const { return StepResult(child.output, step); }
  // Every value printed for the step, in order (several threads print "thread").
  std::vector<unsigned long> AllPrinted(const std::string& step) const;
  uint32_t U32(size_t offset) const { return testing_support::U32At(report, offset); }
  uint64_t U64(size_t offset) const { return testing_support::U64At(report, offset); }
  std::wstring Text(size_t offset, size_t capacity) const { return testing_support::WideAt(report, offset, capacity); }
};

// The lines of a text file's bytes, without their line ends.
std::vector<std::string> TextLines(const std::vector<uint8_t>& bytes);
// Every value a host printed for the step ("<step> 0x%08X" at a line's start), in order.
std::vector<unsigned long> AllPrintedIn(const std::string& output, const std::string& step);

// A configuration that reports straight to the client, with the given settings and
// rule lists added under "runtime".
std::string CrashConfig(const std::string& extra = "");

// Which user-interface program the report is handed to. The real client decodes the
// report and writes a minidump of the live process, which takes Wine about four
// seconds; a stand-in that ends at once serves where only the file is looked at.
enum class Client { kReal, kStandIn };

// Lays out the host, Quorvel.dll, the client and the configuration, runs the host
// with the steps, and removes the report file and the client's output afterwards.
// Files built beside the test program that go into the host's folder, each under
// the name given.
struct HostFile {
  std::wstring built;
  std::wstring name;
};

CrashRun RunCrashHost(const std::string& config, const std::wstring& steps, Client client = Client::kStandIn,
                      DWORD timeoutMs = 30000, const std::vector<HostFile>& files = {});
