#pragma once
// The crash reporter's settings as read from "QuorvelConfig.xml" (config.h): plain
// data. The reporter hands each part a copy of what it needs when a configuration
// has been read; decisions taken at run time (limited mode, a launcher that does not
// answer) stay with the part that takes them and are never written back here.
#include <cstdint>
#include <vector>

#include "config/exception_rule.h"

// What the traps need.
struct TrapSettings {
  bool frontstopTrapper = false;
  bool backstopTrapper = false;
  bool unhandledTrapper = false;
  // The C-runtime failure paths (traps/runtime_failures.h).
  bool invalidParameterTrapper = false;
  bool pureCallTrapper = false;
  bool abortTrapper = false;
  bool stackOverflowOnly = false;
  std::vector<ExceptionRule> rules;  // every exclude rule before every include rule
};

struct Settings : TrapSettings {
  bool enabled = false;
  int32_t messagelogSize = 0;
  int32_t supplementfileSize = 0;
  bool terminateTrapper = false;
  bool useUILauncher = false;
  wchar_t userinterfaceExe[260] = {};
};
