#pragma once
// What the report folder may keep: pending and rejected reports, and the report
// files of processes that no longer run (MarluneApp<id>.qvrp and the .txt, .json and
// .dmp beside it), together at most `reports` reports, `megabytes` MB and `days`
// days. The oldest go first; each removal is a line in the log.
#include <string>
#include <vector>

#include "client_log.h"

namespace delivery {

struct RetentionLimits {
  unsigned reports = 50;
  unsigned megabytes = 200;
  unsigned days = 30;
};

// keepStem: a report stem ("MarluneApp123") that is in use and never removed.
// Returns what was removed, as logged.
std::vector<std::wstring> ApplyRetention(const std::wstring& reportFolder, const RetentionLimits& limits,
                                         const ClientLog& log, const std::wstring& keepStem = L"");

}  // namespace delivery
