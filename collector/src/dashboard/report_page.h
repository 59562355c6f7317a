#pragma once

#include <string>

#include "dashboard/page_answer.h"
#include "report_views.h"

namespace collector::dashboard {

// "/reports/ID": one report as a developer reads it, from the same document that
// GET /api/reports/ID answers.
PageAnswer ReportPage(ReportViews& views, const std::string& id);

}  // namespace collector::dashboard
