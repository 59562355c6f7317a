#pragma once

#include <chrono>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records.h"

namespace collector {

// How processing left a report: what reprocessing chooses by.
struct ProcessedReport {
  std::string id;
  ReportState state = ReportState::kDone;
  std::string details_json;
};

struct InsertOutcome {
  std::string id;       // the new report's, or the earlier one with the same guid
  bool created = false;
};

// The database behind the collector. Implementations are safe to call from many
// threads and from several collector processes sharing one database. Every failure
// throws StorageError; callers map it to 503.
class Storage {
 public:
  virtual ~Storage() = default;

  virtual std::optional<std::string> FindByGuid(const std::string& guid) = 0;
  virtual InsertOutcome InsertReport(const NewReport& report) = 0;
  virtual std::optional<StoredReport> GetReport(const std::string& id) = 0;

  // Takes the oldest pending report (or one whose claim outlived the lease) for
  // processing; nothing when the queue is empty.
  virtual std::optional<std::string> ClaimNext(std::chrono::seconds lease) = 0;
  virtual void FinishReport(const std::string& id, const ProcessResult& result) = 0;
  virtual void ReleaseClaim(const std::string& id) = 0;
  // Puts a processed (done or failed) report back into the queue; one pending or
  // in processing stays as it is. False when there is no such report.
  virtual bool Requeue(const std::string& id) = 0;
  // Every report with a dump that processing finished, done or failed.
  virtual std::vector<ProcessedReport> ProcessedReports() = 0;

  virtual std::vector<Group> Groups() = 0;
  virtual std::vector<ReportSummary> GroupReports(const std::string& signature) = 0;
  virtual long long CountReports() = 0;

  // A report whose guid is already stored adds nothing and gives the earlier id.
  virtual InsertOutcome InsertBrennic(const BrennicReport& report) = 0;
  virtual BrennicSummary Brennic(const std::string& client_id) = 0;

  // For the dashboard. Groups are ordered by count, then signature, so pages follow
  // on from each other; counts and versions are those of the filtered reports.
  virtual GroupPage FindGroups(const GroupFilter& filter) = 0;
  // Per signature and day from `from` until before `until`, under the filter's
  // product and version.
  virtual std::vector<DailyCount> DailyCounts(const std::vector<std::string>& signatures, const GroupFilter& filter,
                                              const std::string& from, const std::string& until) = 0;
  virtual GroupChoices FindGroupChoices() = 0;
  virtual UnfinishedReports FindUnfinished(long long failed_limit) = 0;
  // Newest first (by arrival); empty arguments do not filter.
  virtual std::vector<BrennicEventRow> NewestBrennicEvents(const std::string& client_id, const std::string& error_id,
                                                           long long limit) = 0;
  virtual std::vector<BrennicClientCount> BrennicClients(const std::string& error_id) = 0;
  // Most detections first.
  virtual std::vector<MergedVirus> MergedViruses() = 0;
};

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Empty URL or a path: SQLite under data_dir; postgresql://... : that server, over
// `connections` connections.
std::unique_ptr<Storage> OpenStorage(const std::string& url, const std::string& data_dir, size_t connections = 4);

}  // namespace collector
