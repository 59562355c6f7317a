#pragma once

#include <httplib.h>

#include "report_views.h"

namespace collector::dashboard {

// The pages people read, served beside the API: plain HTML, no script. Every page
// answers from the database at the time of the request; a database failure is a 503
// page.
void ServeGroupsPage(ReportViews& views, const httplib::Request& request, httplib::Response& response);
void ServeReportPage(ReportViews& views, const httplib::Request& request, httplib::Response& response);
void ServeBrennicPage(ReportViews& views, const httplib::Request& request, httplib::Response& response);

}  // namespace collector::dashboard
