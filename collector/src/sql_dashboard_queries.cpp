// The queries behind the dashboard's pages, apart from those the API and the queue use.
#include <map>
#include <set>

#include "sql_storage.h"

namespace collector {
namespace {

// " AND ..." for the filter's set fields, their values appended to params.
std::string FilterClause(const GroupFilter& f, std::vector<SqlParam>& params) {
  // Each non-empty field adds one condition and one parameter in the same order, so the '?'
  // placeholders and params stay aligned. from is inclusive and until exclusive.
  std::string sql;
  auto add = [&](const std::string& value, const char* condition) {
    if (value.empty()) return;
    sql += condition;
    params.emplace_back(value);
  };
  add(f.product, " AND product = ?");
  add(f.version, " AND version = ?");
  add(f.signature, " AND signature = ?");
  add(f.from, " AND received >= ?");
  add(f.until, " AND received < ?");
  return sql;
}

// Emits one placeholder per signature, e.g. three signatures give " AND signature IN (?, ?, ?)".
// Callers pass only non-empty lists: FindGroups after a non-empty page, DailyCounts after its
// empty check.
std::string SignatureList(const std::vector<std::string>& signatures, std::vector<SqlParam>& params) {
  std::string sql = " AND signature IN (";
  for (size_t i = 0; i < signatures.size(); ++i) {
    sql += i ? ", ?" : "?";
    params.emplace_back(signatures[i]);
  }
  return sql + ")";
}

// Takes the first column of each row, so every row must have at least one column.
std::vector<std::string> Column(const SqlRows& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row[0]);
  return out;
}

}  // namespace

GroupPage SqlStorage::FindGroups(const GroupFilter& filter) {
  auto db = pool_.Acquire();
  std::vector<SqlParam> params;
  std::string where = " WHERE state = 'done'" + FilterClause(filter, params);
  GroupPage page;
  // params holds only the filter values and is reused by the follow-up queries; paged adds LIMIT
  // then OFFSET, matching the order of the two trailing placeholders.
  std::vector<SqlParam> paged = params;
  paged.emplace_back(filter.limit);
  paged.emplace_back(filter.offset);
  // The last column counts every group that passes, in the same pass.
  auto rows = db->Run("SELECT signature, COUNT(*), MIN(received), MAX(received), COUNT(*) OVER () FROM reports" +
                          where + " GROUP BY signature ORDER BY COUNT(*) DESC, signature LIMIT ? OFFSET ?",
                      paged);
  // With no rows, total is left at its default, because the window count can only be read from a
  // row; e.g. an offset past the last group returns an empty page.
  if (rows.empty()) return page;
  // COUNT(*) OVER () is computed after GROUP BY and before LIMIT, so it counts groups, not
  // reports; e.g. 57 matching groups with limit 20 give 57 on each of the 20 rows.
  page.total = std::stoll(rows[0][4]);

  std::vector<std::string> signatures = Column(rows);
  // The follow-up queries repeat the same WHERE, limited to this page's signatures, so their
  // parameters are the filter values followed by the signatures.
  std::vector<SqlParam> listed = params;
  std::string in = SignatureList(signatures, listed);
  // Each signature's versions arrive sorted and without duplicates because of DISTINCT and ORDER
  // BY.
  std::map<std::string, std::vector<std::string>> versions;
  for (const auto& row :
       db->Run("SELECT DISTINCT signature, version FROM reports" + where + in + " ORDER BY signature, version", listed))
    versions[row[0]].push_back(row[1]);

  // The newest report of each group; of two that arrived in the same instant, either.
  // CROSS JOIN keeps the groups outside, so each lookup is one seek in reports_group.
  std::map<std::string, std::string> newest;
  // All of listed's parameters sit in the inner subquery, which holds the same WHERE and IN list
  // in the same order. Ties are settled by the largest id in text order.
  for (const auto& row : db->Run("SELECT g.signature, MAX(r.id) FROM (SELECT signature, MAX(received) AS newest"
                                 " FROM reports" +
                                     where + in +
                                     " GROUP BY signature) g CROSS JOIN reports r WHERE r.signature = g.signature"
                                     " AND r.state = 'done' AND r.received = g.newest GROUP BY g.signature",
                                 listed))
    newest[row[0]] = row[1];

  // Groups keep the first query's order: most reports first, then signature. operator[] yields an
  // empty list or id for a signature missing from either map.
  for (const auto& row : rows) {
    Group g;
    g.signature = row[0];
    g.count = std::stoll(row[1]);
    g.first_seen = row[2];
    g.last_seen = row[3];
    g.versions = versions[g.signature];
    g.last_report = newest[g.signature];
    page.groups.push_back(std::move(g));
  }
  return page;
}

