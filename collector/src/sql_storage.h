#pragma once

#include <memory>
#include <vector>

#include "connection_pool.h"
#include "sql_connection.h"
#include "storage.h"

namespace collector {

// The Storage interface in portable SQL over one connection (SQLite or PostgreSQL).
class SqlStorage : public Storage {
 public:
  // requeue_claims: the database belongs to this process alone, so claims left by
  // an earlier run go straight back to the queue instead of waiting for the lease.
  SqlStorage(std::vector<std::unique_ptr<SqlConnection>> connections, bool requeue_claims);

  std::optional<std::string> FindByGuid(const std::string& guid) override;
  InsertOutcome InsertReport(const NewReport& report) override;
  std::optional<StoredReport> GetReport(const std::string& id) override;
  std::optional<std::string> ClaimNext(std::chrono::seconds lease) override;
  void FinishReport(const std::string& id, const ProcessResult& result) override;
  void ReleaseClaim(const std::string& id) override;
  bool Requeue(const std::string& id) override;
  std::vector<ProcessedReport> ProcessedReports() override;
  std::vector<Group> Groups() override;
  std::vector<ReportSummary> GroupReports(const std::string& signature) override;
  long long CountReports() override;
  InsertOutcome InsertBrennic(const BrennicReport& report) override;
  BrennicSummary Brennic(const std::string& client_id) override;
  GroupPage FindGroups(const GroupFilter& filter) override;
  std::vector<DailyCount> DailyCounts(const std::vector<std::string>& signatures, const GroupFilter& filter,
                                      const std::string& from, const std::string& until) override;
  GroupChoices FindGroupChoices() override;
  UnfinishedReports FindUnfinished(long long failed_limit) override;
  std::vector<BrennicEventRow> NewestBrennicEvents(const std::string& client_id, const std::string& error_id,
                                                   long long limit) override;
  std::vector<BrennicClientCount> BrennicClients(const std::string& error_id) override;
  std::vector<MergedVirus> MergedViruses() override;

 private:
  void CreateSchema();

  ConnectionPool pool_;
};

}  // namespace collector
