/*
 * Builds the report page from one report's JSON document, found through views.Report. The page has
 * a heading, a fact list, then sections for the stack, registers, message log, the user's words,
 * files, modules and every upload field. Each section helper reads its part of the document with
 * Text and renders it through Fill, so every received value goes into the page escaped. A section
 * with no data shows a muted note from Empty instead of an empty table. The threads, registers and
 * modules sections are replaced or dropped when the report says it has no dump.
 */
#include "dashboard/report_page.h"

#include "dashboard/exception_words.h"

namespace collector::dashboard {
namespace {

using nlohmann::json;

// A missing or null key gives "", and callers test empty() to mean unknown. A string comes back
// without quotes, and any other value comes back as its JSON text, so the number 12 gives "12".
std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A cell with nothing known shows a quiet dash rather than a gap.
Markup Or(const std::string& text) {
  // Fill with no pieces just wraps the literal dash markup. Nonempty text goes through Breakable
  // so that long names wrap at their joints.
  return text.empty() ? Fill("<span class=\"muted\">&ndash;</span>", {}) : Breakable(text);
}

Markup Empty(const char* what) { return Fill("<p class=\"empty\">{}</p>", {what}); }

Markup Fact(const char* name, const Markup& value) { return Fill("<dt>{}</dt><dd>{}</dd>", {name, value}); }
// This overload drops the whole row when the value is empty, so unknown facts vanish. The Markup
// overload always shows a row, which is why State, Received and Data always appear.
Markup Fact(const char* name, const std::string& value) {
  return value.empty() ? Markup() : Fact(name, Fill("{}", {value}));
}

Markup StateBadge(const json& report) {
  std::string state = Text(report, "state");
  // The state text is both the CSS class and the label. The stylesheet colours done, pending and
  // failed, and any other state shows uncoloured.
  Markup badge = Fill("<span class=\"state {}\">{}</span>", {state, state});
  if (state == "failed") badge += Fill(" {}", {Text(report, "failure")});
  if (state == "pending") badge += Fill(" <span class=\"muted\">{}</span>", {"waiting to be processed"});
  return badge;
}

// Where the offset counts from: the module's base, the function's start, or the line's.
std::string Offset(const json& frame) {
  // Offset "0x1a" with offset_from "module" and module "app.exe" reads "app.exe + 0x1a". An
  // unknown offset_from gives the bare offset.
  std::string offset = Text(frame, "offset"), from = Text(frame, "offset_from");
  if (from == "module") return Text(frame, "module") + " + " + offset;
  if (from == "function") return "function + " + offset;
  if (from == "line") return "line + " + offset;
  return offset;
}

Markup FrameTable(const json& frames) {
  Markup rows;
  int n = 0;
  for (const auto& f : frames) {
    std::string where = Text(f, "file");
    if (!where.empty() && f.contains("line")) where += ":" + Text(f, "line");
    rows += Fill(
        "<tr class=\"frame\"><td class=\"num shrink\">{}</td><td class=\"mono shrink\">{}</td><td class=\"mono "
        "wrap\">{}</td>"
        "<td class=\"mono wrap\">{}</td><td class=\"mono shrink\">{}</td></tr>",
        {n++, Text(f, "module"), Or(Text(f, "function")), Or(where), Offset(f)});
  }
  return Fill(
      "<div class=\"scroll\"><table class=\"stack\"><thead><tr><th class=\"num shrink\">#</th><th "
      "class=\"shrink\">Module</th><th>Function</th>"
      "<th>File:line</th><th class=\"shrink\">Offset</th></tr></thead><tbody>{}</tbody></table></div>",
      {rows});
}

std::string TopFrame(const json& frames) {
  if (frames.empty()) return "no frames";
  const json& f = frames[0];
  std::string fn = Text(f, "function");
  // This is the summary for a folded thread: "mod!fn" when its first frame has a function,
  // otherwise "mod + offset".
  return Text(f, "module") + (fn.empty() ? " + " + Text(f, "offset") : "!" + fn);
}

Markup Threads(const json& report) {
  // When the report names no crashing thread, the value is -1 and the heading drops the number. A
  // thread without an index is also read as -1, so it is then left out of the other threads.
  int crashing = report.value("crashing_thread", -1);
  Markup others;
  for (const auto& t : report["threads"]) {
    int index = t.value("index", -1);
    const json& frames = t["frames"];
    // The crashing thread is skipped here because its frames are shown from report["frames"] under
    // their own heading.
    if (index == crashing) continue;
    others += Fill(
        "<details class=\"thread\"><summary>Thread {} <span class=\"muted mono\">{}</span> "
        "<span class=\"muted\">({} frames)</span></summary>{}</details>",
        {index, TopFrame(frames), static_cast<long long>(frames.size()), FrameTable(frames)});
  }
  Markup out = crashing >= 0 ? Fill("<h2>Crashing thread ({})</h2>", {crashing}) : Fill("<h2>Crashing thread</h2>", {});
  out += report["frames"].empty() ? Empty("No stack: the report is not processed yet, or the processor found none.")
                                  : FrameTable(report["frames"]);
  if (!others.empty()) out += Fill("<h2>Other threads</h2>{}", {others});
  return out;
}

Markup Registers(const json& report) {
  Markup cells;
  for (const auto& r : report["registers"])
    cells += Fill("<div><span>{}</span>{}</div>", {Text(r, "name"), Text(r, "value")});
  if (cells.empty())
    return Fill("<h2>Registers</h2>{}", {Empty("Not recorded for this report (the dump has no exception, the "
                                               "report is not processed yet, or it was processed before registers "
                                               "were kept: process it again).")});
  return Fill("<h2>Registers</h2><div class=\"registers\">{}</div>", {cells});
}

Markup MessageLog(const json& report) {
  Markup rows;
  for (const auto& line : report["message_log"])
    rows += Fill("<tr class=\"log\"><td class=\"shrink\">{}</td><td><pre class=\"text\">{}</pre></td></tr>",
                 {ShownTime(Text(line, "time"), true), Text(line, "text")});
  if (rows.empty()) return Fill("<h2>Message log</h2>{}", {Empty("No messages.")});
  return Fill(
      "<h2>Message log</h2><table><thead><tr><th class=\"shrink\">Time "
      "(UTC)</th><th>Message</th></tr></thead><tbody>{}</tbody>"
      "</table>",
      {rows});
}

Markup FilesAndAttachments(const json& report) {
  Markup listed;
  for (const auto& f : report["files"]) listed += Fill("<li class=\"mono\">{}</li>", {Breakable(Text(f, "path"))});
  Markup rows;
  for (const auto& a : report["attachments"])
    rows += Fill(
        "<tr><td class=\"wrap\"><a href=\"{}\" download>{}</a></td><td class=\"mono\">{}</td>"
        "<td class=\"num\">{}</td></tr>",
        {Text(a, "link"), Text(a, "name"), Text(a, "part"), a.value("size", 0LL)});
  Markup out = Fill("<h2>Files</h2><h3>Listed by the program</h3>{}",
                    {listed.empty() ? Empty("None.") : Fill("<ul class=\"files\">{}</ul>", {listed})});
  out += Fill("<h3>Attachments</h3>{}",
              {rows.empty() ? Empty("None.")
                            : Fill("<table class=\"compact\"><thead><tr><th>Name</th><th>Part</th>"
                                   "<th class=\"num\">Bytes</th></tr></thead><tbody>{}</tbody></table>",
                                   {rows})});
  return out;
}

Markup User(const json& report) {
  std::string comment = Text(report, "comment"), email = Text(report, "email");
  // Comment and e-mail always get a row, reading "none" when empty, unlike the facts built by the
  // string overload of Fact.
  Markup facts = Fact("Comment", comment.empty() ? Fill("<span class=\"empty\">none</span>", {})
                                                 : Fill("<pre class=\"text comment\">{}</pre>", {comment}));
  facts += Fact("E-mail", email.empty() ? Fill("<span class=\"empty\">none</span>", {}) : Fill("{}", {email}));
  return Fill("<h2>From the user</h2><dl class=\"facts\">{}</dl>", {facts});
}

Markup Modules(const json& report) {
  Markup rows;
  for (const auto& m : report["modules"])
    rows += Fill(
        "<tr><td class=\"mono\">{}{}</td><td class=\"mono\">{}</td><td class=\"mono\">{}</td>"
        "<td class=\"mono\">{}</td><td class=\"mono wrap\">{}</td></tr>",
        {Text(m, "file"), m.value("main", false) ? Fill(" <span class=\"muted\">(main)</span>", {}) : Markup(),
         Text(m, "version"), Text(m, "base"), Text(m, "end"),
         Text(m, "debug_file") + (Text(m, "debug_id").empty() ? "" : " " + Text(m, "debug_id"))});
  if (rows.empty()) return Fill("<h2>Loaded modules</h2>{}", {Empty("None known.")});
  return Fill(
      "<h2>Loaded modules</h2><table class=\"modules\"><thead><tr><th>Module</th><th>Version</th>"
      "<th>Base</th><th>End</th><th>Debug file and identifier</th></tr></thead><tbody>{}</tbody></table>",
      {rows});
}

Markup Fields(const json& report) {
  Markup rows;
  // Non-string values show as JSON text. With no fields the whole folded section is left out.
  for (const auto& [name, value] : report["fields"].items())
    rows += Fill("<tr><td class=\"mono\">{}</td><td class=\"wrap\">{}</td></tr>",
                 {name, value.is_string() ? value.get<std::string>() : value.dump()});
  if (rows.empty()) return Markup();
  return Fill(
      "<details><summary>Every field of the upload</summary><table class=\"compact\"><tbody>{}</tbody>"
      "</table></details>",
      {rows});
}

}  // namespace

PageAnswer ReportPage(ReportViews& views, const std::string& id) {
  auto found = views.Report(id);
  // A missing report gives status 404, with the requested id echoed escaped in the message.
  if (!found)
    return {404, "No such report", Section::kGroups,
            Fill("<h1>No such report</h1><p>There is no report {}.</p><p><a href=\"/\">Crash groups</a></p>", {id})};
  const json& r = *found;
  // When ExceptionInWords returns "", the highlighted exception line is left out.
  std::string words = ExceptionInWords(Text(r, "exception_code"), Text(r, "exception_name"), Text(r, "crash_address"));
  std::string signature = Text(r, "signature");

  Markup body = Fill("<h1>Report <span class=\"mono\">{}</span></h1>", {id});
  if (!words.empty()) body += Fill("<p class=\"exception\">{}</p>", {words});
  Markup facts = Fact("State", StateBadge(r));
  facts += Fact("Product", Text(r, "product"));
  facts += Fact("Version", Text(r, "version"));
  facts += Fact("Received", ShownTime(Text(r, "received")));
  facts += Fact("Exception", Text(r, "exception_name"));
  facts += Fact("Exception code", Text(r, "exception_code"));
  facts += Fact("Crash address", Text(r, "crash_address"));
  // The link goes to the groups page filtered to this signature. QueryString percent-encodes the
  // signature, so "a b" links to "/?signature=a%20b", while the link text is the escaped signature
  // with break points.
  if (!signature.empty())
    facts += Fact("Group", Fill("<a class=\"mono\" href=\"/{}\">{}</a>",
                                {QueryString({{"signature", signature}}), Breakable(signature)}));
  // The row reads "os, cpu" when the CPU is known and the os alone otherwise. It vanishes only
  // when both are empty.
  facts += Fact("System", Text(r, "os") + (Text(r, "cpu").empty() ? "" : ", " + Text(r, "cpu")));
  facts += Fact("Data", Fill("<a href=\"/api/reports/{}\">JSON</a>", {id}));
  body += Fill("<dl class=\"facts\">{}</dl>", {facts});
  // A report without a has_dump key counts as having a dump. Only false replaces the stack and
  // registers with a note and drops the module table.
  bool has_dump = r.value("has_dump", true);
  if (has_dump) {
    body += Threads(r);
    body += Registers(r);
  } else {
    body += Fill("<h2>Stack</h2>{}", {Empty("No dump came with this report: it has no stack or registers.")});
  }
  body += MessageLog(r);
  body += User(r);
  body += FilesAndAttachments(r);
  if (has_dump) body += Modules(r);
  body += Fields(r);
  // The title shows only the first eight characters of the id, and a shorter id appears whole.
  return {200, "Report " + id.substr(0, 8), Section::kGroups, body};
}

}  // namespace collector::dashboard