std::vector<DailyCount> SqlStorage::DailyCounts(const std::vector<std::string>& signatures, const GroupFilter& filter,
                                                const std::string& from, const std::string& until) {
  // No signatures means no chart rows, and this also avoids an empty IN list.
  if (signatures.empty()) return {};
  // The caller's filter is copied with its window replaced, so the filter's own from and until do
  // not apply here.
  GroupFilter window = filter;
  window.from = from;
  window.until = until;
  std::vector<SqlParam> params;
  std::string where = " WHERE state = 'done'" + FilterClause(window, params);
  where += SignatureList(signatures, params);
  auto db = pool_.Acquire();
  std::vector<DailyCount> out;
  // Gives one row per signature and per distinct first ten characters of received. Days with no
  // reports get no row.
  for (const auto& row : db->Run("SELECT signature, SUBSTR(received, 1, 10), COUNT(*) FROM reports" + where +
                                     " GROUP BY signature, SUBSTR(received, 1, 10)",
                                 params))
    out.push_back({row[0], row[1], std::stoll(row[2])});
  return out;
}

GroupChoices SqlStorage::FindGroupChoices() {
  auto db = pool_.Acquire();
  std::set<std::string> products, versions;
  // Products and versions are collected into separate sorted sets, so the pairing between them is
  // not kept.
  for (const auto& row : db->Run("SELECT DISTINCT product, version FROM reports WHERE state = 'done'")) {
    products.insert(row[0]);
    versions.insert(row[1]);
  }
  return {{products.begin(), products.end()}, {versions.begin(), versions.end()}};
}

UnfinishedReports SqlStorage::FindUnfinished(long long failed_limit) {
  auto db = pool_.Acquire();
  UnfinishedReports out;
  // 'failed' rows add to failed; every other unfinished state, processing included, adds to
  // pending.
  for (const auto& row : db->Run("SELECT state, COUNT(*) FROM reports WHERE state <> 'done' GROUP BY state"))
    (row[0] == "failed" ? out.failed : out.pending) += std::stoll(row[1]);
  // Newest failures come first, with ties ordered by id, and failed_limit caps the list.
  for (const auto& row : db->Run("SELECT id, received, product, version, failure FROM reports WHERE state = 'failed'"
                                 " ORDER BY received DESC, id LIMIT ?",
                                 {failed_limit})) {
    out.newest_failed.push_back({row[0], row[1], row[2], row[3]});
    // failures runs parallel to newest_failed: the same index holds the same report's failure
    // text.
    out.failures.push_back(row[4]);
  }
  return out;
}

std::vector<BrennicEventRow> SqlStorage::NewestBrennicEvents(const std::string& client_id, const std::string& error_id,
                                                             long long limit) {
  // WHERE 1 = 1 lets each optional filter be appended in the same way, as " AND ...".
  std::string sql =
      "SELECT e.client_id, e.error_id, e.info, e.time, r.received FROM brennic_events e"
      " JOIN brennic_reports r ON r.id = e.report_id WHERE 1 = 1";
  std::vector<SqlParam> params;
  // The comma operator appends the condition and pushes its parameter in one statement, keeping
  // placeholder order.
  if (!client_id.empty()) sql += " AND e.client_id = ?", params.emplace_back(client_id);
  if (!error_id.empty()) sql += " AND e.error_id = ?", params.emplace_back(error_id);
  sql += " ORDER BY r.received DESC LIMIT ?";
  params.emplace_back(limit);
  auto db = pool_.Acquire();
  std::vector<BrennicEventRow> out;
  // Each event's four fields are paired with the arrival time of the report that carried it.
  for (const auto& row : db->Run(sql, params)) out.push_back({{row[0], row[1], row[2], row[3]}, row[4]});
  return out;
}

std::vector<BrennicClientCount> SqlStorage::BrennicClients(const std::string& error_id) {
  std::string sql = "SELECT client_id, COUNT(*) FROM brennic_events";
  std::vector<SqlParam> params;
  // An empty error_id counts events of every error; otherwise only that error's events are counted
  // per client.
  if (!error_id.empty()) sql += " WHERE error_id = ?", params.emplace_back(error_id);
  auto db = pool_.Acquire();
  std::vector<BrennicClientCount> out;
  for (const auto& row : db->Run(sql + " GROUP BY client_id ORDER BY client_id", params))
    out.push_back({row[0], std::stoll(row[1])});
  return out;
}

std::vector<MergedVirus> SqlStorage::MergedViruses() {
  auto db = pool_.Acquire();
  std::vector<MergedVirus> out;
  // For each name and md5 this gives the count summed over clients and the number of distinct
  // clients, largest total first.
  for (const auto& row : db->Run("SELECT name, md5, SUM(count), COUNT(DISTINCT client_id) FROM brennic_viruses"
                                 " GROUP BY name, md5 ORDER BY SUM(count) DESC, name, md5"))
    out.push_back({row[0], row[1], std::stoll(row[2]), std::stoll(row[3])});
  return out;
}

}  // namespace collector
