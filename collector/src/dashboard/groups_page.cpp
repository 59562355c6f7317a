/*
 * Builds the crash groups page at "/", or the page of one group when a signature parameter is
 * given. ReadQuery turns the parameters into a Query. GroupsPage maps that onto a GroupFilter for
 * one page of groups and fetches per-day counts for just those signatures over the last kChartDays
 * days. The helpers then render the filter form, the table with its charts and the pager, followed
 * by either the group's report list or the reports not yet in any group.
 */
#include "dashboard/groups_page.h"

#include <algorithm>
#include <map>

#include "dashboard/calendar_days.h"
#include "dashboard/daily_chart.h"

namespace collector::dashboard {
namespace {

const long long kPerPage = 50;
const int kChartDays = 30;
const size_t kGroupReportsShown = 100;

struct Query {
  std::string product, version, from, to, signature;
  long long page = 1;
  std::vector<std::string> problems;

  // Links keep the filters but not the signature, and page 1 gets an empty page value.
  std::string Link(long long to_page) const {
    return "/" + QueryString({{"product", product},
                              {"version", version},
                              {"from", from},
                              {"to", to},
                              {"page", to_page > 1 ? std::to_string(to_page) : ""}});
  }
};

Query ReadQuery(const httplib::Request& request) {
  Query q;
  q.product = request.get_param_value("product");
  q.version = request.get_param_value("version");
  q.signature = request.get_param_value("signature");
  // A from or to value that is not a real calendar day becomes a problem shown on the page, and
  // that bound is dropped rather than failing the request.
  for (auto [name, day] : {std::pair{"from", &q.from}, std::pair{"to", &q.to}}) {
    std::string text = request.get_param_value(name);
    if (text.empty()) continue;
    if (ValidDay(text))
      *day = text;
    else
      q.problems.push_back(std::string("'") + text + "' is not a day (YYYY-MM-DD); the " + name + " limit is left out");
  }
  std::string page = request.get_param_value("page");
  // Only plain digits up to 8 long are taken, so stoll cannot overflow and offsets stay small. "0"
  // becomes page 1, and any other text leaves page 1.
  if (!page.empty() && page.size() < 9 &&
      std::all_of(page.begin(), page.end(), [](char c) { return c >= '0' && c <= '9'; }))
    q.page = std::max(1LL, std::stoll(page));
  return q;
}

Markup Options(const std::vector<std::string>& values, const std::string& chosen, const char* all) {
  Markup out = Fill("<option value=\"\">{}</option>", {all});
  bool found = chosen.empty();
  // The value is given apart from the text: a browser would trim the text's spaces.
  for (const auto& v : values) {
    if (v.empty()) continue;  // an empty choice is "all"
    out += Fill(v == chosen ? "<option value=\"{}\" selected>{}</option>" : "<option value=\"{}\">{}</option>", {v, v});
    found = found || v == chosen;
  }
  // A value no report has any more still shows as chosen, so the form tells the truth.
  if (!found) out += Fill("<option value=\"{}\" selected>{}</option>", {chosen, chosen});
  return out;
}

Markup FilterForm(const Query& q, const GroupChoices& choices) {
  // A signature filter rides along in a hidden field, so filtering keeps the view on one group.
  return Fill(
      "<form class=\"filters\" method=\"get\" action=\"/\">"
      "<label>Product<select name=\"product\">{}</select></label>"
      "<label>Version<select name=\"version\">{}</select></label>"
      "<label>From<input type=\"date\" name=\"from\" value=\"{}\"></label>"
      "<label>To<input type=\"date\" name=\"to\" value=\"{}\"></label>"
      "{}<button type=\"submit\">Filter</button><a href=\"/\">Clear</a></form>",
      {Options(choices.products, q.product, "all products"), Options(choices.versions, q.version, "all versions"),
       q.from, q.to,
       q.signature.empty() ? Markup()
                           : Fill("<input type=\"hidden\" name=\"signature\" value=\"{}\">", {q.signature})});
}

// The signature's frames one under the other, linked to the group's own page.
Markup SignatureCell(const Group& g) {
  Markup frames;
  size_t start = 0;
  for (;;) {
    // Frames are split on " | ": "a | b | c" gives three code elements, and a signature without
    // that separator gives one.
    size_t bar = g.signature.find(" | ", start);
    frames +=
        Fill("<code>{}</code>", {Breakable(g.signature.substr(start, bar == std::string::npos ? bar : bar - start))});
    if (bar == std::string::npos) break;
    start = bar + 3;
  }
  // The link text shows only the first 8 characters of the newest report's id.
  return Fill(
      "<td class=\"signature wrap\"><a href=\"/{}\">{}</a><div class=\"muted\">newest: "
      "<a href=\"/reports/{}\">report {}</a></div></td>",
      {QueryString({{"signature", g.signature}}), frames, g.last_report, g.last_report.substr(0, 8)});
}

std::string Join(const std::vector<std::string>& values) {
  std::string out;
  // An empty version shows as "(none)" so it is not lost between the commas.
  for (const auto& v : values) out += (out.empty() ? "" : ", ") + (v.empty() ? std::string("(none)") : v);
  return out;
}

Markup GroupTable(const std::vector<Group>& groups, const std::map<std::string, std::map<std::string, long long>>& days,
                  const std::string& last_day) {
  Markup rows;
  for (const auto& g : groups) {
    // A group with no counts in the window gets an empty map, so its chart shows 30 days at zero.
    auto found = days.find(g.signature);
    auto series =
        DaySeries(last_day, kChartDays, found == days.end() ? std::map<std::string, long long>{} : found->second);
    rows += Fill(
        "<tr><td class=\"num\">{}</td>{}<td>{}</td><td class=\"seen\">{}</td><td class=\"seen\">{}</td>"
        "<td class=\"wrap\">{}</td></tr>",
        {g.count, SignatureCell(g), DailyChart(series), ShownTime(g.first_seen), ShownTime(g.last_seen),
         Join(g.versions)});
  }
  return Fill(
      "<div class=\"scroll\"><table class=\"groups\"><thead><tr><th class=\"num\">Reports</th><th>Signature</th>"
      "<th>Last {} days</th><th>First seen</th><th>Last seen</th><th>Versions</th></tr></thead>"
      "<tbody>{}</tbody></table></div>",
      {kChartDays, rows});
}

Markup Pager(const Query& q, long long total, long long shown) {
  // On page 3 of 120 groups with 20 shown, first is 101, last is 120 and there are 3 pages, so
  // only a Previous link appears. With no groups, the page count still prints as 1.
  long long first = (q.page - 1) * kPerPage + 1;
  long long pages = (total + kPerPage - 1) / kPerPage;
  Markup out = Fill("<span>Groups {}&ndash;{} of {} (page {} of {})</span>",
                    {first, first + shown - 1, total, q.page, std::max(1LL, pages)});
  if (q.page > 1) out += Fill("<a rel=\"prev\" href=\"{}\">&larr; Previous</a>", {q.Link(q.page - 1)});
  if (q.page < pages) out += Fill("<a rel=\"next\" href=\"{}\">Next &rarr;</a>", {q.Link(q.page + 1)});
  return Fill("<div class=\"pages\">{}</div>", {out});
}

Markup GroupReportList(Storage& storage, const std::string& signature) {
  auto reports = storage.GroupReports(signature);
  Markup rows;
  // Only the first kGroupReportsShown entries of the returned list become rows; the note below
  // gives the full count.
  for (size_t i = 0; i < reports.size() && i < kGroupReportsShown; ++i) {
    const auto& r = reports[i];
    rows += Fill("<tr><td class=\"mono\"><a href=\"/reports/{}\">{}</a></td><td>{}</td><td>{}</td><td>{}</td></tr>",
                 {r.id, r.id, ShownTime(r.received), r.product, r.version});
  }
  Markup more;
  if (reports.size() > kGroupReportsShown)
    more = Fill("<p class=\"muted\">The newest {} of {} reports.</p>",
                {static_cast<long long>(kGroupReportsShown), static_cast<long long>(reports.size())});
  return Fill(
      "<h2>Reports in this group</h2><table><thead><tr><th>Report</th><th>Received</th><th>Product</th>"
      "<th>Version</th></tr></thead><tbody>{}</tbody></table>{}",
      {rows, more});
}

// Reports no group shows: a failed one is found here, not lost.
Markup Unfinished(Storage& storage) {
  const long long kShown = 10;
  UnfinishedReports u = storage.FindUnfinished(kShown);
  // Nothing is shown when no report is pending or failed.
  if (u.pending == 0 && u.failed == 0) return Markup();
  Markup rows;
  for (size_t i = 0; i < u.newest_failed.size(); ++i) {
    // failures[i] is read beside newest_failed[i], so storage must return the two lists with equal
    // length.
    const auto& r = u.newest_failed[i];
    rows += Fill(
        "<tr class=\"failed\"><td class=\"mono shrink\"><a href=\"/reports/{}\">{}</a></td><td class=\"shrink\">{}"
        "</td><td class=\"shrink\">{} {}</td><td class=\"wrap\">{}</td></tr>",
        {r.id, r.id.substr(0, 8), ShownTime(r.received), r.product, r.version, u.failures[i]});
  }
  Markup out = Fill("<h2>Not in a group</h2><p>{} waiting to be processed, {} failed.</p>", {u.pending, u.failed});
  if (!rows.empty())
    out += Fill(
        "<table><thead><tr><th>Report</th><th>Received</th><th>Product</th><th>Why it failed</th></tr>"
        "</thead><tbody>{}</tbody></table>",
        {rows});
  if (u.failed > kShown) out += Fill("<p class=\"muted\">The newest {} failures.</p>", {kShown});
  return out;
}

}  // namespace

PageAnswer GroupsPage(Storage& storage, const httplib::Request& request) {
  Query q = ReadQuery(request);
  GroupFilter filter;
  filter.product = q.product;
  filter.version = q.version;
  filter.from = q.from;
  // until is the day after to, so to=2026-03-05 gives 2026-03-06. A stored time on that day, such
  // as 2026-03-05T04:00:00.000Z, sorts after "2026-03-05" itself, so the bound moves one day on.
  if (!q.to.empty()) filter.until = AddDays(q.to, 1);
  filter.limit = kPerPage;
  // Page 3 starts at offset 100.
  filter.offset = (q.page - 1) * kPerPage;

  filter.signature = q.signature;
  GroupPage page = storage.FindGroups(filter);

  std::string last_day = q.to.empty() ? Today() : q.to;
  std::vector<std::string> signatures;
  for (const auto& g : page.groups) signatures.push_back(g.signature);
  std::map<std::string, std::map<std::string, long long>> days;
  // The window runs from last_day - 29 to the day after last_day, the same span DaySeries draws:
  // last_day 2026-03-30 gives 2026-03-01 to 2026-03-31.
  for (const auto& d : storage.DailyCounts(signatures, filter, AddDays(last_day, 1 - kChartDays), AddDays(last_day, 1)))
    days[d.signature][d.day] = d.count;

  Markup body = q.signature.empty() ? Fill("<h1>Crash groups</h1>", {})
                                    : Fill("<h1>Crash group</h1><p><a href=\"/\">&larr; All groups</a></p>", {});
  body += FilterForm(q, storage.FindGroupChoices());
  for (const auto& problem : q.problems) body += Fill("<p class=\"empty\">{}</p>", {problem});
  // An empty result past page 1 means the page number ran past the end, so a link to page 1 is
  // offered instead of a no-match message.
  if (page.groups.empty() && q.page > 1) {
    body += Fill("<p class=\"empty\">Page {} is past the last group: <a href=\"{}\">first page</a>.</p>",
                 {q.page, q.Link(1)});
  } else if (page.groups.empty()) {
    body += Fill(
        "<p class=\"empty\">{}</p>",
        {q.signature.empty() ? "No processed reports match." : "No processed report with this signature matches."});
  } else {
    body += GroupTable(page.groups, days, last_day);
    // Paging is offered only on the list of all groups.
    if (q.signature.empty()) body += Pager(q, page.total, static_cast<long long>(page.groups.size()));
  }
  // The view of one group lists its reports; the overview lists instead the reports still waiting
  // or failed.
  if (!q.signature.empty())
    body += GroupReportList(storage, q.signature);
  else
    body += Unfinished(storage);
  return {200, q.signature.empty() ? "Crash groups" : "Crash group", Section::kGroups, body};
}

}  // namespace collector::dashboard
