/*
 * Turns a multipart upload into a BrennicReport: `type`, `cid`, `guid` and the `param_` fields
 * become report fields and a JSON object, and an attached error list or virus list adds events or
 * virus counts. The attachment is written to a folder under the data directory before the database
 * row is inserted, and that folder is removed again when the insert throws or reports that no new
 * row was created, so files are kept only for a report that was created.
 */
#include "brennic_intake.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "durable_folder.h"
#include "ids.h"
#include "list_xml.h"

namespace collector {

const char kBrennicArea[] = "brennic";

namespace {

const char kParamPrefix[] = "param_";

// Accepts only a non-negative decimal of at most 12 characters, which always fits a long long; "",
// "12a" and "-1" are refused.
bool ReadCount(const std::string& text, long long& count) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  count = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && count >= 0;
}

// An attached error list adds one event per entry; an archive is kept unread.
void AddListedErrors(const std::string& attachment, BrennicReport& report) {
  ListXml list;
  // A body that is not an errList is ignored and the report still goes through, unlike a bad virus
  // list.
  if (!ParseListXml(attachment, "errList", "err", list)) return;
  // A `cid` form field takes precedence; the list's cid fills only an empty one, and the events
  // take the client id as it stands at that point.
  if (report.client_id.empty()) report.client_id = list.root["cid"];
  for (auto& err : list.items) report.events.push_back({report.client_id, err["id"], err["info"], err["time"]});
}

bool AddListedViruses(const std::string& attachment, BrennicReport& report, std::string& error) {
  ListXml list;
  if (!ParseListXml(attachment, "virlist", "vir", list)) {
    error = "attachment is not a virus list";
    return false;
  }
  if (report.client_id.empty()) report.client_id = list.root["cid"];
  for (auto& vir : list.items) {
    long long count = 0;
    // One bad entry refuses the whole report, because the caller turns false into a bad-request
    // answer.
    if (vir["name"].empty() || !ReadCount(vir["num"], count)) {
      error = "virus entry without name or count";
      return false;
    }
    report.viruses.push_back({report.client_id, vir["name"], vir["md5"], count});
  }
  return true;
}

}  // namespace

BrennicIntake::BrennicIntake(Storage& storage, std::string data_dir)
    : storage_(storage), data_dir_(std::move(data_dir)) {}

ServiceResult BrennicIntake::Submit(const Upload& upload) {
  const std::string* type = upload.Field("type");
  // `type` is the only field that must be present.
  if (type == nullptr || type->empty()) return {Outcome::kBadRequest, "", "missing field type"};
  const UploadedFile* attachment = upload.File("attachment");

  BrennicReport report;
  report.id = NewId();
  report.received = NowText();
  report.type = *type;
  nlohmann::json params = nlohmann::json::object();
  for (const auto& [name, value] : upload.fields)
    if (name.rfind(kParamPrefix, 0) == 0) params[name.substr(sizeof kParamPrefix - 1)] = value;
  // The replace handler puts substitutes in for invalid UTF-8, so dump does not throw on it.
  report.params_json = params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (const std::string* cid = upload.Field("cid")) report.client_id = *cid;
  if (const std::string* guid = upload.Field("guid")) report.guid = *guid;
  if (report.guid.size() > 200) return {Outcome::kBadRequest, "", "guid too long"};

  std::string error;
  if (report.type == "RunState") {
    if (attachment) AddListedErrors(attachment->content, report);
    std::string id = params.value("HV_ErrorID", "");
    // An HV_ErrorID that is empty or "0" adds no event; any other value adds one with HV_Info and
    // the receive time.
    if (!id.empty() && id != "0")
      report.events.push_back({report.client_id, id, params.value("HV_Info", ""), report.received});
  } else if (report.type == "VirusInfo") {
    if (attachment == nullptr) return {Outcome::kBadRequest, "", "VirusInfo without attachment"};
    if (!AddListedViruses(attachment->content, report, error)) return {Outcome::kBadRequest, "", error};
  }

  if (attachment) {
    // The stored name is passed through SafeFileName, and "attachment" is used when the part
    // carries no file name.
    report.attachment_name = SafeFileName(attachment->filename.empty() ? "attachment" : attachment->filename);
    report.attachment_stored = report.attachment_name;
    if (!StoreFolder(data_dir_, kBrennicArea, report.id, {{report.attachment_stored, &attachment->content}}, error))
      return {Outcome::kUnavailable, "", "cannot store attachment: " + error};
  }
  InsertOutcome inserted;
  try {
    inserted = storage_.InsertBrennic(report);
  } catch (const StorageError& e) {
    // Leaves no stored folder behind without a database row.
    RemoveStoredFolder(data_dir_, kBrennicArea, report.id);
    return {Outcome::kUnavailable, "", e.what()};
  }
  // A duplicate answers with the id of the report already stored, and this upload's new folder is
  // removed.
  if (!inserted.created) {
    RemoveStoredFolder(data_dir_, kBrennicArea, report.id);
    return {Outcome::kDuplicate, inserted.id, ""};
  }
  return {Outcome::kStored, report.id, ""};
}

}  // namespace collector
