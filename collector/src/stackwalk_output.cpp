#include "stackwalk_output.h"

#include <cstdlib>
#include <sstream>

namespace collector {
namespace {

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

bool ParseIndex(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::atoi(text.c_str());
  return true;
}

// thread|frame|module|function|file|line|offset
void AddFrame(const std::vector<std::string>& f, int thread, StackwalkOutput& out) {
  Frame frame;
  frame.module = f[2];
  frame.function = f[3];
  frame.file = f[4];
  frame.line = f[5];
  frame.offset = f[6];
  if (frame.module.empty())
    frame.offset_from = "address";
  else if (frame.function.empty())
    frame.offset_from = "module";
  else if (frame.file.empty())
    frame.offset_from = "function";
  else
    frame.offset_from = "line";
  out.threads[thread].push_back(std::move(frame));
}

}  // namespace

bool ParseStackwalkOutput(const std::string& text, StackwalkOutput& out) {
  std::istringstream lines(text);
  std::string line;
  bool saw_os = false, saw_crash = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto f = SplitFields(line);
    if (f[0] == "OS" && f.size() >= 3) {
      out.os = f[1], out.os_version = f[2], saw_os = true;
    } else if (f[0] == "CPU" && f.size() >= 2) {
      out.cpu = f[1];
    } else if (f[0] == "Crash" && f.size() >= 4) {
      saw_crash = true;
      out.crash_reason = f[1];
      out.crash_address = f[2];
      if (!ParseIndex(f[3], out.crashing_thread)) out.crashing_thread = -1;
    } else if (f[0] == "Module" && f.size() >= 8) {
      out.modules.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7] == "1"});
    } else if (f.size() == 7) {
      int thread = 0, frame = 0;
      // The crashing thread comes first and again in thread order; keep one copy.
      if (ParseIndex(f[0], thread) && ParseIndex(f[1], frame) &&
          static_cast<size_t>(frame) == out.threads[thread].size())
        AddFrame(f, thread, out);
    }
  }
  return saw_os && saw_crash;
}

}  // namespace collector
