#pragma once

#include <map>
#include <string>
#include <vector>

#include "dashboard/html.h"

namespace collector::dashboard {

struct DayCount {
  std::string day;  // YYYY-MM-DD
  long long count = 0;
};

// `days` consecutive days ending with `last_day`, with the counts found (others 0).
std::vector<DayCount> DaySeries(const std::string& last_day, int days, const std::map<std::string, long long>& counts);

// A small bar chart, one bar per day, the highest bar the chart's full height; each
// bar tells its day and count on hover, the whole chart in its label. Inline SVG, so
// it reads without any script.
Markup DailyChart(const std::vector<DayCount>& days);

}  // namespace collector::dashboard
