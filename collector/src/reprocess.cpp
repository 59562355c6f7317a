/*
 * Puts reports back into the processing queue through storage, calling the wake callback only when
 * something was queued. Module picks reports by state, and for done ones asks
 * HasUnsymbolizedFrame, which scans a report's details JSON for frames of a module that lack a
 * function name.
 */
#include "reprocess.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

namespace collector {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

bool HasUnsymbolizedFrame(const std::string& details_json, const std::string& module) {
  auto details = nlohmann::json::parse(details_json, nullptr, false);
  if (!details.is_object()) return false;
  // Frames name the code file; a caller may name the build by its debug file.
  std::set<std::string> names = {Lower(module)};
  // Module "App.pdb" with an entry whose debug_file is "app.pdb" and file "app.exe" gives names
  // {"app.pdb", "app.exe"}, so a frame of "APP.EXE" without a function matches.
  for (const auto& m : details.value("modules", nlohmann::json::array()))
    if (m.is_object() && Lower(m.value("debug_file", "")) == Lower(module)) names.insert(Lower(m.value("file", "")));
  for (const auto& thread : details.value("threads", nlohmann::json::array())) {
    if (!thread.is_object()) continue;
    for (const auto& frame : thread.value("frames", nlohmann::json::array()))
      if (frame.is_object() && !frame.contains("function") && names.count(Lower(frame.value("module", ""))))
        return true;
  }
  return false;
}

bool Reprocessing::Report(const std::string& id) {
  if (!storage_.Requeue(id)) return false;
  wake_();
  return true;
}

size_t Reprocessing::Module(const std::string& module) {
  size_t queued = 0;
  for (const auto& report : storage_.ProcessedReports()) {
    bool wanted = report.state == ReportState::kFailed ||
                  (report.state == ReportState::kDone && HasUnsymbolizedFrame(report.details_json, module));
    // Counts only the reports Requeue accepted, and one wake below covers them all.
    if (wanted && storage_.Requeue(report.id)) ++queued;
  }
  if (queued) wake_();
  return queued;
}

}  // namespace collector
