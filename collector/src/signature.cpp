/*
 * Builds a crash group's signature from a thread's frames. Up to count frames whose module is not
 * a system module are kept in stack order and joined, each written as module!function,
 * module+offset or a bare offset. System modules are found by a case-insensitive match against a
 * fixed list of Windows system and C-runtime DLL names.
 */
#include "signature.h"

#include <algorithm>
#include <cctype>

namespace collector {
namespace {

const char* const kSystemModules[] = {
    "ntdll.dll",    "kernel32.dll", "kernelbase.dll", "msvcrt.dll", "ucrtbase.dll", "ucrtbased.dll",
    "user32.dll",   "win32u.dll",   "gdi32.dll",      "wow64.dll",  "wow64cpu.dll", "wow64win.dll",
    "msvcp140.dll", "vcruntime140.dll", "msvcr100.dll", "msvcr110.dll", "msvcr120.dll", "msvcp_win.dll",
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string FrameText(const Frame& frame) {
  if (frame.module.empty()) return frame.offset;
  if (!frame.function.empty()) return frame.module + "!" + frame.function;
  return frame.module + "+" + frame.offset;
}

}  // namespace

bool IsSystemModule(const std::string& module) {
  std::string name = Lower(module);
  for (const char* system : kSystemModules)
    if (name == system) return true;
  return false;
}

std::string BuildSignature(const std::vector<Frame>& frames, size_t count) {
  std::vector<const Frame*> chosen;
  for (const auto& frame : frames)
    if (!frame.module.empty() && !IsSystemModule(frame.module) && chosen.size() < count) chosen.push_back(&frame);
  // When no frame qualifies, the first count frames of any kind are used instead, including frames
  // that have no module.
  if (chosen.empty())
    for (const auto& frame : frames)
      if (chosen.size() < count) chosen.push_back(&frame);
  std::string signature;
  for (const Frame* frame : chosen) {
    if (!signature.empty()) signature += " | ";
    signature += FrameText(*frame);
  }
  // An empty frame list or a count of 0 gives "(no frames)".
  return signature.empty() ? "(no frames)" : signature;
}

}  // namespace collector
