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
  std::string offset;       // "0x..." counted from where offset_from says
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

// Which register holds a frame's address in the walker's readable output, for the
// CPUs where it is the very address the machine-readable offsets count from; empty
// for the others.
std::string InstructionPointerName(const std::string& cpu);

// The walker's readable output (no -m) of the same dump and symbols: for each thread,
// each frame's address in the register `pointer`; 0 for an inlined frame, which
// prints no registers. Empty when frames are out of order or another frame shows no
// address.
using FrameAddresses = std::map<int, std::vector<unsigned long long>>;
FrameAddresses ParseFrameAddresses(const std::string& text, const std::string& pointer);

// Gives every frame of `walked` that has a module its offset from that module's base,
// taken from `addresses` (an inlined frame takes the address of the frame it was
// inlined into). Changes nothing and returns false unless both outputs show the same
// threads, frames and modules and agree on the offsets the walker counted from a
// module's base already.
bool RebaseOnModules(StackwalkOutput& walked, const FrameAddresses& addresses);

}  // namespace collector
