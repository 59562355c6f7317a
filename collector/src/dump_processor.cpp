#include "dump_processor.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "minidump_context.h"
#include "dump_completion.h"
#include "minidump_header.h"
#include "signature.h"
#include "stackwalk_output.h"

namespace collector {
namespace {

nlohmann::json FrameJson(const Frame& frame) {
  nlohmann::json j = {{"module", frame.module}, {"offset", frame.offset}, {"offset_from", frame.offset_from}};
  if (!frame.function.empty()) j["function"] = frame.function;
  if (!frame.file.empty()) j["file"] = frame.file;
  if (!frame.line.empty()) j["line"] = std::atoi(frame.line.c_str());
  return j;
}

// The walker prints addresses unpadded; reports show them at the pointer width.
std::string PaddedAddress(const std::string& address, const std::string& cpu) {
  unsigned long long value = std::strtoull(address.c_str(), nullptr, 16);
  char text[24];
  bool narrow = cpu == "x86" || cpu == "arm";
  std::snprintf(text, sizeof text, narrow && value <= 0xffffffffULL ? "0x%08llx" : "0x%016llx", value);
  return text;
}

// The walker's first complaint names the cause; the ones after it only say that
// processing stopped. The server's path of the dump is left out.
std::string FirstErrorLine(const std::string& err, const std::string& dump_path) {
  const std::string marker = "ERROR: ";
  size_t at = err.find(marker);
  if (at == std::string::npos) return "";
  size_t end = err.find('\n', at);
  size_t start = at + marker.size();
  std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (size_t p; (p = line.find(dump_path)) != std::string::npos;) line.replace(p, dump_path.size(), "dump");
  return line;
}

std::string WalkerFailure(const ChildResult& child, const ProcessorSettings& settings,
                          const std::string& dump_path) {
  if (!child.started) return "processor did not start: " + child.start_error;
  if (child.timed_out)
    return "processor time limit (" + std::to_string(settings.time_limit.count()) + " ms) passed";
  if (child.output_cut) return "processor output over the limit";
  if (child.signal != 0) return "processor ended by signal " + std::to_string(child.signal);
  std::string line = FirstErrorLine(child.err_tail, dump_path);
  return "processor could not read the dump" + (line.empty() ? "" : ": " + line);
}

// The walker's copy of the dump goes however processing ends.
struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
  }
};

bool HasSymbolisedFrame(const StackwalkOutput& walked) {
  for (const auto& [index, frames] : walked.threads)
    for (const auto& frame : frames)
      if (frame.offset_from == "function" || frame.offset_from == "line") return true;
  return false;
}

// The machine-readable output counts a symbolised frame's offset from its function or
// source line. The readable output of the same dump and symbols prints each frame's
// instruction pointer, which with the module's base gives the offset from the module.
// That second walk is made only when a frame has symbols, and only within what is
// left of the time limit; when it fails, times out or disagrees with the first, the
// frames keep the first walk's offsets and offset_from still says where they count
// from. False only when cancelled.
bool RebaseSymbolisedFrames(StackwalkOutput& walked, const std::string& walked_path,
                            const ProcessorSettings& settings, std::chrono::milliseconds left,
                            const std::atomic<bool>* cancel) {
  std::string pointer = InstructionPointerName(walked.cpu);
  if (pointer.empty() || left.count() <= 0 || !HasSymbolisedFrame(walked)) return true;
  std::vector<std::string> argv = {settings.stackwalk_path, walked_path};
  if (!settings.symbols_dir.empty()) argv.push_back(settings.symbols_dir);
  ChildResult child = RunChild(argv, left, settings.max_output, cancel);
  if (child.cancelled) return false;
  if (child.started && !child.timed_out && !child.output_cut && child.exit_code == 0)
    RebaseOnModules(walked, ParseFrameAddresses(child.out, pointer));
  return true;
}

}  // namespace

ProcessResult ProcessDump(const std::string& dump_path, const ProcessorSettings& settings,
                          const std::atomic<bool>* cancel) {
  ProcessResult result;
  MinidumpFacts facts;
  if (!ReadMinidumpFacts(dump_path, facts, result.failure)) return result;

  // The walker reads a copy whose modules carry the CodeView records that Wine's
  // dump writer leaves out, where the symbols folder knows the build.
  std::string walked_path = dump_path;
  std::string completed_path = dump_path + ".completed";
  if (!settings.symbols_dir.empty()) {
    std::string ignored;
    if (CompleteModuleRecords(dump_path, SymbolStore(settings.symbols_dir), completed_path, ignored) > 0)
      walked_path = completed_path;
  }
  RemovedAtEnd copy{walked_path != dump_path ? completed_path : ""};
  std::vector<std::string> argv = {settings.stackwalk_path, "-m", walked_path};
  if (!settings.symbols_dir.empty()) argv.push_back(settings.symbols_dir);
  auto started = std::chrono::steady_clock::now();
  ChildResult child = RunChild(argv, settings.time_limit, settings.max_output, cancel);
  if (child.cancelled) {
    result.interrupted = true;
    return result;
  }
  if (!child.started || child.timed_out || child.output_cut || child.exit_code != 0) {
    result.failure = WalkerFailure(child, settings, walked_path);
    return result;
  }
  StackwalkOutput walked;
  if (!ParseStackwalkOutput(child.out, walked)) {
    result.failure = "processor output unreadable";
    return result;
  }
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (!RebaseSymbolisedFrames(walked, walked_path, settings, settings.time_limit - spent, cancel)) {
    result.interrupted = true;
    return result;
  }

  std::vector<Frame> crashing;
  if (walked.threads.count(walked.crashing_thread)) crashing = walked.threads[walked.crashing_thread];
  nlohmann::json frames = nlohmann::json::array();
  for (const auto& frame : crashing) frames.push_back(FrameJson(frame));
  nlohmann::json threads = nlohmann::json::array();
  for (const auto& [index, stack] : walked.threads) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& frame : stack) list.push_back(FrameJson(frame));
    threads.push_back({{"index", index}, {"frames", list}});
  }
  nlohmann::json modules = nlohmann::json::array();
  for (const auto& m : walked.modules)
    modules.push_back({{"file", m.file},
                       {"version", m.version},
                       {"debug_file", m.debug_file},
                       {"debug_id", m.debug_id},
                       {"base", m.base},
                       {"end", m.end},
                       {"main", m.main}});
  nlohmann::json details = {{"os", walked.os},         {"os_version", walked.os_version},
                            {"cpu", walked.cpu},       {"crashing_thread", walked.crashing_thread},
                            {"frames", frames},        {"threads", threads},
                            {"modules", modules}};
  nlohmann::json registers = nlohmann::json::array();
  for (const auto& r : ReadCrashRegisters(dump_path, facts)) registers.push_back({{"name", r.name}, {"value", r.value}});
  details["registers"] = registers;

  result.ok = true;
  if (facts.has_exception) {
    result.exception_code = HexCode(facts.exception_code);
    result.exception_name = walked.crash_reason;
    result.crash_address = PaddedAddress(walked.crash_address, walked.cpu);
  }
  result.signature = BuildSignature(crashing, settings.signature_frames);
  result.details_json = details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return result;
}

}  // namespace collector
