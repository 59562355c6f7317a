#include "dashboard/calendar_days.h"

#include <cstdio>
#include <ctime>

namespace collector::dashboard {
namespace {

bool ToTime(const std::string& text, std::time_t& out) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  std::tm tm{};
  tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(text.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(text.substr(8, 2));
  tm.tm_hour = 12;  // away from any edge of the day
  int month = tm.tm_mon, mday = tm.tm_mday;
  out = timegm(&tm);
  // timegm folds 2026-02-31 into March: such a day does not exist.
  return tm.tm_mon == month && tm.tm_mday == mday;
}

std::string FromTime(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

}  // namespace

std::optional<std::string> ValidDay(const std::string& text) {
  std::time_t t;
  if (!ToTime(text, t)) return std::nullopt;
  return text;
}

std::string AddDays(const std::string& day, int days) {
  std::time_t t = 0;
  ToTime(day, t);
  return FromTime(t + static_cast<std::time_t>(days) * 86400);
}

std::string Today() { return FromTime(std::time(nullptr)); }

}  // namespace collector::dashboard
