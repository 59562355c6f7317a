/*
 * Turns stored reports, crash groups and Brennic summaries into the JSON documents the read
 * endpoints return. Report merges four sources: the database row, the processing details, the
 * stored file list and, when present, the decoded report JSON part read from the report's folder.
 * Stored JSON text goes through ParseOr, so a damaged column yields an empty object or array
 * instead of an exception. File links and ReportFilePath both key on the stored file name listed
 * in files_json.
 */
#include "report_views.h"


#include "durable_folder.h"
#include "small_file.h"
#include "report_intake.h"

namespace collector {
namespace {

using nlohmann::json;


json ParseOr(const std::string& text, json fallback) {
  // The false argument turns off exceptions: bad text gives a discarded value, which is swapped
  // for the fallback, so "not json" with fallback [] yields [].
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

std::string StateText(ReportState state) {
  switch (state) {
    case ReportState::kDone: return "done";
    case ReportState::kFailed: return "failed";
    default: return "pending";  // claimed by a worker is still pending to a reader
  }
}


}  // namespace

ReportViews::ReportViews(Storage& storage, std::string data_dir)
    : storage_(storage), data_dir_(std::move(data_dir)) {}

std::optional<json> ReportViews::Report(const std::string& id) {
  auto stored = storage_.GetReport(id);
  // No report with this id gives nullopt, not an empty document.
  if (!stored) return std::nullopt;
  const NewReport& u = stored->upload;
  const ProcessResult& r = stored->result;
  json details = ParseOr(r.details_json, json::object());
  json files = ParseOr(u.files_json, json::array());

  json attachments = json::array();
  json report_json = json::object();
  for (const auto& file : files) {
    std::string name = file.value("stored", "");
    // The link ends in the stored name, which ReportFilePath accepts back.
    attachments.push_back({{"part", file.value("part", "")},
                           {"name", file.value("name", "")},
                           {"size", file.value("size", 0)},
                           {"link", "/api/reports/" + id + "/files/" + name}});
    // With several report JSON parts, the last one read is the one shown.
    if (file.value("part", "") == kReportJsonPart)
      report_json = ParseOr(ReadSmallFile(StoredFolderPath(data_dir_, kReportArea, id) + "/" + name, kMaxReportJson),
                            json::object());
  }
  // The part can be valid JSON that is not an object, an array say; value() throws on a
  // non-object, so it is replaced.
  if (!report_json.is_object()) report_json = json::object();

  json out = {{"id", u.id},
              {"guid", u.guid},
              {"received", u.received},
              {"state", StateText(stored->state)},
              {"product", u.product},
              {"version", u.version},
              {"kind", u.kind},
              {"has_dump", u.has_dump},
              {"comment", u.comment},
              {"email", u.email},
              {"fields", ParseOr(u.fields_json, json::object())},
              {"exception_code", r.exception_code},
              {"exception_name", r.exception_name},
              {"crash_address", r.crash_address},
              {"signature", r.signature},
              {"frames", details.value("frames", json::array())},
              {"threads", details.value("threads", json::array())},
              {"modules", details.value("modules", json::array())},
              {"os", details.value("os", "")},
              {"cpu", details.value("cpu", "")},
              {"crashing_thread", details.value("crashing_thread", -1)},
              {"registers", details.value("registers", json::array())},
              {"message_log", report_json.value("messageLog", json::array())},
              {"files", report_json.value("files", json::array())},
              {"attachments", attachments}};
  // The failure key appears only for failed reports.
  if (stored->state == ReportState::kFailed) out["failure"] = r.failure;
  return out;
}

json ReportViews::Groups() {
  json list = json::array();
  for (const auto& g : storage_.Groups())
    list.push_back({{"signature", g.signature},
                    {"count", g.count},
                    {"first_seen", g.first_seen},
                    {"last_seen", g.last_seen},
                    {"versions", g.versions},
                    {"last_report", g.last_report}});
  return {{"groups", list}};
}

json ReportViews::GroupReports(const std::string& signature) {
  json list = json::array();
  for (const auto& r : storage_.GroupReports(signature))
    list.push_back({{"id", r.id}, {"received", r.received}, {"product", r.product}, {"version", r.version}});
  return {{"signature", signature}, {"reports", list}};
}

json ReportViews::Brennic(const std::string& client_id) {
  BrennicSummary s = storage_.Brennic(client_id);
  json events = json::array(), clients = json::array(), merged = json::array();
  for (const auto& e : s.events)
    events.push_back({{"client_id", e.client_id}, {"error_id", e.error_id}, {"info", e.info}, {"time", e.time}});
  for (const auto& v : s.client_viruses)
    clients.push_back({{"client_id", v.client_id}, {"name", v.name}, {"md5", v.md5}, {"count", v.count}});
  // Merged counts carry no client_id, so none is written.
  for (const auto& v : s.merged_viruses) merged.push_back({{"name", v.name}, {"md5", v.md5}, {"count", v.count}});
  return {{"events", events}, {"client_viruses", clients}, {"viruses", merged}};
}

std::optional<std::string> ReportViews::ReportFilePath(const std::string& id, const std::string& stored_name) {
  auto stored = storage_.GetReport(id);
  if (!stored) return std::nullopt;
  // A path is built only when stored_name exactly equals a name in the report's own file list; any
  // other name yields nothing.
  for (const auto& file : ParseOr(stored->upload.files_json, json::array()))
    if (file.value("stored", "") == stored_name)
      return StoredFolderPath(data_dir_, kReportArea, id) + "/" + stored_name;
  return std::nullopt;
}

}  // namespace collector
