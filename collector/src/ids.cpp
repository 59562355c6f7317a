/*
 * Makes report ids and the UTC timestamps used in log lines.
 */
#include "ids.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace collector {

std::string NewId() {
  thread_local std::random_device source;
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    unsigned int word = source();
    // Each draw supplies 8 hex digits, lowest nibble first. Four draws make the 32 digits the HTTP
    // routes match.
    for (int j = 0; j < 8; ++j) id += kHex[(word >> (j * 4)) & 0xF];
  }
  return id;
}

std::string NowText() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Seconds and milliseconds come from one clock reading, so the fraction belongs to the same
  // second. For example, 1500 ms gives second 1 and ".500".
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

}  // namespace collector
