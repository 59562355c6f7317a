/*
 * Wraps a page builder's body into a full HTML document with an embedded stylesheet and a
 * navigation bar that marks the current section. It also renders stored times with the stored text
 * shown on hover. Both go through Fill, so the page title and the stored time text are escaped,
 * while the stylesheet, the navigation markers and the body go in as markup. PageDocument is the
 * last step and returns the finished Markup as a plain string.
 */
#include "dashboard/page_layout.h"

#include "dashboard/calendar_days.h"

namespace collector::dashboard {
namespace {

// Each document PageDocument builds embeds this stylesheet. Its class names are the ones the page
// builders write, such as the state badges done, pending and failed, the shrink and wrap table
// cells, and the .registers grid. Renaming a class here means changing the markup that uses it. It
// goes in as a piece rather than as part of Fill's pattern, so its braces are never scanned for
// placeholders.
const char kStyle[] = R"css(
:root { --line: #d8dde3; --muted: #5f6b76; --head: #f3f5f7; --accent: #1f5fa8; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.45 "DejaVu Sans", "Segoe UI", Arial, sans-serif; color: #1d252c; background: #fff; }
nav { background: #24313d; padding: 0 24px; display: flex; gap: 4px; align-items: center; }
nav .name { color: #fff; font-weight: bold; margin-right: 20px; padding: 11px 0; }
nav a { color: #c9d4de; text-decoration: none; padding: 11px 12px; }
nav a.here, nav a:hover { color: #fff; background: #354656; }
main { padding: 18px 24px 40px; max-width: 1400px; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 26px 0 8px; padding-bottom: 4px; border-bottom: 1px solid var(--line); }
h3 { font-size: 14px; margin: 18px 0 6px; }
a { color: var(--accent); }
.muted { color: var(--muted); }
.mono, code, td.mono { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 13px; }
table { border-collapse: collapse; width: 100%; margin: 4px 0 8px; }
th, td { text-align: left; vertical-align: baseline; padding: 6px 10px; border-bottom: 1px solid var(--line); }
th { background: var(--head); font-weight: 600; white-space: nowrap; }
tbody tr:nth-child(even) { background: #fafbfc; }
td.num, th.num { text-align: right; white-space: nowrap; }
td.nowrap { white-space: nowrap; }
td.wrap { overflow-wrap: break-word; }
.scroll { overflow-x: auto; }
td.seen { min-width: 8em; }
th.shrink, td.shrink { width: 1%; white-space: nowrap; }
table.events { table-layout: fixed; }
table.events col.when { width: 180px; }
table.events col.id { width: 110px; }
.signature a { text-decoration: none; }
.signature code { display: block; font-size: 13.5px; }
.signature a:hover code { text-decoration: underline; }
table.compact { width: auto; }
table.compact th { text-align: left; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 6px 18px; margin: 8px 0; }
dl.facts dt { color: var(--muted); }
dl.facts dd { margin: 0; overflow-wrap: break-word; min-width: 0; }
form.filters { display: flex; flex-wrap: wrap; gap: 12px; align-items: flex-end; margin: 12px 0 14px;
  padding: 12px; background: var(--head); border: 1px solid var(--line); border-radius: 4px; }
form.filters label { display: flex; flex-direction: column; gap: 3px; font-size: 12px; color: var(--muted); }
form.filters input, form.filters select { font: inherit; height: 30px; padding: 0 6px; min-width: 150px;
  border: 1px solid #aeb7c0; border-radius: 3px; background: #fff; }
form.filters button { font: inherit; height: 30px; padding: 0 16px; border: 1px solid #1f5fa8; border-radius: 3px;
  background: #1f5fa8; color: #fff; cursor: pointer; }
form.filters a { line-height: 30px; }
.pages { display: flex; gap: 16px; align-items: center; margin: 10px 0; }
.state { display: inline-block; padding: 1px 8px; border-radius: 10px; font-size: 12px; font-weight: 600; }
.state.done { background: #dcf2e1; color: #1d6b35; }
.state.pending { background: #fff3cd; color: #7a5b00; }
.state.failed { background: #f8d7da; color: #8a1c25; }
.exception { font-size: 16px; font-weight: 600; color: #8a1c25; margin: 10px 0 2px; }
pre.text { white-space: pre-wrap; overflow-wrap: anywhere; margin: 0; font: inherit; }
details { margin: 4px 0; border: 1px solid var(--line); border-radius: 4px; padding: 4px 10px; }
details summary { cursor: pointer; padding: 3px 0; }
details table { margin-top: 6px; }
svg.chart rect.day { fill: #3b7dd8; }
svg.chart line.base { stroke: #b7c0c9; stroke-width: 1; }
.empty { color: var(--muted); font-style: italic; }
.registers { display: grid; grid-template-columns: repeat(auto-fill, minmax(210px, 1fr)); gap: 4px 16px; }
.registers div { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 13px; }
.registers span { color: var(--muted); display: inline-block; width: 56px; }
)css";

}  // namespace

// Placeholders are filled in order: the title (escaped as text), the stylesheet, the two
// navigation markers, then the body unchanged. Adding a link to the bar means adding both its "{}"
// and its piece at the matching position.
std::string PageDocument(const std::string& title, Section section, const Markup& body) {
  // Gives the class attribute for the link of the current section and "" for the other link, so
  // only the current section's link is highlighted.
  auto here = [&](Section s) { return s == section ? " class=\"here\"" : ""; };
  Markup page = Fill(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>{} - Quorvel collector</title><style>{}</style></head>\n<body>"
      "<nav><span class=\"name\">Quorvel collector</span><a href=\"/\"{}>Crash groups</a>"
      "<a href=\"/brennic\"{}>Brennic</a></nav>\n<main>{}</main></body></html>\n",
      {title, Trusted(kStyle), Trusted(here(Section::kGroups)), Trusted(here(Section::kBrennic)), body});
  return page.html();
}

Markup ShownTime(const std::string& stored, bool with_fraction) {
  // The stored value goes into the title attribute escaped as text, so quotes in it cannot end the
  // attribute. ReadableTime's result is the visible text, and with_fraction is only passed on to
  // it.
  return Fill("<span class=\"time\" title=\"{}\">{}</span>", {stored, ReadableTime(stored, with_fraction)});
}

}  // namespace collector::dashboard
