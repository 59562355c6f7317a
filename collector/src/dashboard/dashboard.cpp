/*
 * Routes each dashboard request through Serve. Serve runs the page builder and sends the answer
 * wrapped by PageDocument with fixed response headers. If the builder throws any std::exception,
 * Serve logs it and sends a 503 page under the same section instead.
 */
#include "dashboard/dashboard.h"

#include "dashboard/brennic_page.h"
#include "dashboard/groups_page.h"
#include "dashboard/page_answer.h"
#include "dashboard/report_page.h"
#include "log_line.h"

namespace collector::dashboard {
namespace {

void Send(httplib::Response& response, const PageAnswer& page) {
  response.status = page.status;
  // The pages need no script: a policy that allows none keeps any markup that a
  // client managed to slip through inert, and no other site may frame them.
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; frame-ancestors 'none'");
  // nosniff stops browsers from treating the answer as any type other than the declared HTML.
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_content(PageDocument(page.title, page.section, page.body), "text/html; charset=utf-8");
}

template <typename Build>
void Serve(httplib::Response& response, Section section, Build&& build) {
  try {
    Send(response, build());
  } catch (const std::exception& e) {
    LogLine(std::string("dashboard: ") + e.what());
    // The exception's text goes into the 503 page body, so the reader sees why the page failed.
    Send(response, {503, "Database unavailable", section,
                    Fill("<h1>Database unavailable</h1><p>{}</p><p>Reload the page in a moment.</p>", {e.what()})});
  }
}

}  // namespace

void ServeGroupsPage(ReportViews& views, const httplib::Request& request, httplib::Response& response) {
  Serve(response, Section::kGroups, [&] { return GroupsPage(views.storage(), request); });
}

void ServeReportPage(ReportViews& views, const httplib::Request& request, httplib::Response& response) {
  // request.matches[1] is the first capture of the route's pattern, and it is handed to
  // ReportPage.
  Serve(response, Section::kGroups, [&] { return ReportPage(views, request.matches[1]); });
}

void ServeBrennicPage(ReportViews& views, const httplib::Request& request, httplib::Response& response) {
  Serve(response, Section::kBrennic, [&] { return BrennicPage(views.storage(), request); });
}

}  // namespace collector::dashboard
