#pragma once

#include <optional>
#include <string>
#include <vector>

namespace collector {

// A report as stored at upload time; files and fields are JSON text so that any part
// a client sends is kept without a schema change.
struct NewReport {
  std::string id;
  std::string guid;  // empty when the client sent none
  std::string received;
  std::string product;
  std::string version;
  std::string kind;
  std::string comment;
  std::string email;
  std::string fields_json;  // every plain field, name -> value
  std::string files_json;   // [{part, name, size, stored}]
  bool has_dump = false;
};

// What processing found; details_json holds frames, threads and modules.
struct ProcessResult {
  bool ok = false;
  bool interrupted = false;  // no result: the collector is stopping, the report goes back
  std::string failure;
  std::string signature;
  std::string exception_code;
  std::string exception_name;
  std::string crash_address;
  std::string details_json;
};

enum class ReportState { kPending, kProcessing, kDone, kFailed };

struct StoredReport {
  NewReport upload;
  ReportState state = ReportState::kPending;
  ProcessResult result;
};

struct Group {
  std::string signature;
  long long count = 0;
  std::string first_seen;
  std::string last_seen;
  std::vector<std::string> versions;
  std::string last_report;
};

struct ReportSummary {
  std::string id;
  std::string received;
  std::string product;
  std::string version;
};

struct BrennicEvent {
  std::string client_id;
  std::string error_id;
  std::string info;
  std::string time;
};

struct VirusCount {
  std::string client_id;  // empty in merged counts
  std::string name;
  std::string md5;
  long long count = 0;
};

struct BrennicReport {
  std::string id;
  std::string guid;  // empty when the sender gave none
  std::string received;
  std::string type;
  std::string client_id;
  std::string params_json;
  std::string attachment_name;
  std::string attachment_stored;
  std::vector<BrennicEvent> events;
  std::vector<VirusCount> viruses;
};

struct BrennicSummary {
  std::vector<BrennicEvent> events;
  std::vector<VirusCount> client_viruses;
  std::vector<VirusCount> merged_viruses;
};

// Which crash groups the dashboard lists; empty fields do not filter.
struct GroupFilter {
  std::string product;
  std::string version;
  std::string signature;
  std::string from;   // received at or after (a stored time's prefix, "2026-12-01")
  std::string until;  // received before
  long long offset = 0;
  long long limit = 50;
};

struct GroupPage {
  std::vector<Group> groups;
  long long total = 0;  // groups that match, on every page
};

struct DailyCount {
  std::string signature;
  std::string day;  // YYYY-MM-DD, UTC
  long long count = 0;
};

struct GroupChoices {
  std::vector<std::string> products;
  std::vector<std::string> versions;
};

// Reports that are in no group: waiting for a worker, or failed.
struct UnfinishedReports {
  long long pending = 0;  // claimed ones included
  long long failed = 0;
  std::vector<ReportSummary> newest_failed;
  std::vector<std::string> failures;  // beside newest_failed
};

struct BrennicEventRow {
  BrennicEvent event;
  std::string received;  // when the report that carried it arrived
};

struct MergedVirus {
  std::string name;
  std::string md5;
  long long count = 0;
  long long clients = 0;  // how many clients reported it
};

struct BrennicClientCount {
  std::string client_id;
  long long events = 0;
};

}  // namespace collector
