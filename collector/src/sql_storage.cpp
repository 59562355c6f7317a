/*
 * Implements the report store over pooled SQL connections, using the reports table as a work
 * queue. Uploads enter as 'pending'; ClaimNext flips one to 'processing' with a timestamp, and
 * FinishReport marks it 'done' or 'failed' with its processing results. A claim older than the
 * lease can be taken again, and ReleaseClaim and Requeue return reports to 'pending'. The
 * constructor creates the schema before anything else runs. Brennic reports are stored together
 * with their events and per-client virus counts in one transaction.
 */
#include "sql_storage.h"

#include <algorithm>
#include <ctime>

namespace collector {
namespace {

// Claim times are whole seconds from time(), compared against the lease in ClaimNext.
long long NowSeconds() { return static_cast<long long>(std::time(nullptr)); }

// Empty text is stored as SQL NULL; reads turn NULL back into "", so the round trip keeps the
// value.
SqlParam Nullable(const std::string& value) { return value.empty() ? SqlParam::Null() : SqlParam(value); }

// Any unrecognised text, including 'pending' and an empty state, maps to kPending.
ReportState StateFromText(const std::string& text) {
  if (text == "done") return ReportState::kDone;
  if (text == "failed") return ReportState::kFailed;
  if (text == "processing") return ReportState::kProcessing;
  return ReportState::kPending;
}

// Runs in order on every start; each statement uses IF (NOT) EXISTS, so running it again over an
// existing database changes nothing.
const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS reports ("
    " id TEXT PRIMARY KEY, guid TEXT UNIQUE, received TEXT NOT NULL,"
    " product TEXT, version TEXT, kind TEXT, comment TEXT, email TEXT,"
    " fields TEXT NOT NULL, files TEXT NOT NULL, has_dump INTEGER NOT NULL,"
    " state TEXT NOT NULL, claimed_at BIGINT, failure TEXT, signature TEXT,"
    " exception_code TEXT, exception_name TEXT, crash_address TEXT, details TEXT)",
    "CREATE INDEX IF NOT EXISTS reports_queue ON reports (state, received)",
    // A group's reports, filtered by state and ordered by arrival, from one index (it
    // takes the place of the earlier (signature, received) index).
    "CREATE INDEX IF NOT EXISTS reports_group ON reports (signature, state, received)",
    "DROP INDEX IF EXISTS reports_signature",
    "CREATE TABLE IF NOT EXISTS brennic_reports ("
    " id TEXT PRIMARY KEY, guid TEXT UNIQUE, received TEXT NOT NULL, type TEXT NOT NULL, client_id TEXT,"
    " params TEXT NOT NULL, attachment_name TEXT, attachment_stored TEXT)",
    "CREATE TABLE IF NOT EXISTS brennic_events ("
    " report_id TEXT NOT NULL, client_id TEXT NOT NULL, error_id TEXT, info TEXT, time TEXT)",
    "CREATE INDEX IF NOT EXISTS brennic_events_client ON brennic_events (client_id)",
    "CREATE INDEX IF NOT EXISTS brennic_events_error ON brennic_events (error_id)",
    // The newest events first: reports by arrival, then their events.
    "CREATE INDEX IF NOT EXISTS brennic_reports_received ON brennic_reports (received)",
    "CREATE INDEX IF NOT EXISTS brennic_events_report ON brennic_events (report_id)",
    "CREATE TABLE IF NOT EXISTS brennic_viruses ("
    " client_id TEXT NOT NULL, name TEXT NOT NULL, md5 TEXT NOT NULL, count BIGINT NOT NULL,"
    " PRIMARY KEY (client_id, name, md5))",
};

}  // namespace

SqlStorage::SqlStorage(std::vector<std::unique_ptr<SqlConnection>> connections, bool requeue_claims)
    : pool_(std::move(connections)) {
  // The schema comes first so that the reports table exists for the requeue UPDATE.
  CreateSchema();
  auto db = pool_.Acquire();
  // Every 'processing' row loses its claim at once, without waiting for its lease to run out.
  if (requeue_claims) db->Run("UPDATE reports SET state = 'pending', claimed_at = NULL WHERE state = 'processing'");
}

void SqlStorage::CreateSchema() {
  auto db = pool_.Acquire();
  // Two instances starting together may race on CREATE ... IF NOT EXISTS; the loser
  // finds the tables on its second pass.
  for (int attempt = 0;; ++attempt) {
    try {
      for (const char* statement : kSchema) db->Run(statement);
      return;
    } catch (const StorageError&) {
      // The first failure reruns every statement from the start; only a second failure propagates.
      if (attempt == 1) throw;
    }
  }
}

std::optional<std::string> SqlStorage::FindByGuid(const std::string& guid) {
  auto db = pool_.Acquire();
  auto rows = db->Run("SELECT id FROM reports WHERE guid = ?", {guid});
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

InsertOutcome SqlStorage::InsertReport(const NewReport& r) {
  auto db = pool_.Acquire();
  // RETURNING yields a row only when this insert happened. A NULL guid never conflicts under
  // UNIQUE, so uploads without a guid are always inserted.
  auto rows = db->Run(
      "INSERT INTO reports (id, guid, received, product, version, kind, comment, email, fields, files,"
      " has_dump, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')"
      " ON CONFLICT (guid) DO NOTHING RETURNING id",
      {r.id, Nullable(r.guid), r.received, r.product, r.version, r.kind, r.comment, r.email, r.fields_json,
       r.files_json, r.has_dump ? 1LL : 0LL});
  // true marks a new report; the path below returns the id already stored under that guid with
  // false.
  if (!rows.empty()) return {rows[0][0], true};
  auto existing = db->Run("SELECT id FROM reports WHERE guid = ?", {r.guid});
  if (existing.empty()) throw StorageError("insert skipped without an earlier report");
  return {existing[0][0], false};
}

std::optional<StoredReport> SqlStorage::GetReport(const std::string& id) {
  auto db = pool_.Acquire();
  auto rows = db->Run(
      "SELECT id, guid, received, product, version, kind, comment, email, fields, files, has_dump, state,"
      " failure, signature, exception_code, exception_name, crash_address, details FROM reports WHERE id = ?",
      {id});
  if (rows.empty()) return std::nullopt;
  const SqlRow& row = rows[0];
  StoredReport out;
  NewReport& u = out.upload;
  u.id = row[0], u.guid = row[1], u.received = row[2], u.product = row[3], u.version = row[4];
  u.kind = row[5], u.comment = row[6], u.email = row[7], u.fields_json = row[8], u.files_json = row[9];
  // has_dump was written as 1 or 0 and reads back as text.
  u.has_dump = row[10] == "1";
  out.state = StateFromText(row[11]);
  ProcessResult& p = out.result;
  // ok is not stored: it comes from the state, and only done reports count as successful.
  p.ok = out.state == ReportState::kDone;
  p.failure = row[12], p.signature = row[13], p.exception_code = row[14], p.exception_name = row[15];
  p.crash_address = row[16], p.details_json = row[17];
  return out;
}

std::optional<std::string> SqlStorage::ClaimNext(std::chrono::seconds lease) {
  auto db = pool_.Acquire();
  long long now = NowSeconds();
  // The subquery picks the oldest pending report, or a processing one whose claim is older than
  // the lease; e.g. at now 1000 with a 300 s lease, a claim made at 650 is taken over but one made
  // at 750 is not. SkipLockedClause sits inside that subquery.
  auto rows = db->Run(
      std::string("UPDATE reports SET state = 'processing', claimed_at = ? WHERE id = ("
                  " SELECT id FROM reports WHERE state = 'pending' OR (state = 'processing' AND claimed_at < ?)"
                  " ORDER BY received LIMIT 1") +
          db->SkipLockedClause() + ") RETURNING id",
      {now, now - static_cast<long long>(lease.count())});
  // No row means nothing can be claimed right now.
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

void SqlStorage::FinishReport(const std::string& id, const ProcessResult& r) {
  auto db = pool_.Acquire();
  // Clearing claimed_at ends the claim, and empty result fields are stored as NULL.
  db->Run(
      "UPDATE reports SET state = ?, claimed_at = NULL, failure = ?, signature = ?, exception_code = ?,"
      " exception_name = ?, crash_address = ?, details = ? WHERE id = ?",
      {r.ok ? "done" : "failed", Nullable(r.failure), Nullable(r.signature), Nullable(r.exception_code),
       Nullable(r.exception_name), Nullable(r.crash_address), Nullable(r.details_json), id});
}

void SqlStorage::ReleaseClaim(const std::string& id) {
  auto db = pool_.Acquire();
  // The state condition leaves a report untouched if it has already finished.
  db->Run("UPDATE reports SET state = 'pending', claimed_at = NULL WHERE id = ? AND state = 'processing'", {id});
}

bool SqlStorage::Requeue(const std::string& id) {
  auto db = pool_.Acquire();
  // Only finished reports go back to the queue; pending and processing ones stay as they are.
  db->Run("UPDATE reports SET state = 'pending', claimed_at = NULL WHERE id = ? AND state IN ('done', 'failed')",
          {id});
  // Returns whether the id exists, not whether its state changed; e.g. requeueing a pending report
  // returns true.
  return !db->Run("SELECT id FROM reports WHERE id = ?", {id}).empty();
}

std::vector<ProcessedReport> SqlStorage::ProcessedReports() {
  auto db = pool_.Acquire();
  std::vector<ProcessedReport> out;
  for (const auto& row :
       db->Run("SELECT id, state, details FROM reports WHERE has_dump = 1 AND state IN ('done', 'failed') ORDER BY id"))
    out.push_back({row[0], StateFromText(row[1]), row[2]});
  return out;
}

std::vector<Group> SqlStorage::Groups() {
  GroupFilter every;
  // A limit of 2^62 removes paging while staying inside a signed 64-bit LIMIT.
  every.limit = 1LL << 62;
  return FindGroups(every).groups;
}

std::vector<ReportSummary> SqlStorage::GroupReports(const std::string& signature) {
  auto db = pool_.Acquire();
  auto rows = db->Run(
      "SELECT id, received, product, version FROM reports WHERE state = 'done' AND signature = ?"
      " ORDER BY received DESC, id",
      {signature});
  std::vector<ReportSummary> out;
  for (const auto& row : rows) out.push_back({row[0], row[1], row[2], row[3]});
  return out;
}

long long SqlStorage::CountReports() {
  auto db = pool_.Acquire();
  // COUNT(*) always returns one row, even for an empty table.
  return std::stoll(db->Run("SELECT COUNT(*) FROM reports")[0][0]);
}

InsertOutcome SqlStorage::InsertBrennic(const BrennicReport& r) {
  auto db = pool_.Acquire();
  // The report row, its events and its virus counts commit together or not at all.
  db->Run("BEGIN");
  try {
    auto inserted = db->Run(
        "INSERT INTO brennic_reports (id, guid, received, type, client_id, params, attachment_name,"
        " attachment_stored) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (guid) DO NOTHING RETURNING id",
        {r.id, Nullable(r.guid), r.received, r.type, r.client_id, r.params_json, Nullable(r.attachment_name),
         Nullable(r.attachment_stored)});
    // A duplicate guid commits the empty transaction and returns the stored id, without adding the
    // events or viruses again.
    if (inserted.empty()) {
      auto existing = db->Run("SELECT id FROM brennic_reports WHERE guid = ?", {r.guid});
      db->Run("COMMIT");
      // This is thrown after COMMIT, so the handler's ROLLBACK runs with no open transaction; any
      // StorageError from it is swallowed and this error is rethrown.
      if (existing.empty()) throw StorageError("insert skipped without an earlier report");
      return {existing[0][0], false};
    }
    for (const auto& e : r.events)
      db->Run("INSERT INTO brennic_events (report_id, client_id, error_id, info, time) VALUES (?, ?, ?, ?, ?)",
               {r.id, e.client_id, e.error_id, e.info, e.time});
    // A virus already recorded for the same client, name and md5 gets this report's count added,
    // e.g. 3 stored plus 2 reported gives 5.
    for (const auto& v : r.viruses)
      db->Run(
          "INSERT INTO brennic_viruses (client_id, name, md5, count) VALUES (?, ?, ?, ?)"
          " ON CONFLICT (client_id, name, md5) DO UPDATE SET count = brennic_viruses.count + excluded.count",
          {v.client_id, v.name, v.md5, v.count});
    db->Run("COMMIT");
    return {r.id, true};
  } catch (...) {
    try {
      db->Run("ROLLBACK");
    } catch (const StorageError&) {
    }
    throw;
  }
}

BrennicSummary SqlStorage::Brennic(const std::string& client_id) {
  auto db = pool_.Acquire();
  BrennicSummary out;
  // The same optional WHERE and its single parameter serve all three queries.
  std::string where = client_id.empty() ? "" : " WHERE client_id = ?";
  std::vector<SqlParam> params;
  if (!client_id.empty()) params.emplace_back(client_id);
  for (const auto& row :
       db->Run("SELECT client_id, error_id, info, time FROM brennic_events" + where + " ORDER BY client_id, time",
                params))
    out.events.push_back({row[0], row[1], row[2], row[3]});
  for (const auto& row :
       db->Run("SELECT client_id, name, md5, count FROM brennic_viruses" + where + " ORDER BY client_id, name, md5",
                params))
    out.client_viruses.push_back({row[0], row[1], row[2], std::stoll(row[3])});
  for (const auto& row : db->Run("SELECT name, md5, SUM(count) FROM brennic_viruses" + where +
                                      " GROUP BY name, md5 ORDER BY name, md5",
                                  params))
    out.merged_viruses.push_back({"", row[0], row[1], std::stoll(row[2])});
  return out;
}

std::unique_ptr<Storage> OpenStorage(const std::string& url, const std::string& data_dir, size_t connections) {
  std::vector<std::unique_ptr<SqlConnection>> pool;
  // Either scheme prefix selects PostgreSQL with at least one connection. Claims are not requeued
  // on start; they wait for their lease, since the database may be shared.
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    for (size_t i = 0; i < std::max<size_t>(connections, 1); ++i) pool.push_back(OpenPostgres(url));
    return std::make_unique<SqlStorage>(std::move(pool), false);
  }
  // SQLite has one writer at a time: more connections would only wait on its lock.
  pool.push_back(OpenSqlite(url.empty() ? data_dir + "/collector.sqlite" : url));
  return std::make_unique<SqlStorage>(std::move(pool), true);
}

}  // namespace collector
