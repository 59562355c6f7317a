/*
 * Parses the walker's pipe-separated machine output into OS, CPU, crash details, modules and
 * per-thread frames. A separate scan of its readable output takes each frame's instruction-pointer
 * value. RebaseOnModules pairs the two by thread and frame position, then rewrites each moduled
 * frame's offset relative to the base of the one loaded module that holds its address. Any
 * mismatch in numbering, frame counts or module lookup rejects the rebase and leaves the parsed
 * frames unchanged.
 */
#include "stackwalk_output.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace collector {
namespace {

// Splits on every '|' and keeps empty fields: a line with no bar yields one field, and "a||b"
// yields three.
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
  // At most nine digits keeps atoi within int range; signs, spaces and empty text are rejected.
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
  // offset_from names what the offset counts from, picked by the most specific part present: no
  // module gives address, a module without a function gives module, and so on.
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

unsigned long long HexValue(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 16); }

std::string HexText(unsigned long long value) {
  char text[24];
  // e.g. 4096 becomes "0x1000"; 24 bytes fit the longest 64-bit value.
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

// The one module of that name whose range holds the address; a caller's address is
// the return address, which may sit one byte past the call at the module's end.
bool ModuleBase(const std::vector<Module>& modules, const std::string& file, unsigned long long address,
                unsigned long long& base) {
  int found = 0;
  for (const auto& m : modules) {
    unsigned long long start = HexValue(m.base), end = HexValue(m.end);
    // Every match is counted, so when two same-named modules both hold the address, the lookup
    // fails.
    if (m.file == file && start <= address && address <= end + 1) base = start, ++found;
  }
  return found == 1;
}

// A frame's first line in the readable output: its number printed "%2d", two spaces,
// then where it is.
bool FrameNumber(const std::string& line, int& number) {
  // The number must start in column 0 or 1, which excludes indented detail lines.
  size_t digits = line.find_first_not_of(' ');
  if (digits == std::string::npos || digits > 1) return false;
  size_t gap = line.find("  ", digits);
  return gap != std::string::npos && ParseIndex(line.substr(digits, gap - digits), number);
}

}  // namespace

std::string InstructionPointerName(const std::string& cpu) {
  // Here the walker counts every frame's offset from this register's value; on other
  // CPUs it counts a caller's from a byte or an instruction before it.
  if (cpu == "x86") return "eip";
  if (cpu == "amd64") return "rip";
  return "";
}

FrameAddresses ParseFrameAddresses(const std::string& text, const std::string& pointer) {
  FrameAddresses out;
  std::istringstream lines(text);
  std::string line;
  // e.g. pointer "rip" gives " rip = 0x", and the hex digits after it are the frame's register
  // value.
  const std::string marker = " " + pointer + " = 0x";
  std::vector<unsigned long long>* frames = nullptr;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int number = 0;
    // A repeated or unparsable thread number rejects the whole text by returning an empty map.
    if (line.rfind("Thread ", 0) == 0) {
      size_t end = line.find(' ', 7);
      if (!ParseIndex(line.substr(7, end == std::string::npos ? std::string::npos : end - 7), number) ||
          out.count(number))
        return {};
      frames = &out[number];
    } else if (line.rfind("Loaded modules:", 0) == 0) {
      // Frame listings end where the module list begins.
      break;
    } else if (frames && FrameNumber(line, number)) {
      // Frames must be numbered 0, 1, 2 and so on within a thread; each starts at address 0 until
      // its register line is seen.
      if (static_cast<size_t>(number) != frames->size()) return {};
      frames->push_back(0);
    } else if (!frames || frames->empty()) {
      // Lines before the first thread or the first frame are skipped.
      continue;
    } else if (size_t at = line.find(marker); at != std::string::npos) {
      // Only the first matching register line of a frame is kept.
      if (frames->back() == 0) frames->back() = HexValue(line.substr(at + marker.size()));
    } else if (line.find("Found by: ") != std::string::npos) {
      // Only an inlined frame may come without its address.
      if (frames->back() == 0 && line.find("Found by: inline record") == std::string::npos) return {};
    }
  }
  return out;
}

bool RebaseOnModules(StackwalkOutput& walked, const FrameAddresses& addresses) {
  // Works on a copy and assigns it back only at the end, so a false return leaves walked
  // untouched.
  auto threads = walked.threads;
  for (auto& [index, frames] : threads) {
    auto printed = addresses.find(index);
    // Every walked thread needs a printed thread with exactly as many frames.
    if (printed == addresses.end() || printed->second.size() != frames.size()) return false;
    const auto& address = printed->second;
    for (size_t i = 0; i < frames.size(); ++i) {
      Frame& frame = frames[i];
      if (frame.module.empty()) continue;
      // Inlined frames come just before the frame they were inlined into.
      size_t own = i;
      while (own < address.size() && address[own] == 0) ++own;
      unsigned long long base = 0;
      if (own == address.size() || !ModuleBase(walked.modules, frame.module, address[own], base)) return false;
      unsigned long long offset = address[own] - base;
      // A module-relative offset from the walker must equal the recomputed one; otherwise nothing
      // is rebased.
      if (frame.offset_from == "module" && HexValue(frame.offset) != offset) return false;
      frame.offset = HexText(offset);
      frame.offset_from = "module";
    }
  }
  walked.threads = std::move(threads);
  return true;
}

bool ParseStackwalkOutput(const std::string& text, StackwalkOutput& out) {
  std::istringstream lines(text);
  std::string line;
  bool saw_os = false, saw_crash = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto f = SplitFields(line);
    // Field counts are minimums, so extra trailing fields are ignored.
    if (f[0] == "OS" && f.size() >= 3) {
      out.os = f[1], out.os_version = f[2], saw_os = true;
    } else if (f[0] == "CPU" && f.size() >= 2) {
      out.cpu = f[1];
    } else if (f[0] == "Crash" && f.size() >= 4) {
      saw_crash = true;
      out.crash_reason = f[1];
      out.crash_address = f[2];
      // A crashing thread that is not a number is stored as -1.
      if (!ParseIndex(f[3], out.crashing_thread)) out.crashing_thread = -1;
    } else if (f[0] == "Module" && f.size() >= 8) {
      // The last flag is true only when its field is exactly "1".
      out.modules.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7] == "1"});
    } else if (f.size() == 7) {
      int thread = 0, frame = 0;
      // The crashing thread comes first and again in thread order; keep one copy.
      if (ParseIndex(f[0], thread) && ParseIndex(f[1], frame) &&
          static_cast<size_t>(frame) == out.threads[thread].size())
        AddFrame(f, thread, out);
    }
  }
  // Both the OS line and the Crash line are required; CPU, modules and frames may be absent.
  return saw_os && saw_crash;
}

}  // namespace collector
