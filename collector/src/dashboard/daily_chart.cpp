/*
 * Draws per-day report counts as inline SVG bars. DaySeries turns a map of day counts into a
 * gap-free list, oldest day first. DailyChart scales each bar against the largest count and gives
 * each day kBarWidth plus kGap pixels.
 */
#include "dashboard/daily_chart.h"

#include <algorithm>

#include "dashboard/calendar_days.h"

namespace collector::dashboard {
namespace {

const int kBarWidth = 4;
const int kGap = 1;
const int kHeight = 28;

std::string Reports(long long n) { return std::to_string(n) + (n == 1 ? " report" : " reports"); }

}  // namespace

std::vector<DayCount> DaySeries(const std::string& last_day, int days, const std::map<std::string, long long>& counts) {
  std::vector<DayCount> out;
  // Counting down from days - 1 puts the oldest day first: 3 days ending 2026-03-02 give 02-28,
  // 03-01 and 03-02.
  for (int i = days - 1; i >= 0; --i) {
    std::string day = AddDays(last_day, -i);
    auto found = counts.find(day);
    out.push_back({day, found == counts.end() ? 0 : found->second});
  }
  return out;
}

Markup DailyChart(const std::vector<DayCount>& days) {
  long long peak = 0, total = 0;
  for (const auto& d : days) peak = std::max(peak, d.count), total += d.count;
  int width = static_cast<int>(days.size()) * (kBarWidth + kGap);
  std::string label = days.empty() ? "no days"
                                   : Reports(total) + " from " + days.front().day + " to " + days.back().day +
                                         ", at most " + std::to_string(peak) + " a day";
  Markup bars;
  int x = 0;
  // Height is count * 28 / peak, rounded up. With a peak of 300, 150 reports give 14, and 1 report
  // gives 1, which is raised to 2. Only non-zero counts reach the division, so peak is above zero
  // there.
  for (const auto& d : days) {
    // A day with reports shows at least two pixels, so one report beside a peak of
    // hundreds is still seen; an empty day shows the base line only.
    int height = d.count == 0 ? 0 : std::max(2, static_cast<int>((d.count * kHeight + peak - 1) / peak));
    bars += Fill("<rect class=\"day\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"><title>{}: {}</title></rect>",
                 {x, kHeight - height, kBarWidth, height, d.day, Reports(d.count)});
    x += kBarWidth + kGap;
  }
  // The picture is one pixel taller than kHeight, so the base line at y = kHeight shows.
  return Fill(
      "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\""
      " role=\"img\" aria-label=\"{}\"><title>{}</title>"
      "<line class=\"base\" x1=\"0\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>{}</svg>",
      {width, kHeight + 1, width, kHeight + 1, label, label, kHeight, width, kHeight, bars});
}

}  // namespace collector::dashboard
