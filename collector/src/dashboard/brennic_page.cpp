/*
 * Renders the /brennic page from two storage queries. Events fetches at most kEventsShown newest
 * error events for the searched error id and client, sorts them, and splits them into one table
 * per client, each headed by counts from BrennicClients. Viruses lists the merged virus counts.
 * BrennicPage stitches the search form and both sections into a 200 answer.
 */
#include "dashboard/brennic_page.h"

#include <algorithm>
#include <map>

#include "dashboard/calendar_days.h"
#include "dashboard/page_layout.h"

namespace collector::dashboard {
namespace {

const long long kEventsShown = 500;

Markup SearchForm(const std::string& error_id, const std::string& client_id) {
  return Fill(
      "<form class=\"filters\" method=\"get\" action=\"/brennic\">"
      "<label>Error id<input type=\"search\" name=\"error\" value=\"{}\"></label>"
      "<label>Client<input type=\"search\" name=\"client\" value=\"{}\"></label>"
      "<button type=\"submit\">Search</button><a href=\"/brennic\">Clear</a></form>",
      {error_id, client_id});
}

// An empty client id still gets its own table; only its heading text changes, and its link keeps
// the empty id.
std::string ClientName(const std::string& client_id) { return client_id.empty() ? "(no client id)" : client_id; }

Markup Events(Storage& storage, const std::string& error_id, const std::string& client_id) {
  auto rows = storage.NewestBrennicEvents(client_id, error_id, kEventsShown);
  // One list carries many events: within an arrival, the event's own time orders them.
  std::stable_sort(rows.begin(), rows.end(), [](const BrennicEventRow& a, const BrennicEventRow& b) {
    if (a.received != b.received) return a.received > b.received;
    return DigitRuns(a.event.time) > DigitRuns(b.event.time);
  });
  // Per-client totals for the same error id, fetched with no client filter, so a heading can tell
  // how many events a client has beyond those listed.
  std::map<std::string, long long> totals;
  for (const auto& c : storage.BrennicClients(error_id)) totals[c.client_id] = c.events;
  // Clients in the order of their newest event; each client's events newest first.
  std::vector<std::string> order;
  std::map<std::string, Markup> tables;
  std::map<std::string, long long> shown;
  for (const auto& row : rows) {
    const BrennicEvent& e = row.event;
    // Rows are already sorted, so the first row seen for a client is its newest, and that row
    // fixes the client's place in order.
    if (!tables.count(e.client_id)) order.push_back(e.client_id);
    ++shown[e.client_id];
    tables[e.client_id] += Fill(
        "<tr class=\"event\"><td class=\"nowrap\">{}</td><td class=\"mono wrap\"><a href=\"/brennic{}\">{}</a></td>"
        "<td><pre class=\"text\">{}</pre></td><td class=\"nowrap\">{}</td></tr>",
        {ShownTime(e.time), QueryString({{"error", e.error_id}}), e.error_id, e.info, ShownTime(row.received)});
  }
  if (order.empty())
    return Fill("<p class=\"empty\">No error events{}.</p>", {error_id.empty() ? "" : " with this id"});
  Markup out;
  // Exactly kEventsShown rows means the query may have cut the list short.
  if (static_cast<long long>(rows.size()) == kEventsShown)
    out += Fill("<p class=\"muted\">The newest {} events; search by error id or client for older ones.</p>",
                {kEventsShown});
  for (const auto& client : order) {
    // max keeps a heading from claiming fewer events than its table shows. With 730 in total and
    // 500 listed, it reads "newest 500 of 730 events".
    long long total = std::max(totals[client], shown[client]);
    std::string count = std::to_string(total) + (total == 1 ? " event" : " events");
    if (shown[client] < total) count = "newest " + std::to_string(shown[client]) + " of " + count;
    // Fixed columns, so the tables of all clients line up under each other.
    out += Fill(
        "<section class=\"client\"><h3>Client <a class=\"mono\" href=\"/brennic{}\">{}</a> "
        "<span class=\"muted\">{}</span></h3><table class=\"events\"><colgroup><col class=\"when\">"
        "<col class=\"id\"><col><col class=\"when\"></colgroup><thead><tr><th>Time</th><th>Error id</th>"
        "<th>Info</th><th>Arrived</th></tr></thead><tbody>{}</tbody></table></section>",
        {QueryString({{"client", client}, {"error", error_id}}), ClientName(client), count, tables[client]});
  }
  return out;
}

Markup Viruses(Storage& storage) {
  Markup rows;
  for (const auto& v : storage.MergedViruses())
    rows += Fill(
        "<tr class=\"virus\"><td class=\"wrap\">{}</td><td class=\"mono\">{}</td><td class=\"num\">{}</td>"
        "<td class=\"num\">{}</td></tr>",
        {v.name, v.md5, v.count, v.clients});
  if (rows.empty()) return Fill("<p class=\"empty\">No virus counts.</p>", {});
  return Fill(
      "<table class=\"viruses\"><thead><tr><th>Virus</th><th>MD5</th><th class=\"num\">Detections</th>"
      "<th class=\"num\">Clients</th></tr></thead><tbody>{}</tbody></table>",
      {rows});
}

}  // namespace

PageAnswer BrennicPage(Storage& storage, const httplib::Request& request) {
  std::string error_id = request.get_param_value("error");
  std::string client_id = request.get_param_value("client");
  Markup body = Fill("<h1>Brennic</h1>", {});
  body += SearchForm(error_id, client_id);
  body += Fill("<h2>Error events by client</h2>{}", {Events(storage, error_id, client_id)});
  body += Fill("<h2>Virus counts across clients</h2>{}", {Viruses(storage)});
  return {200, "Brennic", Section::kBrennic, body};
}

}  // namespace collector::dashboard
