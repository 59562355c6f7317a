#pragma once

#include <map>
#include <string>
#include <vector>

namespace collector {

struct Frame {
  std::string module;
  std::string function;
  std::string file;
  std::string line;
  std::string offset;       // "0x..." as the stack walker printed it
  std::string offset_from;  // "module", "function", "line", or "address" when no module
};

struct Module {
  std::string file;
  std::string version;
  std::string debug_file;
  std::string debug_id;
  std::string base;
  std::string end;
  bool main = false;
};

// The stack walker's machine-readable (-m) output.
struct StackwalkOutput {
  std::string os;
  std::string os_version;
  std::string cpu;
  std::string crash_reason;
  std::string crash_address;
  int crashing_thread = -1;
  std::vector<Module> modules;
  std::map<int, std::vector<Frame>> threads;
};

// False when the text has none of the lines the walker always prints.
bool ParseStackwalkOutput(const std::string& text, StackwalkOutput& out);

}  // namespace collector
