/*
 * Reads and writes UTC days as "YYYY-MM-DD" through time_t. ToTime builds noon of the day with
 * timegm, FromTime prints a time back with gmtime_r, and AddDays steps between the two in whole
 * 86400-second days. DigitRuns and ReadableTime read stored times by their digit groups alone.
 */
#include "dashboard/calendar_days.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace collector::dashboard {
namespace {

bool ToTime(const std::string& text, std::time_t& out) {
  // The shape and every digit are checked first, so the stoi calls below always see digits.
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
  // Noon plus whole days stays at noon in UTC: AddDays("2026-02-28", 1) gives "2026-03-01".
  return FromTime(t + static_cast<std::time_t>(days) * 86400);
}

std::string Today() { return FromTime(std::time(nullptr)); }

std::vector<long long> DigitRuns(const std::string& text) {
  std::vector<long long> runs;
  long long value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Each run is capped at 1000000000, so a long digit string cannot overflow.
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 1000000000LL);
    } else if (value >= 0) {
      runs.push_back(value);
      value = -1;
    }
  }
  if (value >= 0) runs.push_back(value);
  return runs;
}

std::string ReadableTime(const std::string& text, bool with_fraction) {
  auto r = DigitRuns(text);
  // Six runs within calendar and clock ranges are needed; a seconds value of 60 allows a leap
  // second.
  if (r.size() < 6 || r[0] < 1000 || r[0] > 9999 || r[1] > 12 || r[2] > 31 || r[3] > 23 || r[4] > 59 || r[5] > 60)
    return text;
  char out[160];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", r[0], r[1], r[2], r[3], r[4], r[5]);
  std::string shown = out;
  // The dot is looked for only after the first colon, so "2026-12-13T01:02:10.026Z" gives
  // "2026-12-13 01:02:10.026".
  if (with_fraction) {
    // The fraction as written: its leading zeros count.
    size_t dot = text.find('.', text.find(':'));
    size_t end = text.find_first_not_of("0123456789", dot == std::string::npos ? dot : dot + 1);
    if (dot != std::string::npos && end != dot + 1)
      shown += text.substr(dot, end == std::string::npos ? end : end - dot);
  }
  return shown;
}

}  // namespace collector::dashboard
