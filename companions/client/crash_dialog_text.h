// The words of the crash dialog, built from a decoded report: what the user reads
// about the program, what happened to it, and the report's last log lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report_decoder.h"

namespace client {

struct CrashDialogText {
  std::wstring product;        // the program's name, as its version strings give it
  std::wstring heading;        // "<product> stopped working"
  std::wstring version;        // "Version 2.4.1.7 from Marlune", empty without one
  std::wstring whatHappened;   // one or two plain sentences
  std::vector<std::wstring> logTail;  // "12:01:07  text", oldest first
};

// How many of the log's lines the dialog shows.
constexpr size_t kLogTailLines = 8;

CrashDialogText BuildCrashDialogText(const report_reader::DecodedReport& report);

// "access violation writing address 0x00000010", "stack overflow", "exception 0xE0434F4D".
std::wstring ExceptionPhrase(uint32_t code, uint32_t parameterCount, const uint64_t information[3]);

// "0 bytes", "512 bytes", "1.5 KB", "12 KB", "3.4 MB".
std::wstring SizeText(unsigned long long bytes);

// The last path element: "C:\a\b.exe" gives "b.exe".
std::wstring FileNameOf(const std::wstring& path);

}  // namespace client
