/*
 * Builds an already finished ProcessResult for a report without a dump, its signature taken from
 * the report JSON's kindName or else the kind field.
 */
#include "report_without_dump.h"

#include <nlohmann/json.hpp>

namespace collector {

ProcessResult ResultWithoutDump(const std::string& report_json, const std::string& kind) {
  ProcessResult result;
  result.ok = true;
  // Unparsable text gives a discarded value, which is no object, so the kind field is used.
  nlohmann::json decoded = nlohmann::json::parse(report_json, nullptr, false);
  std::string name;
  if (decoded.is_object() && decoded.contains("report") && decoded["report"].is_object())
    name = decoded["report"].value("kindName", "");
  // kindName "user abort" gives "(user abort)"; no name with kind "2" gives "(kind 2)"; both empty
  // give "(kind unknown)".
  result.signature = "(" + (name.empty() ? "kind " + (kind.empty() ? std::string("unknown") : kind) : name) + ")";
  result.details_json = "{}";
  return result;
}

}  // namespace collector
